/*
 * Builds the About box without showing it and compares its layout, texts, colours and icon with
 * the design, then runs it modally once to see that OK ends it. The first test reads the child
 * widgets directly, so it depends on the box laying itself out in its constructor.
 */
#include "components/About.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "components/KzUrlLabel.h"
#include "Version.h"

namespace trawler {
namespace {

TEST(AboutBox, ShowsVersionLinkAndIconOverItsShadow) {
  TAboutBox box;
  EXPECT_EQ(box.windowTitle().toStdString(), "バージョン情報");
  // The designed 319 x 129, wider where a text needs it: every text keeps
  // the icon's 12-pixel margin on the right too, and OK stays in the middle.
  EXPECT_GE(box.width(), 319);
  EXPECT_EQ(box.height(), 129);
  // The cast gives the braced list a single element type, without which the loop cannot deduce it.
  for (const QLabel* label : {box.ProductName, box.Copyright, box.Licence, static_cast<QLabel*>(box.KzUrlLabel1)}) {
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    // QRect's right() is the last pixel inside, so 1 is added to get the edge before the 12-pixel
    // margin.
    EXPECT_LE(label->geometry().right() + 1 + 12, box.width()) << label->text().toStdString();
  }
  EXPECT_EQ(box.OKButton->size(), QSize(120, 24));
  EXPECT_EQ(box.OKButton->y(), 92);
  // Doubling avoids half pixels, and the 2 allows for rounding: in a box 319 wide, a button at x =
  // 99 has its centre at 158, which gives 317 and a difference of 2.
  EXPECT_LE(std::abs(box.OKButton->geometry().center().x() * 2 + 1 - box.width()), 2);
  EXPECT_EQ(box.OKButton->text(), "OK");
  EXPECT_EQ(box.ProductName->text().toStdString(), "Trawler Version 1.02");
  EXPECT_FALSE(box.Copyright->text().isEmpty());
  EXPECT_EQ(box.Licence->text().toStdString(), "License: GPL-3.0-or-later");
  EXPECT_EQ(box.KzUrlLabel1->text().toStdString(), kHomeUrl);
  EXPECT_TRUE(box.KzUrlLabel1->URL().empty());
  EXPECT_EQ(box.KzUrlLabel1->FontColor(), QColor(0, 0, 255));
  EXPECT_EQ(box.KzUrlLabel1->MouseOverColor(), QColor(255, 0, 0));
  EXPECT_EQ(box.KzUrlLabel1->MouseDownColor(), QColor(255, 255, 0));
  EXPECT_TRUE(box.KzUrlLabel1->font().underline());
  EXPECT_EQ(box.KzUrlLabel1->pos(), QPoint(100, 56));

  // The gray shadow shows 4 pixels right of and below the icon's panel.
  EXPECT_EQ(box.Panel2->geometry().translated(4, 4), box.Panel1->geometry());
  EXPECT_EQ(box.Panel1->palette().color(QPalette::Window), QColor(128, 128, 128));
  EXPECT_EQ(box.ProgramIcon->geometry(), QRect(0, 0, 64, 64));
  QImage picture = box.ProgramIcon->pixmap().toImage();
  EXPECT_EQ(picture.size(), QSize(32, 32));
  // Samples the middle of the picture; a blank one would show the window colour there.
  EXPECT_NE(picture.pixel(16, 16), box.palette().color(QPalette::Window).rgb()) << "the icon is drawn";
}

TEST(AboutBox, OkClosesTheModalBox) {
  TAboutBox box;
  // Must be queued before exec(), which blocks: the click runs once the box's own event loop has
  // started.
  QTimer::singleShot(0, &box, [&] { box.OKButton->click(); });
  EXPECT_EQ(box.exec(), QDialog::Accepted);
}

}  // namespace
}  // namespace trawler
