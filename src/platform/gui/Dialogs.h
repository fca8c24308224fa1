#pragma once

#include <QString>

class QWidget;

namespace trawler {

// Message box flags and answers.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Every message box goes through this interface, so tests answer them.
class IDialogs {
 public:
  virtual ~IDialogs() = default;
  // A message box: text, caption, MB_* flags; returns an ID* answer.
  virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags) = 0;
  // The plain message dialog: the application title as caption, no icon, one OK button.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
};

IDialogs& Dialogs();
// Tests install a scripted fake; nullptr restores the Qt implementation.
void SetDialogs(IDialogs* dialogs);

}  // namespace trawler
