#include "main/PanelScroll.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>

namespace trawler {

TPanelScroll::TPanelScroll(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(true);
  // The panel's controls take the focus, never the area around them.
  setFocusPolicy(Qt::NoFocus);
  // Tab, a click or an access key: whatever gives a control the focus.
  if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    connect(application, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (now && widget() && widget()->isAncestorOf(now)) ensureWidgetVisible(now);
    });
  }
}

void TPanelScroll::SetPanel(QWidget* panel) {
  setWidget(panel);
  FitWidth();
}

QSize TPanelScroll::sizeHint() const { return widget() ? widget()->minimumSize() : QScrollArea::sizeHint(); }

QSize TPanelScroll::minimumSizeHint() const {
  return widget() ? widget()->minimumSize() : QScrollArea::minimumSizeHint();
}

void TPanelScroll::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  FitWidth();
}

void TPanelScroll::FitWidth() {
  const QWidget* panel = widget();
  if (!panel) return;
  const bool scrolls = height() < panel->minimumHeight();
  // A bar that only overlays the content while it is used takes no room.
  const bool barTakesRoom = !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, verticalScrollBar());
  const int bar =
      scrolls && barTakesRoom ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar()) : 0;
  const int width = panel->minimumWidth() + bar;
  if (minimumWidth() != width || maximumWidth() != width) setFixedWidth(width);
}

}  // namespace trawler
