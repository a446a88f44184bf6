// SPDX-License-Identifier: GPL-3.0-or-later
// orva-cli lang: the language file tool for translators, without a window. No drive, no
// settings file: the files named on the command line only.
#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "cli/CliJson.h"
#include "cli/CliRun.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/SubArgs.h"
#include "office/Zip.h"
#include "tools/LangTool.h"

namespace orva::cli {

namespace {

// Reads the INI file named by the first argument, up to kLangMaxIniBytes, and converts it to
// UTF-8. It extracts the languages, passing whether --alarm was given, and saves the workbook to
// the --xlsx path. Then it reports each sheet's row count and the lines that could not be read.
int RunExtract(const SubArgs& a, bool json, std::ostream& out, std::ostream& err) {
    const std::string command = "lang extract";
    std::string bytes, error;
    if (!office::ReadWholeFile(a.positional[0], kLangMaxIniBytes, bytes, error))
        return Fail(command, error, json, out, err);
    const LangExtraction x = ExtractLanguages(IniBytesToUtf8(bytes), a.has("--alarm"));
    // The unreadable lines go to stderr in both modes; with --json they are also listed again in
    // the result object.
    for (const std::string& line : x.unreadable) err << line << "\n";
    // Nothing is reported per sheet when the save fails, so a partial sheet list is never printed.
    if (!SaveLangExtraction(a.get("--xlsx"), x, error)) return Fail(command, error, json, out, err);
    std::vector<std::string> sheets;
    for (size_t i = 0; i < x.book.sheets.size(); ++i) {
        const std::string& name = x.book.sheets[i].name;
        // The row count is one less than the sheet's nextRow, so a nextRow of 11 is reported as 10
        // rows.
        const int rows = x.nextRow[i] - 1;
        if (json)
            sheets.push_back(JsonObject().str("name", name).num("rows", rows).text());
        else
            out << "sheet " << name << ": " << rows << " rows\n";
    }
    // Text mode ends here with the unreadable count, so the JSON array below is only built for
    // --json.
    if (!json) {
        out << "unreadable: " << x.unreadable.size() << "\n";
        return kExitOk;
    }
    std::vector<std::string> unreadable;
    for (const std::string& line : x.unreadable) unreadable.push_back(JsonQuote(line));
    out << JsonOk(command)
               .raw("sheets", JsonArray(sheets))
               .raw("unreadable", JsonArray(unreadable))
               .text()
        << "\n";
    return kExitOk;
}

// Fills an AddLanguageJob from the workbook argument and the --source, --out and --temp options,
// with the language count already checked by the caller. It then runs AddLanguage and prints its
// result.
int RunAddLanguage(const SubArgs& a, int languages, bool json, std::ostream& out,
                   std::ostream& err) {
    const std::string command = "lang add-language";
    AddLanguageJob job;
    job.workbook = a.positional[0];
    job.source = a.get("--source");
    job.target = a.get("--out");
    job.temp = a.get("--temp");
    job.languages = languages;
    AddLanguageResult r;
    LangLog log;
    std::string error;
    const bool ok = AddLanguage(job, r, log, error);
    // The problems of the steps (keys dropped, rows skipped); the counts are printed below.
    for (const std::string& line : log.problems)
        if (line.rfind("iCount[", 0) != 0) err << line << "\n";
    // The problem lines are printed before a failure is reported, so they still reach stderr when
    // the command fails.
    if (!ok) return Fail(command, error, json, out, err);
    std::vector<std::string> counts;
    for (int c : r.skeleton.counts) counts.push_back(std::to_string(c));
    if (json) {
        out << JsonOk(command)
                   .num("rows", r.rows)
                   .num("translations", r.translations)
                   .raw("languageKeys", JsonArray(counts))
                   .num("sourceTexts", r.sourceTexts)
                   .str("target", job.target.string())
                   .text()
            << "\n";
        return kExitOk;
    }
    out << "rows: " << r.rows << "\ntranslations: " << r.translations << "\nlanguage keys:";
    // Each count is shown with its index, so counts 120 and 98 print as " 0=120 1=98".
    for (size_t i = 0; i < counts.size(); ++i) out << " " << i << "=" << counts[i];
    out << "\nsource texts: " << r.sourceTexts << "\nwritten: " << job.target.string() << "\n";
    return kExitOk;
}

}  // namespace

// Checks --languages only for add-language and otherwise uses kLangSkeletonDefault. It then sends
// "extract" to RunExtract and every other sub-command to RunAddLanguage.
int RunLangCommandLine(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const SubArgs& a = inv.args;
    int languages = kLangSkeletonDefault;
    if (inv.sub() == "add-language" && a.has("--languages")) {
        const std::string n = a.get("--languages");
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), languages);
        // The whole text must be a number, so "3x" is refused because the parse ends before the
        // string does. The value must lie in kLangAdded+1..kLangCount, and the usage message names
        // that range.
        if (ec != std::errc() || end != n.data() + n.size() || languages <= kLangAdded ||
            languages > kLangCount)
            return UsageError(inv,
                              "--languages is " + std::to_string(kLangAdded + 1) + ".." +
                                  std::to_string(kLangCount),
                              err);
    }
    const bool json = inv.json();
    return inv.sub() == "extract" ? RunExtract(a, json, out, err)
                                  : RunAddLanguage(a, languages, json, out, err);
}

}  // namespace orva::cli
