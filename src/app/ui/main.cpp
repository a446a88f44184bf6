// SPDX-License-Identifier: GPL-3.0-or-later
// Varne ORVA-Soft.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/ui/AppStart.h"
#include "base/Licence.h"
#include "base/TerminationSignals.h"

int main(int argc, char* argv[]) {
    // Answered before the application object, which needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(orva::VersionText("orva-soft").c_str(), stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    // Before anything else: a request to end that comes while the program is still starting
    // waits in the pipe until the program can end cleanly.
    orva::InstallTerminationSignals();
    QApplication app(argc, argv);
    return orva::RunOrvaSoft(app, app.arguments());
}
