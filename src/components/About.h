#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace trawler {

class TKzUrlLabel;

// The version dialog: the program's icon over its shadow, the product name
// and version, the copyright line and a link to the home page.
class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* owner = nullptr);

  QPushButton* OKButton;
  QLabel* ProductName;
  QLabel* Copyright;
  QLabel* Licence;  // the licence, under the copyright notice
  QFrame* Panel1;
  QFrame* Panel2;
  QLabel* ProgramIcon;
  TKzUrlLabel* KzUrlLabel1;

  void FormCreate();
  void OKButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The About box while it is shown; null otherwise.
extern TAboutBox* AboutBox;

}  // namespace trawler
