/*
 * Draws the list's header arrow and focus frame in the window's own way and turns mouse and key
 * events into its signals. A press either goes to the tree view at once or, on a row already
 * selected, is held back as a deferred index. The next move or release settles it: a move past the
 * drag distance drops it and may raise a drag, while a release or double click makes that row the
 * sole selection. The window arms a drag from its MouseDown handler, so that signal comes last in
 * a press.
 */
#include "report/ReportListView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionHeader>

namespace trawler {

void TReportHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  QHeaderView::initStyleOptionForIndex(option, logicalIndex);
  // Swaps the arrow the base class has just chosen and leaves a section without one alone. The
  // second test must be an else, or it would swap the first result back.
  if (option->sortIndicator == QStyleOptionHeader::SortDown) {
    option->sortIndicator = QStyleOptionHeader::SortUp;
  } else if (option->sortIndicator == QStyleOptionHeader::SortUp) {
    option->sortIndicator = QStyleOptionHeader::SortDown;
  }
}

namespace {

// The focus frame of the current row is a frame only: the toolkit's style
// fills it with a tint of the highlight, which makes the current row of an
// empty selection look selected.
class TFocusFrameStyle : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_FrameFocusRect) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    painter->save();
    // The colour comes from the active palette group, so the frame looks the same when the window
    // loses the focus.
    QPen pen(option->palette.color(QPalette::Active, QPalette::Highlight).darker(130));
    pen.setWidth(1);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges just outside the rectangle given, so it is
    // made one pixel smaller to stay inside the row.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
};

}  // namespace

TReportListView::TReportListView(QWidget* parent) : QTreeView(parent) {
  auto* style = new TFocusFrameStyle;
  // setStyle does not take ownership; the parent link deletes the style along with the view.
  style->setParent(this);
  setStyle(style);
  auto* header = new TReportHeader(this);
  // What the view's own header would start with.
  header->setSectionsMovable(true);
  header->setStretchLastSection(true);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setHeader(header);
}

void TReportListView::ArmDrag(const QPoint& pressPosition) {
  FDragArmed = true;
  FPressPosition = pressPosition;
}

void TReportListView::mousePressEvent(QMouseEvent* event) {
  // Whatever an earlier press left behind is dropped before this one is judged, and before
  // MouseDown gives the window its chance to arm a drag.
  FDragArmed = false;
  FDeferredIndex = QPersistentModelIndex();
  const QPoint position = event->position().toPoint();
  FPressPosition = position;
  const QModelIndex index = indexAt(position);
  const bool plainLeft =
      event->button() == Qt::LeftButton && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == 0;
  if (plainLeft && index.isValid() && selectionModel()->isSelected(index)) {
    FDeferredIndex = index;
    setFocus(Qt::MouseFocusReason);
  } else {
    QTreeView::mousePressEvent(event);
  }
  emit MouseDown(event->button(), event->modifiers(), position);
}

void TReportListView::mouseMoveEvent(QMouseEvent* event) {
  if (!FDragArmed && !FDeferredIndex.isValid()) {
    QTreeView::mouseMoveEvent(event);
    return;
  }
  if (!(event->buttons() & Qt::LeftButton)) return;
  // The distance is the sum of both axes: 4 pixels across and 3 down count as 7.
  if ((event->position().toPoint() - FPressPosition).manhattanLength() < QApplication::startDragDistance()) return;
  const bool armed = FDragArmed;
  // Both states are cleared before the signal, so one press raises at most one drag. A deferred
  // press that was not armed ends here too, and its release then leaves the selection alone.
  FDragArmed = false;
  FDeferredIndex = QPersistentModelIndex();
  if (armed) emit DragRequested();
}

void TReportListView::mouseReleaseEvent(QMouseEvent* event) {
  FDragArmed = false;
  if (FDeferredIndex.isValid()) {
    // Copied first, because clearing the member would lose the row still to be selected.
    const QModelIndex index = FDeferredIndex;
    FDeferredIndex = QPersistentModelIndex();
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    QTreeView::mouseReleaseEvent(event);
  }
  if (event->button() == Qt::LeftButton) emit LeftClicked();
}

void TReportListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Some event sources send no release between the first press and the
  // double click; the first click's selection must be in place regardless.
  if (FDeferredIndex.isValid()) {
    const QModelIndex index = FDeferredIndex;
    FDeferredIndex = QPersistentModelIndex();
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  FDragArmed = false;
  if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
    // On a row the base class is not called, so its own double-click handling does not run beside
    // the window's command.
    emit RowDoubleClicked();
    return;
  }
  QTreeView::mouseDoubleClickEvent(event);
}

void TReportListView::keyReleaseEvent(QKeyEvent* event) {
  QTreeView::keyReleaseEvent(event);
  emit KeyUp(event->key(), event->modifiers());
}

}  // namespace trawler
