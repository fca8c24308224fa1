/*
 * Tells assistive technology about check boxes, radio buttons, combo boxes, group panels and
 * spoken announcements. InstallAccessibility registers Factory with the toolkit, which calls it
 * with a class name and an object when it needs an interface for a widget. Announce takes another
 * path: it renames a hidden child widget and sends an event about it through
 * SendAccessibilityEvent, where a spy can watch. AccessibleItem goes from a tree's model index to
 * the accessible cell for it.
 */
#include "platform/gui/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeView>

namespace trawler {

namespace {

// What the toolkit's button interface says of a check box or radio button,
// except the key: the caption's access letter is offered only while it is the
// button's shortcut.
class TAccessibleToggle : public QAccessibleWidget {
 public:
  TAccessibleToggle(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

  QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        // A name set explicitly wins over the caption.
        if (!Button()->accessibleName().isEmpty()) return Button()->accessibleName();
        return StripAccessMark(Button()->text());
      case QAccessible::Accelerator:
        // Read from the shortcut and not from the caption, so it is empty once the shortcut is
        // cleared, even if the caption still has its "&".
        return Button()->shortcut().toString(QKeySequence::NativeText);
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = Button()->isChecked();
    // A partly checked box also counts as checked for isChecked(), so mixed is set beside checked
    // and not instead of it.
    if (auto* box = qobject_cast<QCheckBox*>(Button())) s.checkStateMixed = box->checkState() == Qt::PartiallyChecked;
    s.pressed = Button()->isDown();
    return s;
  }

  QStringList actionNames() const override {
    if (!Button()->isEnabled()) return {};
    // A check box offers toggle and a radio button press, but doAction accepts either name for
    // both.
    return {role() == QAccessible::CheckBox ? toggleAction() : pressAction()};
  }

  void doAction(const QString& action) override {
    // click() runs the same path as a user's click, so the button's signals fire and a radio
    // button's group stays exclusive.
    if (Button()->isEnabled() && (action == toggleAction() || action == pressAction())) Button()->click();
  }

  QStringList keyBindingsForAction(const QString&) const override {
    const QString key = text(QAccessible::Accelerator);
    return key.isEmpty() ? QStringList() : QStringList{key};
  }

 private:
  // "過去(&T)" reads "過去(T)"; "&&" is a plain "&".
  static QString StripAccessMark(const QString& caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
      // Steps over the mark and copies the character after it unseen: in "A&&B" the first "&" is
      // dropped and the second kept, giving "A&B". A "&" at the very end has nothing to mark and
      // is kept.
      if (caption.at(i) == u'&' && i + 1 < caption.size()) ++i;
      out += caption.at(i);
    }
    return out;
  }
};

// A combo box as the toolkit presents it, except its name: an accessible
// name given to the box is its name (the toolkit's own interface names a box
// by its text on this platform, so the filter box was named "*").
class TAccessibleComboBox : public QAccessibleWidget {
 public:
  explicit TAccessibleComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        if (!Box()->accessibleName().isEmpty()) return Box()->accessibleName();
        // Without a given name the box falls back to its current text.
        return text(QAccessible::Value);
      case QAccessible::Value:
        return Box()->isEditable() && Box()->lineEdit() ? Box()->lineEdit()->text() : Box()->currentText();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  // Child 0 is the list and child 1 the line edit, which exists only in an editable box. child()
  // and indexOfChild() must keep the same numbering.
  int childCount() const override { return Box()->isEditable() && Box()->lineEdit() ? 2 : 1; }

  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
    if (index == 1 && Box()->isEditable()) return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    return nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    if (child->object() == Box()->view()) return 0;
    if (Box()->isEditable() && child->object() == Box()->lineEdit()) return 1;
    return -1;
  }

  // The list counts as the focused child only while the popup is open; otherwise focus is reported
  // on no child.
  QAccessibleInterface* focusChild() const override { return Box()->view()->isVisible() ? child(0) : nullptr; }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = Box()->view()->isVisible();
    // Expanded and collapsed are both set from the list's visibility, so exactly one of them
    // holds.
    s.collapsed = !s.expanded;
    s.editable = Box()->isEditable();
    return s;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

  // Both actions do the same: they open a closed popup and close an open one. Other action names
  // are ignored.
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (Box()->view()->isVisible())
      Box()->hidePopup();
    else
      Box()->showPopup();
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The toolkit tries an object's own class name and then those of its base classes, so a subclass
// of QCheckBox gets the toggle interface too. That match is also what makes the static casts
// valid.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == QLatin1String("QCheckBox"))
    return new TAccessibleToggle(static_cast<QAbstractButton*>(object), QAccessible::CheckBox);
  if (className == QLatin1String("QRadioButton"))
    return new TAccessibleToggle(static_cast<QAbstractButton*>(object), QAccessible::RadioButton);
  if (className == QLatin1String("QComboBox")) return new TAccessibleComboBox(static_cast<QComboBox*>(object));
  if (className == QLatin1String("trawler::TGroupPanel"))
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
  if (className == QLatin1String("trawler::TAnnouncer"))
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
  // Null leaves the object to the other factories and the toolkit's own interfaces.
  return nullptr;
}

}  // namespace

// The object behind Announce: never shown on screen, never focused.
class TAnnouncer : public QWidget {
  Q_OBJECT

 public:
  // The window is the parent and so deletes the announcer with itself.
  explicit TAnnouncer(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_DontShowOnScreen);
    hide();
  }
};

namespace {
TAccessibilitySpy gSpy = nullptr;
}  // namespace

void SendAccessibilityEvent(QAccessibleEvent& event) {
  // The spy sees the event before the toolkit does, and whether or not assistive technology is
  // listening.
  if (gSpy) gSpy(event);
  QAccessible::updateAccessibility(&event);
}

// A null spy turns the watching off. There is one spy for the whole process, and a new one
// replaces the last.
void SetAccessibilitySpy(TAccessibilitySpy spy) { gSpy = spy; }

QAccessibleInterface* AccessibleItem(QTreeView& view, const QModelIndex& index) {
  if (!index.isValid() || !view.model()) return nullptr;
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&view);
  QAccessibleTableInterface* table = tree ? tree->tableInterface() : nullptr;
  if (!table) return nullptr;
  // The table's rows are the shown items in order: the item's place among them.
  const QModelIndex wanted = index.sibling(index.row(), 0);
  // Counts rows by walking down from the top, so the cost grows with the item's position. With A
  // expanded over two children and B after them, B is row 3. An item under a collapsed parent is
  // not met; the walk runs off the end and the result is null.
  int row = 0;
  QModelIndex item = view.model()->index(0, 0, view.rootIndex());
  while (item.isValid() && item != wanted) {
    item = view.indexBelow(item);
    ++row;
  }
  // The walk compares column 0 only; the index's own column comes back in here.
  return item.isValid() ? table->cellAt(row, index.column()) : nullptr;
}

void InstallAccessibility() {
  // The static's initializer runs once, so repeated calls do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

// The factory serves the whole process, so the first panel also brings in the toggle and combo box
// interfaces.
TGroupPanel::TGroupPanel(QWidget* parent) : QFrame(parent) { InstallAccessibility(); }

void Announce(QWidget* window, const QString& text) {
  if (!window || text.isEmpty()) return;
  InstallAccessibility();
  // One announcer per window is made on first use and then reused. Only direct children are
  // searched, so one belonging to a window nested deeper is not taken.
  auto* announcer = window->findChild<TAnnouncer*>(QString(), Qt::FindDirectChildrenOnly);
  if (!announcer) announcer = new TAnnouncer(window);
  // A notification is read out when it is reported shown; it stays hidden,
  // so the window looks and lays out as it did.
  announcer->setAccessibleName(text);
  // The name has to be set before this event goes out, because a listener reads the text from the
  // widget when the event arrives.
  QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
  SendAccessibilityEvent(shown);
}

}  // namespace trawler

#include "Accessibility.moc"
