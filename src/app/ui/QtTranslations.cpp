// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "base/Texts.h"

namespace orva {

bool ApplyQtTranslations(int lang) {
    // The static keeps the installed translator alive between calls. Removing the previous one
    // first means at most one qtbase translation is installed at a time.
    static std::unique_ptr<QTranslator> current;
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    // Language 0 or any other value gets no locale. The previous translation has already been
    // removed, so Qt's texts revert to English and the call succeeds.
    const char* locale = lang == 1 ? "zh_TW" : lang == 2 ? "zh_CN" : nullptr;
    if (!locale) return true;
    auto t = std::make_unique<QTranslator>();
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!t->load(QString("qtbase_") + locale, dir)) {
        DebugLog("Qt's own texts stay English: no qtbase_" + std::string(locale) + ".qm in " +
                 dir.toStdString() + " (package qt6-translations-l10n)");
        return false;
    }
    // Ownership moves to current only after a successful load. On a failed load, t is destroyed
    // and no translation is left installed.
    QCoreApplication::installTranslator(t.get());
    current = std::move(t);
    return true;
}

}  // namespace orva
