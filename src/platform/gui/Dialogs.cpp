/*
 * Shows message boxes through a replaceable interface. Dialogs() hands out the installed
 * implementation or, without one, a Qt one made on first use. The Qt one turns the style into a
 * list of button and answer pairs, runs the box modally and maps the clicked button back through
 * the same list.
 */
#include "platform/gui/Dialogs.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace trawler {

namespace {

QMessageBox::Icon IconOf(TDialogIcon icon) {
  switch (icon) {
    case TDialogIcon::Error:
      return QMessageBox::Critical;
    case TDialogIcon::Warning:
      return QMessageBox::Warning;
    case TDialogIcon::Information:
      return QMessageBox::Information;
    case TDialogIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

class TQtDialogs : public IDialogs {
 public:
  TDialogAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption, TDialogStyle style) override {
    QMessageBox box(IconOf(style.Icon), caption, text, QMessageBox::NoButton, parent);
    struct TChoice {
      QMessageBox::StandardButton Button;
      TDialogAnswer Answer;
    };
    // The order matters: the first or second entry becomes the default button, and the last one is
    // both the Escape button and the fallback answer.
    std::vector<TChoice> choices;
    switch (style.Buttons) {
      case TDialogButtons::OkCancel:
        choices = {{QMessageBox::Ok, TDialogAnswer::Ok}, {QMessageBox::Cancel, TDialogAnswer::Cancel}};
        break;
      case TDialogButtons::YesNo:
        choices = {{QMessageBox::Yes, TDialogAnswer::Yes}, {QMessageBox::No, TDialogAnswer::No}};
        break;
      case TDialogButtons::Ok:
        choices = {{QMessageBox::Ok, TDialogAnswer::Ok}};
        break;
    }
    for (const TChoice& choice : choices) box.addButton(choice.Button);
    // Asking for the second button of an OK-only box falls back to index 0, which keeps the lookup
    // below in range.
    const size_t defaultIndex = style.Default == TDialogDefault::Second && choices.size() > 1 ? 1 : 0;
    box.setDefaultButton(choices[defaultIndex].Button);
    if (!style.Description.isEmpty()) {
      // Read with the box, and again with the button that has the focus.
      box.setAccessibleDescription(style.Description);
      // Works only after setDefaultButton above, since defaultButton() is null until one is set.
      box.defaultButton()->setAccessibleDescription(style.Description);
    }
    box.setEscapeButton(choices.back().Button);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const TChoice& choice : choices) {
      if (choice.Button == clicked) return choice.Answer;
    }
    // Reached when no listed button was clicked, as standardButton then gives NoButton.
    return choices.back().Answer;
  }

  void ShowMessage(QWidget* parent, const QString& text) override {
    MessageBox(parent, text, QGuiApplication::applicationDisplayName(), TDialogStyle{});
  }
};

// Not owned: an installed object must outlive its use here, or be replaced through SetDialogs
// first.
IDialogs* gInstalled = nullptr;

}  // namespace

IDialogs& Dialogs() {
  static TQtDialogs qtDialogs;
  return gInstalled ? *gInstalled : qtDialogs;
}

void SetDialogs(IDialogs* dialogs) { gInstalled = dialogs; }

}  // namespace trawler
