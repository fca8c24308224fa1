#pragma once

#include <QWidget>

class QTimer;

namespace trawler {

// The find-file animation of the search window: a magnifier circling over a
// folder, frames 0 to StopFrame drawn by the program and repeated while
// active. Inactive, it keeps showing the frame it stopped at.
class TFindAnimation : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kStopFrame = 23;
  static constexpr int kFrameMs = 70;

  explicit TFindAnimation(QWidget* parent = nullptr);

  bool Active() const;
  void SetActive(bool active);
  int Frame() const { return FFrame; }

  QSize sizeHint() const override { return {48, 50}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void NextFrame();

  QTimer* FTimer;
  int FFrame = 0;
};

}  // namespace trawler
