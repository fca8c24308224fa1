#pragma once

#include <QScrollArea>

namespace trawler {

// The settings panel's scroll area. While the window gives the panel its
// height, which is the usual case, it shows nothing of itself: no frame, no
// bar, the panel at its place. Where the window is held lower than the panel
// (a small screen at a large scale), a bar appears beside the panel, which
// keeps its width, and a control of the panel that takes the focus is
// scrolled into view.
class TPanelScroll : public QScrollArea {
 public:
  explicit TPanelScroll(QWidget* parent);

  // Takes the panel once it has its fixed width and its minimum height.
  void SetPanel(QWidget* panel);

  // The window asks for the whole panel; only a window held lower scrolls.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The panel's width, and the bar's beside it while the panel scrolls.
  void FitWidth();
};

}  // namespace trawler
