// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a copy keypad's block holds, as the keypad file list shows it, and the check of a
// block's two-character name.
#include <cstdint>
#include <string>
#include <string_view>

namespace orva {

// Drive type word: 0 "ORVA-A", 1 "ORVA-B", 2 "ORVA-C", 3 "KeyPad", above "XXXXX".
std::string KpdDriveTypeName(int type);
// J word: 0 "#X", 1 "#L", 2 "#M", above "X".
std::string KpdJTypeName(int j);
// Power name by J type and watt code ("750W"); for a pair not in the table "XXXX" when the
// watt code is 13 or above, else "--".
std::string KpdPowerName(int j, int watt);
// The file text of a block: drive-type code, J name, power name, " - " and the two name
// characters ("B#L400W - A1").
std::string KpdFileText(int type, int j, int watt, std::string_view name);

// A block name: a trimmed text of exactly two characters, each 0-9 or A-Z. Empty when it is
// accepted, else the refusal ("File Name Must be two digits!", "File Name must be numbers!").
std::string CheckKpdName(std::string_view text);

}  // namespace orva
