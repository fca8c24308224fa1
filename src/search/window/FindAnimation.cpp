/*
 * Draws a magnifier circling over a folder, entirely from vector shapes. A timer advances the
 * frame number and requests a repaint, and painting derives the whole picture from that number.
 * Stopping the timer therefore freezes the picture, and restarting it continues from the same
 * frame.
 */
#include "search/window/FindAnimation.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>
#include <numbers>

namespace trawler {

TFindAnimation::TFindAnimation(QWidget* parent) : QWidget(parent), FTimer(new QTimer(this)) {
  FTimer->setInterval(kFrameMs);
  connect(FTimer, &QTimer::timeout, this, &TFindAnimation::NextFrame);
}

bool TFindAnimation::Active() const { return FTimer->isActive(); }

void TFindAnimation::SetActive(bool active) {
  // Starting a running QTimer again would restart its interval and delay the next frame.
  if (active == Active()) return;
  if (active)
    FTimer->start();
  else
    FTimer->stop();
}

void TFindAnimation::NextFrame() {
  // Frames 0 to 23 make 24 steps of 70 ms, about 1.7 seconds a turn.
  FFrame = FFrame >= kStopFrame ? 0 : FFrame + 1;
  update();
}

namespace {

void DrawFolder(QPainter& p) {
  const QColor edge(150, 110, 20);
  // Back of the folder with its tab.
  QPainterPath back;
  back.moveTo(5, 20);
  back.lineTo(5, 15);
  back.lineTo(17, 15);
  back.lineTo(20, 19);
  back.lineTo(41, 19);
  back.lineTo(41, 44);
  back.lineTo(5, 44);
  back.closeSubpath();
  p.setPen(QPen(edge, 1));
  p.setBrush(QColor(232, 186, 70));
  p.drawPath(back);
  // Two sheets of paper sticking out.
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(10, 16.5, 24, 20));
  p.setPen(QPen(QColor(150, 170, 200), 1));
  for (int y = 21; y <= 29; y += 4) p.drawLine(13, y, 30, y);
  // Front flap.
  QPainterPath front;
  // Painted after the sheets, so the flap hides their lower part and they seem to stand inside the
  // folder.
  front.moveTo(5, 44);
  front.lineTo(8, 25);
  front.lineTo(44, 25);
  front.lineTo(41, 44);
  front.closeSubpath();
  QLinearGradient shade(0, 25, 0, 44);
  shade.setColorAt(0, QColor(255, 214, 100));
  shade.setColorAt(1, QColor(236, 178, 52));
  p.setPen(QPen(edge, 1));
  p.setBrush(shade);
  p.drawPath(front);
}

void DrawMagnifier(QPainter& p, QPointF centre) {
  constexpr double radius = 7.5;
  const QPointF dir(std::cos(std::numbers::pi / 4), std::sin(std::numbers::pi / 4));
  // The rim's pen is 2 wide, so its outer edge lies at radius + 1, where the handle begins.
  const QPointF handleStart = centre + dir * (radius + 1);
  const QPointF handleEnd = centre + dir * (radius + 9);
  p.setPen(QPen(QColor(70, 45, 20), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(handleStart, handleEnd);
  QRadialGradient lens(centre - QPointF(2.5, 2.5), radius * 1.6);
  // Both colours are partly transparent, which keeps the folder visible through the glass.
  lens.setColorAt(0, QColor(255, 255, 255, 210));
  lens.setColorAt(1, QColor(150, 200, 240, 150));
  p.setPen(QPen(QColor(60, 60, 70), 2));
  p.setBrush(lens);
  p.drawEllipse(centre, radius, radius);
}

}  // namespace

void TFindAnimation::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes use fixed 48 by 50 coordinates, stretched here to the widget's actual size.
  p.scale(width() / 48.0, height() / 50.0);
  DrawFolder(p);
  // One turn of an ellipse over the folder's papers per cycle of frames.
  const double angle = 2 * std::numbers::pi * FFrame / (kStopFrame + 1);
  // Frame 0 centres the lens at (31, 24) and frame 6 at (22, 30); y grows downwards, so it turns
  // clockwise.
  DrawMagnifier(p, QPointF(22 + 9 * std::cos(angle), 24 + 6 * std::sin(angle)));
}

}  // namespace trawler
