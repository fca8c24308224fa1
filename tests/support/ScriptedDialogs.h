#pragma once

#include <QString>
#include <deque>
#include <ostream>
#include <vector>

#include "platform/gui/Dialogs.h"

namespace trawler::test {

// Installs itself as the program's dialogs for its lifetime, records every
// message box and plain message in order, and answers the boxes from a
// script (WhenDry once the script has run out).
class TScriptedDialogs : public IDialogs {
 public:
  struct TCall {
    QString Text;
    QString Caption;  // empty for a plain message
    TDialogStyle Style;
    bool Plain = false;  // ShowMessage rather than MessageBox
  };
  std::vector<TCall> Calls;
  std::deque<TDialogAnswer> Answers;
  TDialogAnswer WhenDry = TDialogAnswer::Ok;

  TScriptedDialogs() { SetDialogs(this); }
  ~TScriptedDialogs() override { SetDialogs(nullptr); }
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

  TDialogAnswer MessageBox(QWidget*, const QString& text, const QString& caption, TDialogStyle style) override {
    Calls.push_back({text, caption, style, false});
    if (Answers.empty()) return WhenDry;
    const TDialogAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  void ShowMessage(QWidget*, const QString& text) override { Calls.push_back({text, QString(), TDialogStyle{}, true}); }

  // The message boxes alone, and the texts of the plain messages alone.
  std::vector<TCall> Boxes() const {
    std::vector<TCall> boxes;
    for (const TCall& call : Calls)
      if (!call.Plain) boxes.push_back(call);
    return boxes;
  }
  std::vector<QString> Messages() const {
    std::vector<QString> texts;
    for (const TCall& call : Calls)
      if (call.Plain) texts.push_back(call.Text);
    return texts;
  }
};

}  // namespace trawler::test

namespace trawler {

inline std::ostream& operator<<(std::ostream& out, const TDialogStyle& style) {
  return out << "buttons " << static_cast<int>(style.Buttons) << ", icon " << static_cast<int>(style.Icon)
             << ", default " << static_cast<int>(style.Default);
}
inline std::ostream& operator<<(std::ostream& out, TDialogAnswer answer) {
  return out << "answer " << static_cast<int>(answer);
}

}  // namespace trawler
