// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (file dialogs, message box buttons, context menus) follow the program's
// language: Traditional Chinese for language 1, Simplified Chinese for 2, English otherwise.

namespace orva {

// Installs Qt's translation for `lang` in place of the previous one; false when the language
// needs one and it is not installed (Debian package qt6-translations-l10n), which is logged.
bool ApplyQtTranslations(int lang);

}  // namespace orva
