#include "platform/gui/Dialogs.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace trawler {

namespace {

QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

class TQtDialogs : public IDialogs {
 public:
  int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags) override {
    QMessageBox box(IconOf(flags), caption, text, QMessageBox::NoButton, parent);
    struct TChoice { QMessageBox::StandardButton Button; int Answer; };
    std::vector<TChoice> choices;
    switch (flags & 0xF) {
      case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
      case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
      default: choices = {{QMessageBox::Ok, IDOK}}; break;
    }
    for (const TChoice& choice : choices) box.addButton(choice.Button);
    const size_t defaultIndex = (flags & MB_DEFBUTTON2) && choices.size() > 1 ? 1 : 0;
    box.setDefaultButton(choices[defaultIndex].Button);
    // Closing the box answers with its last button (Cancel or No), or OK when it is the only one.
    box.setEscapeButton(choices.back().Button);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const TChoice& choice : choices) {
      if (choice.Button == clicked) return choice.Answer;
    }
    return choices.back().Answer;
  }

  void ShowMessage(QWidget* parent, const QString& text) override {
    MessageBox(parent, text, QGuiApplication::applicationDisplayName(), MB_OK);
  }
};

IDialogs* gInstalled = nullptr;

}  // namespace

IDialogs& Dialogs() {
  static TQtDialogs qtDialogs;
  return gInstalled ? *gInstalled : qtDialogs;
}

void SetDialogs(IDialogs* dialogs) { gInstalled = dialogs; }

}  // namespace trawler
