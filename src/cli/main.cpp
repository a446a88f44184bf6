// SPDX-License-Identifier: GPL-3.0-or-later
// orva-cli: the drive link without a window.
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliRun.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return orva::cli::RunCommandLine(args, std::cout, std::cerr);
}
