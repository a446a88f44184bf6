// SPDX-License-Identifier: GPL-3.0-or-later
#ifdef ORVA_CLI_RENDER
#include "cli/ScopeImage.h"

#include <QGuiApplication>
#include <memory>

#include "scope/render/ScopeRender.h"

namespace orva::cli {

bool RenderScopeImage(CScopeSession& session, const std::string& path, int width, int height) {
    // Text drawing needs an application object; no display is needed for an image.
    std::unique_ptr<QGuiApplication> app;
    // An application object is made only when none exists yet; the unique_ptr destroys it when the
    // function returns, after the image has been saved.
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QGuiApplication keeps references to argc and argv, which must stay valid
        // for as long as it lives.
        static int argc = 1;
        static char name[] = "orva-cli";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const QImage img = RenderPlotImage(session, ScopeColors{}, QSize(width, height));
    // A null image is reported as an allocation failure at the requested size.
    if (img.isNull()) {
        ErrMsg = "Out of memory for a plot of " + std::to_string(width) + "x" +
                 std::to_string(height) + " pixels";
        return false;
    }
    return SavePlotImage(img, QString::fromStdString(path));
}

}  // namespace orva::cli
#endif
