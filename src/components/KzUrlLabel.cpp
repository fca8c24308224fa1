/*
 * Turns Qt's mouse events into the colour changes and clicks of a link. The event handlers track
 * whether the pointer is inside and whether the left button went down here, then call the virtual
 * MouseEnter, MouseLeave, MouseDown, MouseUp and Click, which recolour the label and emit the
 * signals. The normal colour is read back from the palette when the pointer enters, so a font
 * colour set during hovering is lost when the pointer leaves.
 */
#include "components/KzUrlLabel.h"

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include "components/KzShellEx.h"
#include "platform/CodePage.h"

namespace trawler {

namespace {

// X black, . white, blank transparent; the fingertip is at (4, 0).
const char* const kHandPicture[] = {
    "    XX",          "   X..X",         "   X..X",         "   X..X",         "   X..X",
    "   X..XXX",       "   X..X..XXX",    "   X..X..X..XX",  "XX X..X..X..X.X", "X..X..........X",
    "X...X.........X", " X............X", "  X...........X", "  X...........X", "   X.........X",
    "   X.........X",  "    X.......X",   "    X.......X",   "    XXXXXXXXX",
};

}  // namespace

const QCursor& HandCursor() {
  // The first call has to come after the QGuiApplication is constructed, since QPixmap needs it.
  static const QCursor cursor = [] {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    int y = 0;
    for (const char* row : kHandPicture) {
      for (int x = 0; row[x] != 0 && x < 32; ++x) {
        if (row[x] == 'X') image.setPixel(x, y, qRgb(0, 0, 0));
        if (row[x] == '.') image.setPixel(x, y, qRgb(255, 255, 255));
      }
      ++y;
    }
    return QCursor(QPixmap::fromImage(image), 4, 0);
  }();
  return cursor;
}

TKzUrlLabel::TKzUrlLabel(QWidget* parent) : QLabel(parent) {
  setCursor(HandCursor());
  FNormalColor = FontColor();
}

QColor TKzUrlLabel::FontColor() const { return palette().color(QPalette::Active, QPalette::WindowText); }

void TKzUrlLabel::SetFontColor(const QColor& color) {
  QPalette p = palette();
  // Both groups are set so that the link keeps its colour when its window is not the active one;
  // FontColor reads back the Active one.
  p.setColor(QPalette::Active, QPalette::WindowText, color);
  p.setColor(QPalette::Inactive, QPalette::WindowText, color);
  setPalette(p);
  update();
}

void TKzUrlLabel::SetInside(bool inside) {
  // Enter events and moves can report the same state twice. Without this test a second MouseEnter
  // would save the hover colour as FNormalColor, and the label would keep it after the pointer
  // left.
  if (inside == FInside) return;
  FInside = inside;
  if (inside) {
    MouseEnter();
  } else {
    MouseLeave();
  }
}

void TKzUrlLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  SetInside(true);
}

void TKzUrlLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  SetInside(false);
}

void TKzUrlLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FLeftDownHere = true;
  MouseDown(event->button());
  event->accept();
}

void TKzUrlLabel::mouseMoveEvent(QMouseEvent* event) {
  QLabel::mouseMoveEvent(event);
  if (event->buttons() != Qt::NoButton) SetInside(rect().contains(event->position().toPoint()));
}

void TKzUrlLabel::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  // A click needs both press and release here. If the button goes down on the label and comes up
  // outside it, the flag is cleared without a Click, and MouseUp restores the normal colour.
  if (event->button() == Qt::LeftButton && FLeftDownHere) {
    FLeftDownHere = false;
    if (rect().contains(position)) Click();
  }
  MouseUp(event->button(), position);
  event->accept();
}

void TKzUrlLabel::MouseEnter() {
  // Coming back with the button still held shows the pressed colour again and leaves the saved
  // FNormalColor alone.
  if (FPressed) {
    SetFontColor(FMouseDownColor);
  } else {
    FNormalColor = FontColor();
    SetFontColor(FMouseOverColor);
  }
}

void TKzUrlLabel::MouseLeave() { SetFontColor(FNormalColor); }

void TKzUrlLabel::MouseDown(Qt::MouseButton button) {
  if (button == Qt::LeftButton) {
    FPressed = true;
    SetFontColor(FMouseDownColor);
  }
  emit OnMouseDown(button);
}

void TKzUrlLabel::MouseUp(Qt::MouseButton button, const QPoint& position) {
  emit OnMouseUp(button);
  FPressed = false;
  if (button == Qt::LeftButton) {
    // Left and top edges inside, right and bottom edges outside.
    SetFontColor(rect().contains(position) ? FMouseOverColor : FNormalColor);
  } else {
    SetFontColor(FNormalColor);
  }
}

void TKzUrlLabel::Click() {
  // DisableOpen stops only the opener; OnClick is still emitted, so an owner can act on the click
  // itself.
  if (!FDisableOpen) {
    std::string target = !FURL.empty() ? FURL : CodePage::FromLocale().FromQString(text());
    TKzShellEx::Create(target, std::string(), std::string());
  }
  emit OnClick();
}

}  // namespace trawler
