// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The FFT dialog of ORVA-B captures: the magnitude spectra of channels 1 and 2 over the span
// the user dragged in the scope window, with zoom, shifts, drag zoom and a view history.
#include <QDialog>
#include <QImage>
#include <array>
#include <string>

#include "scope/FftEngine.h"
#include "scope/ScopeView.h"

class QLabel;
class QMenu;

namespace orva {

class PlotImageWidget;

class TScopeBFFT_F : public QDialog {
    Q_OBJECT
  public:
    explicit TScopeBFFT_F(QWidget* parent = nullptr);

    // Sizes the arrays for n samples; false with ErrMsg "Out of Memory !".
    bool Prepare(int n);
    // Copies the span: `fromTail` back from the newest sample, then each earlier one.
    void Fill(CQueue_Short* ch1, CQueue_Short* ch2, int fromTail);
    // Channel names for the legend.
    void SetNames(const std::string& ch1, const std::string& ch2);
    // Computes, draws and sets the caption "FFT : " + N + " Pts." (the caller shows it).
    void Compute();

    void showAll();
    void zoomIn();
    void zoomOut();
    void shiftLeft();
    void shiftRight();
    void shiftUp();
    void shiftDown();
    void previous();

    const FftDialogData& data() const { return d_; }
    const FftView& view() const { return view_; }
    const QImage& image() const { return image_; }
    bool saveBitmap(const QString& path);
    // "Save As BMP File": chooses the file, asks before it overwrites one, saves the picture.
    void saveAsBmp();

    // The end of a drag over the plot at `at` (image coordinates): a zoom when it was one.
    void dragTo(QPoint at);

  protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

  private:
    void push();
    void redraw();
    void findRange();
    QRect plotArea() const;

    FftDialogData d_;
    FftView view_;
    ViewHistory history_;  // first/last bins as start/end, the range scaled by 1000
    QImage image_;
    std::array<std::string, 2> names_;
    QPoint press_;
    bool pressed_ = false;
    QLabel* lbFactor_ = nullptr;
    PlotImageWidget* plot_ = nullptr;
};

}  // namespace orva
