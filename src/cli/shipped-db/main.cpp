// SPDX-License-Identifier: GPL-3.0-or-later
// orva-shipped-db OUT.sqlite TEXT.sql...: builds the database of the configurations shipped
// with the program from their text in resources/configurations/ (run by the build).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "params/ParaDb.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orva-shipped-db OUT.sqlite TEXT.sql...\n");
        return 2;
    }
    std::vector<std::filesystem::path> texts(argv + 2, argv + argc);
    std::string error;
    if (!orva::BuildShippedDatabase(texts, argv[1], error)) {
        std::fprintf(stderr, "orva-shipped-db: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
