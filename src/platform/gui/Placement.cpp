#include "platform/gui/Placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <algorithm>
#include <QLayout>
#include <QVariant>
#include <QScreen>
#include <QWidget>

#include "platform/IniFile.h"
#include "platform/StatePaths.h"

namespace trawler {

namespace {

QSize PrimaryScreenSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(1024, 768);
}

// The size as loaded, kept on the window until it is saved.
const char* const kLoadedSizeProperty = "trawlerLoadedSize";

// The size a window takes for a stored size: within its limits, its
// layout's included (a layout raises the minimum only once it is active,
// that is when the window is shown).
QSize AcceptableSize(const QWidget* window, const QSize& stored) {
  QSize size = stored.expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
  if (window->layout()) size = size.expandedTo(window->layout()->totalMinimumSize());
  return size;
}

// The frame the window system adds around a window: the window's own once
// shown, else that of a window already shown (the same window manager
// decorates both alike), else none.
QMargins FrameMargins(const QWidget* window) {
  if (window->windowFlags() & Qt::FramelessWindowHint) return QMargins();
  auto margins = [](const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
  };
  if (window->isVisible() && window->frameGeometry() != window->geometry()) return margins(window);
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other != window && other->isVisible() && !(other->windowFlags() & Qt::FramelessWindowHint) &&
        other->frameGeometry() != other->geometry())
      return margins(other);
  }
  return QMargins();
}

// The screen whose available area holds the largest part of `frame`; null
// when it lies off every screen.
QScreen* ScreenHolding(const QRect& frame) {
  QScreen* best = nullptr;
  qint64 bestArea = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect part = screen->availableGeometry().intersected(frame);
    const qint64 area = qint64(part.width()) * part.height();
    if (area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  return best;
}

QRect AvailableArea(const QWidget* window, const QRect& frame) {
  QScreen* screen = ScreenHolding(frame);
  if (!screen) screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(QPoint(0, 0), PrimaryScreenSize());
}

// `inner` (the window without its frame) moved as little as possible so
// that the frame lies within `area`, its top-left corner first.
QPoint Inside(const QRect& area, const QMargins& frame, const QRect& inner) {
  const QRect outer = inner.marginsAdded(frame);
  const int x = std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
  const int y = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
  return QPoint(x + frame.left(), y + frame.top());
}

}  // namespace

void FitToScreen(QWidget* window) {
  if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  const QMargins frame = FrameMargins(window);
  const QRect outer = window->geometry().marginsAdded(frame);
  const bool offEveryScreen = !ScreenHolding(outer);
  const QRect area = AvailableArea(window, outer);
  QSize need = window->minimumSize();
  if (window->layout()) need = need.expandedTo(window->layout()->totalMinimumSize());
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  const QSize size = window->size().expandedTo(need).boundedTo(room);
  if (size != window->size()) {
    // The window's own limits would undo a size below its minimum.
    window->setMinimumSize(window->minimumSize().boundedTo(size));
    window->resize(size);
  }
  QRect inner(window->geometry().topLeft(), window->size());
  if (offEveryScreen) inner.moveCenter(area.center());
  const QPoint position = Inside(area, frame, inner);
  // move() places the frame's corner.
  window->move(position - QPoint(frame.left(), frame.top()));
}

QPoint PositionOnScreen(const QWidget* window, const QPoint& topLeft) {
  const QMargins frame = FrameMargins(window);
  const QRect inner(topLeft + QPoint(frame.left(), frame.top()), window->size());
  return Inside(AvailableArea(window, inner.marginsAdded(frame)), frame, inner) - QPoint(frame.left(), frame.top());
}

// Left and Top are the frame's position (QWidget::pos of a window); Width and
// Height are the size that resize() takes back, so a save and a load give
// the same window again instead of growing it by its frame each run.
void LoadPlacement(QWidget* window, const std::string& section, bool withMaximized) {
  TIniFile ini(IniFilePath());
  const QSize screen = PrimaryScreenSize();
  // Both centring defaults use the size the window had before this call.
  const QSize current = window->size();
  const int left = ini.ReadInteger(section, "Left", (screen.width() - current.width()) / 2);
  const int top = ini.ReadInteger(section, "Top", (screen.height() - current.height()) / 2);
  window->move(left, top);
  const int width = ini.ReadInteger(section, "Width", window->width());
  const int height = ini.ReadInteger(section, "Height", window->height());
  // resize() brings the size within the window's minimum and maximum.
  window->resize(width, height);
  window->setProperty(kLoadedSizeProperty, QSize(width, height));
  if (withMaximized && ini.ReadBool(section, "Maximized", false))
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void SavePlacement(QWidget* window, const std::string& section, bool withMaximized) {
  Qt::WindowStates state = window->windowState();
  // Minimizing the main window minimizes the program, and the window keeps
  // the normal or maximized state beneath, which is what is saved; any
  // other minimized window saves nothing.
  if (withMaximized) state &= ~Qt::WindowMinimized;
  if (state & Qt::WindowMinimized) return;
  TIniFile ini(IniFilePath());
  if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    // The bounds in the file stay those of the last normal-state save: the
    // bounds the window returns to when restored.
    if (withMaximized) ini.WriteBool(section, "Maximized", true);
    return;
  }
  // A stored size below the window's limits is shown at the limits; unless
  // the user has changed the size since, the stored one is kept as loaded
  // instead of the limits taking its place.
  QSize size = window->size();
  const QVariant loaded = window->property(kLoadedSizeProperty);
  if (loaded.isValid() && size == AcceptableSize(window, loaded.toSize())) size = loaded.toSize();
  // One replace of the file for all of them: a crash in between never
  // leaves new bounds with an old state, or half of the bounds.
  std::vector<std::pair<std::string, std::string>> values = {{"Left", std::to_string(window->x())},
                                                             {"Top", std::to_string(window->y())},
                                                             {"Width", std::to_string(size.width())},
                                                             {"Height", std::to_string(size.height())}};
  if (withMaximized) values.emplace_back("Maximized", "0");
  ini.WriteStrings(section, values);
}

}  // namespace trawler
