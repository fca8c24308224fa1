#pragma once

#include <QAccessible>
#include <QAccessibleEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <vector>

#include "platform/gui/Accessibility.h"

namespace trawler::test {

// What assistive technology would have been told while one of these lives:
// every accessibility event the program raises, with the object, the name of
// a shown object and the value of a value change.
class TAccessibleEvents {
 public:
  struct TEvent {
    QAccessible::Event Type;
    QPointer<QObject> Object;
    QString Name;  // of a shown or focused object, as it was then
    QAccessible::Role Role;
    QVariant Value;
  };

  TAccessibleEvents() {
    gCurrent = this;
    SetAccessibilitySpy(&Record);
  }
  ~TAccessibleEvents() {
    SetAccessibilitySpy(nullptr);
    gCurrent = nullptr;
  }

  // The names of the notification-role objects shown, in order.
  std::vector<QString> Announcements() const {
    std::vector<QString> out;
    for (const TEvent& e : Events)
      if (e.Type == QAccessible::ObjectShow && e.Role == QAccessible::Notification) out.push_back(e.Name);
    return out;
  }
  // The names of the objects that took the focus, in order.
  std::vector<QString> Focused() const {
    std::vector<QString> out;
    for (const TEvent& e : Events)
      if (e.Type == QAccessible::Focus) out.push_back(e.Name);
    return out;
  }
  std::vector<QVariant> ValuesOf(const QObject* object) const {
    std::vector<QVariant> out;
    for (const TEvent& e : Events)
      if (e.Type == QAccessible::ValueChanged && e.Object == object) out.push_back(e.Value);
    return out;
  }

  std::vector<TEvent> Events;

 private:
  static void Record(QAccessibleEvent& sent) {
    QAccessibleEvent* event = &sent;
    if (!gCurrent) return;
    TEvent e{event->type(), event->object(), {}, QAccessible::NoRole, {}};
    if (event->type() == QAccessible::ValueChanged) e.Value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    if (event->type() == QAccessible::ObjectShow || event->type() == QAccessible::Focus)
      if (QAccessibleInterface* iface = event->accessibleInterface()) {
        e.Name = iface->text(QAccessible::Name);
        e.Role = iface->role();
      }
    gCurrent->Events.push_back(e);
  }

  static inline TAccessibleEvents* gCurrent = nullptr;
};

}  // namespace trawler::test
