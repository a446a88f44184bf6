// SPDX-License-Identifier: GPL-3.0-or-later
// Varne ORVA-Soft.
#include <QApplication>

#include "app/ui/AppStart.h"
#include "base/TerminationSignals.h"

int main(int argc, char* argv[]) {
    // Before anything else: a request to end that comes while the program is still starting
    // waits in the pipe until the program can end cleanly.
    orva::InstallTerminationSignals();
    QApplication app(argc, argv);
    return orva::RunOrvaSoft(app, app.arguments());
}
