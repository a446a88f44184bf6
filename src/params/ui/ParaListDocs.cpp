// SPDX-License-Identifier: GPL-3.0-or-later
// The list editor's Word, Excel and text lists and its printed report.
#include <QFileInfo>
#include <QLabel>
#include <filesystem>

#include "base/State.h"
#include "base/Texts.h"
#include "params/ParaDocs.h"
#include "params/ParaListLogic.h"
#include "params/ParaReport.h"
#include "params/ui/ParaListShared.h"
#include "params/ui/ParaList_F.h"
#include "params/ui/ParaPrint.h"
#include "ui/DialogHooks.h"
#include "ui/QtText.h"

namespace orva {

using namespace paralist;

// Routes a chosen file by its extension: ".par" in any case goes to the parameter-file path,
// anything ParaDocKindOf recognises as a Word, Excel or text list goes to openDocFile, and every
// other file gets the unsupported-format message.
void TParaList_F::openFileByName(const QString& path) {
    if (QFileInfo(path).suffix().toLower() == "par")
        openParFile(path);
    else if (ParaDocKindOf(path.toStdString()))
        openDocFile(path);
    else
        ParaShow(this, T(84, "Don't support this file format!"));
}

void TParaList_F::openDocFile(const QString& path) {
    const std::filesystem::path p(path.toStdString());
    const auto kind = ParaDocKindOf(p);
    if (!kind) {
        ParaShow(this, T(84, "Don't support this file format!"));
        return;
    }
    // The format is checked before the busy test, so an unknown file is refused even while a
    // command runs. busy() is true when there is no thread, its status is nonzero, it is not
    // suspended or the session still has pending messages.
    if (busy()) {
        ParaShow(this, T(24, "Thread not Response !"));
        return;
    }
    ParaDocContent doc;
    std::string error;
    // A read failure shows the reader's own error text and loads nothing. On success only the
    // document's header goes into the load plan, together with the database and the list kind.
    if (!ReadParaDocument(p, *kind, doc, error)) {
        ParaShow(this, Q(error));
        return;
    }
    startLoad(PlanParaDocOpen(database(), doc.header, *kind), p.string());
}

void TParaList_F::saveDocFile(const QString& path) {
    const std::filesystem::path p(path.toStdString());
    const auto kind = ParaDocKindOf(p);
    if (!kind) {
        ParaShow(this, T(84, "Don't support this file format!"));
        return;
    }
    if (ExportParaDocument(p, *workPara_, *kind)) {
        ParaShow(this, T(7, "Parameter File Save OK !"));
        setWindowTitle(T(81, "ORVA-B Parameters List") + " : " + path);
        return;
    }
    // The failure message names the list kind and then appends the text in ErrMsg.
    const char* shown = *kind == ParaDocKind::Word    ? "Save as Word File Error!\n\n"
                        : *kind == ParaDocKind::Excel ? "Save as Execel File Error!\n\n"
                                                      : "Save as Txt File Error!\n\n";
    ParaShow(this, shown + Q(ErrMsg.get()));
}

void TParaList_F::printParameters(bool differencesOnly) {
    // loaded_ becomes true only at the end of loadDone and false again in resetWorkPara, so
    // nothing can be printed between a reset and the finished load.
    if (!loaded_) {
        ParaShow(this, T(43, "No Parameters Opened !"));
        return;
    }
    // differencesOnly selects both the report titles and the rows, so the two always describe the
    // same kind of report.
    const office::PdfDocument doc = LayoutParaReport(MakeReportTitles(*workPara_, differencesOnly),
                                                     ParaPrintRows(*workPara_, differencesOnly));
    PreviewParaReport(this, doc, T(205, "Parameter Print Preview"), T(204, "Parameter Print"));
}

}  // namespace orva
