#pragma once

#include <QString>

class QWidget;

namespace trawler {

// What a message box offers and how it looks.
enum class TDialogButtons { Ok, OkCancel, YesNo };
enum class TDialogIcon { None, Error, Warning, Information };
enum class TDialogDefault { First, Second };  // the button Enter presses
struct TDialogStyle {
  TDialogButtons Buttons = TDialogButtons::Ok;
  TDialogIcon Icon = TDialogIcon::None;
  TDialogDefault Default = TDialogDefault::First;
  // Told to assistive technology beside the text, never shown: what the
  // question is about (how many files, and which).
  QString Description = {};
  bool operator==(const TDialogStyle&) const = default;
};

// The button that closed a message box. Closing it otherwise answers with its
// last button (Cancel or No), or Ok when that is the only one.
enum class TDialogAnswer { Ok, Cancel, Yes, No };

// Every message box goes through this interface, so tests answer them.
class IDialogs {
 public:
  virtual ~IDialogs() = default;
  virtual TDialogAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption,
                                   TDialogStyle style) = 0;
  // The plain message dialog: the application title as caption, no icon, one OK button.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
};

IDialogs& Dialogs();
// Tests install a scripted fake; nullptr restores the Qt implementation.
void SetDialogs(IDialogs* dialogs);

}  // namespace trawler
