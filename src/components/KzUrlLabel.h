#pragma once

#include <QColor>
#include <QCursor>
#include <QLabel>
#include <string>

namespace trawler {

// The pointing-hand cursor of links: our own 32 x 32 two-colour picture with
// its hot spot at the fingertip (4, 0). Made once, on first use.
const QCursor& HandCursor();

// A label that behaves like a hyperlink: the hand cursor, a colour while the
// mouse is over it and one while the left button is held on it, and a click
// that hands URL (the caption when URL is empty) to the desktop's opener on
// a thread of its own.
class TKzUrlLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TKzUrlLabel(QWidget* parent = nullptr);

  const std::string& URL() const { return FURL; }
  void SetURL(const std::string& url) { FURL = url; }
  bool DisableOpen() const { return FDisableOpen; }
  void SetDisableOpen(bool disable) { FDisableOpen = disable; }
  QColor MouseOverColor() const { return FMouseOverColor; }
  void SetMouseOverColor(const QColor& color) { FMouseOverColor = color; }
  QColor MouseDownColor() const { return FMouseDownColor; }
  void SetMouseDownColor(const QColor& color) { FMouseDownColor = color; }

  // The font colour as the label shows it now.
  QColor FontColor() const;
  void SetFontColor(const QColor& color);

 signals:
  void OnClick();
  void OnMouseDown(Qt::MouseButton button);
  void OnMouseUp(Qt::MouseButton button);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void MouseDown(Qt::MouseButton button);
  virtual void MouseUp(Qt::MouseButton button, const QPoint& position);
  // Raised when the left button is released over the label after being
  // pressed on it, before MouseUp.
  virtual void Click();

 private:
  void SetInside(bool inside);

  bool FPressed = false;
  QColor FNormalColor;
  QColor FMouseOverColor = QColor(0, 0, 255);
  QColor FMouseDownColor = QColor(255, 0, 0);
  std::string FURL;
  bool FDisableOpen = false;
  // The mouse is over the label; kept by enter/leave and, while a button
  // holds the mouse, by the moves, which are all the label sees then.
  bool FInside = false;
  bool FLeftDownHere = false;
};

}  // namespace trawler
