// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Filling AlarmInf.ini from word-processor documents (.docx), one document per language, each
// table of a document describing one alarm (three columns wide):
//
//   Format1  table 1 is an index: its row r (r >= 2) holds code, name and content of the alarm
//            whose causes are in table r; tables 2, 3, ... have a heading row, then causes.
//   Format2  row 1 of each table holds code, name and content; rows 2, 3, ... are causes.
//
// A cause row k (k >= 2) is letter X = 'A' + k - 2 and holds reason, check and handling. The
// texts go to section "ALE" + code, keys NameL, ContentL, ReasonXL, CheckXL, HandleXL (L the
// document's language number); keys of other languages and sections stay. A language whose
// document has fewer tables or rows than another's is skipped for those only; a Format1
// table without an index row is filed under "ALE-1".
#include <filesystem>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "office/Docx.h"

namespace orva {

enum class AlarmDocLayout { Format1 = 0, Format2 = 1 };

struct AlarmDocInput {
    office::DocxText doc;
    std::string lang;  // the language number as text ("0", "1", "2")
};

// Writes the documents' texts into `ini` (in memory). `log` gets one line per key written.
// With `tableStatements` (the single-language loader), each table of the first document also
// logs "=================ALE TABLE<t>=============", its code, name and content, and after its
// causes the two statements that would put the alarm into a table Alarm_Info.db (an UPDATE and
// an INSERT, texts quoted for SQL); they are only logged, never run.
void FillAlarmTexts(IniFile& ini, const std::vector<AlarmDocInput>& docs, AlarmDocLayout layout,
                    std::vector<std::string>& log, bool tableStatements = false);

struct AlarmDocFile {
    std::filesystem::path file;
    std::string lang;
};
// Reads every document first (nothing is written when one cannot be read), fills the INI file
// `iniFile` (its present contents kept) and saves it once. False with `error` set.
bool LoadAlarmDocuments(const std::vector<AlarmDocFile>& files, AlarmDocLayout layout,
                        const std::filesystem::path& iniFile, std::vector<std::string>& log,
                        std::string& error, bool tableStatements = false);

}  // namespace orva
