#pragma once

#include <QHeaderView>
#include <QPoint>
#include <QTreeView>

namespace trawler {

// ListView1's header. Its sort arrow points up for ascending and down for
// descending, as the tool bar's pictures do; the toolkit's own header draws
// them the other way round.
class TReportHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TReportHeader(QWidget* parent = nullptr) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

// ListView1's control: a list-form tree view that reports presses, clicks and
// key releases as the result window's handlers expect, and runs a file drag
// that the window arms on a press.
class TReportListView : public QTreeView {
  Q_OBJECT
 public:
  explicit TReportListView(QWidget* parent = nullptr);

  // Called from a MouseDown handler: the next move past the drag distance
  // with the left button held raises DragRequested instead of extending the
  // selection. A release without such a move disarms it.
  void ArmDrag(const QPoint& pressPosition);
  bool DragArmed() const { return FDragArmed; }

 signals:
  // After the view has handled the press (the selection reflects it).
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& position);
  // A left-button click, after the release.
  void LeftClicked();
  void KeyUp(int key, Qt::KeyboardModifiers modifiers);
  void RowDoubleClicked();
  void DragRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  bool FDragArmed = false;
  QPoint FPressPosition;
  // A plain left press on a selected row leaves the selection alone until
  // the release, so that several selected rows can be dragged together.
  QPersistentModelIndex FDeferredIndex;
};

}  // namespace trawler
