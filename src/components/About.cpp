#include "components/About.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "platform/gui/FormMetrics.h"
#include "components/KzUrlLabel.h"
#include "components/ProgramIcon.h"
#include "Version.h"

namespace trawler {

TAboutBox* AboutBox = nullptr;

namespace {

// A label's height grows to what its font needs, as an auto-sized label does.
void PlaceLabel(QLabel* label, int left, int top, int width, int height) {
  const QWidget* form = label->window();
  label->setGeometry(ScalePixels(form, left), ScalePixels(form, top), ScalePixels(form, width),
                     std::max(ScalePixels(form, height), label->sizeHint().height()));
}

}  // namespace

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromUtf8("バージョン情報"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFont(FormFont(this));
  setFixedSize(ScalePixels(this, 319), ScalePixels(this, 129));
  setAutoFillBackground(true);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setGeometry(ScalePixels(this, 100), ScalePixels(this, 92), ScalePixels(this, 120), ScalePixels(this, 24));
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

  ProductName = new QLabel(QString::fromUtf8(kProductName) + " Version " + QString::fromUtf8(kVersionText), this);
  PlaceLabel(ProductName, 96, 16, 118, 12);
  // Its own width, so that the caption is never cut at the form's 118 pixels.
  ProductName->resize(std::max(ProductName->width(), ProductName->sizeHint().width()), ProductName->height());
  Copyright = new QLabel(QStringLiteral("Copyright (C) 2026 Trawler developers"), this);
  PlaceLabel(Copyright, 97, 33, 196, 12);
  Copyright->resize(std::max(Copyright->width(), Copyright->sizeHint().width()), Copyright->height());
  Licence = new QLabel(QStringLiteral("License: GPL-3.0-or-later"), this);
  PlaceLabel(Licence, 97, 44, 196, 12);

  Panel1 = new QFrame(this);
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setGeometry(ScalePixels(this, 16), ScalePixels(this, 16), ScalePixels(this, 64), ScalePixels(this, 64));
  Panel1->setAutoFillBackground(true);
  QPalette gray = Panel1->palette();
  gray.setColor(QPalette::Window, QColor(128, 128, 128));
  Panel1->setPalette(gray);

  Panel2 = new QFrame(this);
  Panel2->setFrameShape(QFrame::NoFrame);
  Panel2->setGeometry(ScalePixels(this, 12), ScalePixels(this, 12), ScalePixels(this, 64), ScalePixels(this, 64));
  Panel2->setAutoFillBackground(true);
  Panel2->raise();

  ProgramIcon = new QLabel(Panel2);
  ProgramIcon->setScaledContents(true);

  KzUrlLabel1 = new TKzUrlLabel(this);
  KzUrlLabel1->setText(QString::fromUtf8(kHomeUrl));
  QFont linkFont = FormFont(this);
  linkFont.setUnderline(true);
  KzUrlLabel1->setFont(linkFont);
  KzUrlLabel1->SetFontColor(QColor(0, 0, 255));
  KzUrlLabel1->SetMouseOverColor(QColor(255, 0, 0));
  KzUrlLabel1->SetMouseDownColor(QColor(255, 255, 0));
  PlaceLabel(KzUrlLabel1, 100, 56, 169, 12);

  // The box widens where a text needs it, so that every text keeps the
  // margin the icon keeps on the left; the OK button stays in the middle.
  const int margin = ScalePixels(this, 12);
  int need = width();
  for (const QLabel* label : {ProductName, Copyright, Licence, static_cast<QLabel*>(KzUrlLabel1)})
    need = std::max(need, label->x() + std::max(label->width(), label->sizeHint().width()) + margin);
  if (need > width()) {
    setFixedSize(need, height());
    OKButton->move((need - OKButton->width()) / 2, OKButton->y());
  }

  setTabOrder(OKButton, KzUrlLabel1);
  OKButton->setFocus();
  FormCreate();
}

void TAboutBox::FormCreate() {
  // The picture is the 32 x 32 icon drawn at (0, 0); the image fills its
  // panel and stretches the picture to its own size.
  const int size = 32;
  QPixmap picture(size, size);
  picture.fill(Panel2->palette().color(QPalette::Window));
  QPainter painter(&picture);
  painter.drawPixmap(0, 0, ProgramIconPixmap(size));
  painter.end();
  ProgramIcon->setPixmap(picture);
  ProgramIcon->setGeometry(Panel2->rect());
}

void TAboutBox::OKButtonClick() { accept(); }

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
  }
}

}  // namespace trawler
