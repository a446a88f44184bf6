#pragma once
// The window that carries the gain control panel box in tests: records what the box asks of
// it (machine type, motor row, lock, FFT window) and lets every gain computation pass.
#include "tools/ui/GainPanelHost.h"

namespace orva::test {

class GainPanelTestHost : public GainPanelHost {
  public:
    int machine = -1;
    int motorRow = -1;
    bool locked = false;
    int fftShown = 0;
    int machineTypeIndex() const override { return machine; }
    void selectMachineType(int index) override { machine = index; }
    void setMachineTypeLocked(bool l) override { locked = l; }
    void selectMotorRow(int row) override { motorRow = row; }
    bool computeGainsWith(const QString&, int) override { return true; }
    void showFftAnalysis() override { ++fftShown; }
};

}  // namespace orva::test
