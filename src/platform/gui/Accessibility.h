#pragma once

#include <QFrame>

class QAccessibleEvent;
class QAccessibleInterface;
class QModelIndex;
class QTreeView;
class QString;
class QWidget;

namespace trawler {

// The program's own accessible interfaces; installed once, before the first
// window is made (every window's constructor asks for it):
// - a check box or radio button offers assistive technology exactly the key
//   that works: its caption's access letter only while that letter is its
//   shortcut (a letter that opens a menu instead is not offered);
// - a TGroupPanel is a group, named by its label buddy or accessible name.
void InstallAccessibility();

// A frame that holds a group of controls and says so to assistive technology.
class TGroupPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TGroupPanel(QWidget* parent = nullptr);
};

// Says `text` to assistive technology without moving the focus: the window's
// announcer (made on first use, a hidden object of the notification role)
// takes the text as its name and is reported shown.
void Announce(QWidget* window, const QString& text);

// The accessible object of a shown item of a tree (or list) view, for events
// about that item; nullptr for an invalid index or one that is not shown.
QAccessibleInterface* AccessibleItem(QTreeView& view, const QModelIndex& index);

// Every accessibility event the program raises itself goes out through here.
void SendAccessibilityEvent(QAccessibleEvent& event);
// The toolkit drops events while no assistive technology listens; a spy set
// here (by tests) sees each event sent through SendAccessibilityEvent all
// the same. nullptr removes it.
using TAccessibilitySpy = void (*)(QAccessibleEvent& event);
void SetAccessibilitySpy(TAccessibilitySpy spy);

}  // namespace trawler
