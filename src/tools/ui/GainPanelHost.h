// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the gain/jog window's control panel asks of the window that carries it. The panel box
// (GainPanelBox) owns the panel's controls and its conversation with the drive; the window owns
// the machine type, the motor choice and the gain computation.
#include <QString>

namespace orva {

class GainPanelHost {
  public:
    virtual ~GainPanelHost() = default;
    // Index of the machine-type list (0 ORVA-A, 1 ORVA-A+, 2 ORVA-AB, 3 ORVA-B, 4/5 keypads,
    // -1 none).
    virtual int machineTypeIndex() const = 0;
    virtual void selectMachineType(int index) = 0;
    // The machine-type list is locked while the panel is open.
    virtual void setMachineTypeLocked(bool locked) = 0;
    // Selects a row of the motor list (0..11).
    virtual void selectMotorRow(int row) = 0;
    // Inertia take-over: puts the texts into the inertia-ratio and bandwidth edits and runs the
    // off-line gain computation; false when the computation refused its inputs.
    virtual bool computeGainsWith(const QString& inertiaRatio, int bandwidth) = 0;
    // Shows the FFT analysis window modally.
    virtual void showFftAnalysis() = 0;
};

}  // namespace orva
