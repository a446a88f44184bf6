// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The caption walk: a window's captions in the current language (nLangSW) from
// "Caption.ini", section = the window's objectName.
//
//   the window's title          key "Cap.<L>"           (then shown in status panel 1, but
//                                                        for a tool window in the MDI area,
//                                                        which the main window names when
//                                                        it is the active one)
//   labels, buttons, check and radio buttons, group boxes, tab pages, menu entries
//                               key "<objectName>.Cap.<L>"
//   tool buttons                the same key for caption and hint
//   TRadioGroup item i          key "<objectName><i>.Cap.<L>"
//   combo box item i            key "<objectName><i>.Cap.<L>" (lists of fixed choices)
//   a named control's tooltip   key "<objectName>.Hint.<L>" (when there is one)
//
// Every key defaults to the current text, so a missing key leaves it as it is. Controls
// without an objectName are left alone, and the walk does not enter other windows (dialogs,
// MDI children) that live below this one. A failure ends the walk and goes to DebugLog.
class QWidget;

namespace orva {

void TranslateCaptions(QWidget* window);

}  // namespace orva
