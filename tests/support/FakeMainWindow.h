// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window for tests that build a window alone: it records what the window asked of it.
#include <QString>
#include <cstdint>
#include <vector>

#include "ui/MainWindowHooks.h"

namespace orva::test {

// Every override only stores what it was given in a public field, which a test reads after driving
// the window. confirmedIdentity stays -1 until deviceConfirmed is called.
struct FakeMainWindow : MainWindowHooksIface {
    QString caption;
    QString panel3;
    int32_t confirmedIdentity = -1;
    int languageChanges = 0;
    std::vector<int> helpIds;
    std::vector<QString> helpAddresses;
    bool projectPanelVisible = false;

    void setDeviceCaption(const QString& typeName) override { caption = typeName; }
    // Only panel 3's text is kept; calls for any other panel are dropped.
    void setStatusPanel(int panel, const QString& text) override {
        if (panel == 3) panel3 = text;
    }
    void languageChanged() override { ++languageChanges; }
    void deviceConfirmed(int32_t identityCode) override { confirmedIdentity = identityCode; }
    void releaseGainControlPanel() override {}
    void showHelp(int helpId) override { helpIds.push_back(helpId); }
    void showHelpAddress(const QString& address) override { helpAddresses.push_back(address); }
    void setProjectPanelVisible(bool on) override { projectPanelVisible = on; }
    // No real widget exists, so code that asks for the main widget gets a null pointer.
    QWidget* mainWidget() override { return nullptr; }
};

}  // namespace orva::test
