#pragma once
// A fresh home holding copies of the shipped text files, opened, so that lookups give the
// texts a user sees.
#include <filesystem>

#include "support/TempHome.h"

namespace orva::test {

class ShippedTextsHome : public TempHome {
  public:
    ShippedTextsHome() {
        const std::filesystem::path share =
            std::filesystem::path(ORVA_BINARY_DIR) / "share/orva-soft";
        for (const char* f : {"Caption.ini", "Message.ini", "SysMessage.ini"})
            std::filesystem::copy_file(share / f, dir() / f);
        open();
    }
};

}  // namespace orva::test
