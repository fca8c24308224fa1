#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace trawler {

// The window shows the hourglass and takes no input for as long as this
// lives; the focus comes back to where it was, since disabling drops it.
class TBusy {
 public:
  explicit TBusy(QWidget* window) : FWindow(window), FFocus(QApplication::focusWidget()) {
    FWindow->setCursor(Qt::WaitCursor);
    FWindow->setEnabled(false);
    // The window system is told now, not when the work is over: the cursor
    // shows while the work runs. Input waits for the work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  ~TBusy() {
    FWindow->setEnabled(true);
    FWindow->unsetCursor();
    if (FFocus) FFocus->setFocus();
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  QWidget* FWindow;
  QPointer<QWidget> FFocus;
};

}  // namespace trawler
