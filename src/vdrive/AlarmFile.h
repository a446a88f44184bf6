// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Raising and clearing an alarm of a running orva-vdrive: the file named by --alarm-file holds
// one alarm code (0 or an empty file: no alarm). The program looks at it five times a second
// and acts when its contents change, so `echo 5 > FILE` raises alarm 5 and `echo 0 > FILE`
// takes its cause away.
#include <optional>
#include <string>
#include <string_view>

namespace orva::vdrive {

class VirtualDrive;

// The code an alarm file's contents name: blanks around one decimal number, an empty text
// meaning 0 (no alarm); nothing for any other text.
std::optional<int> AlarmFileCode(std::string_view text);

class AlarmFileWatch {
  public:
    explicit AlarmFileWatch(std::string path) : path_(std::move(path)) {}
    // Applies a changed file to the drive. Returns a line for the log when something happened
    // (raised, cleared, or a file that holds no code the family raises), else nothing. A
    // missing file changes nothing; the contents seen at the first look are applied too.
    std::optional<std::string> poll(VirtualDrive& drive);

  private:
    std::string path_;
    std::optional<std::string> last_;
};

}  // namespace orva::vdrive
