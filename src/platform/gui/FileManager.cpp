#include "platform/gui/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

namespace trawler {

namespace {

// A file manager that is started for the call may take a while to answer.
constexpr int kCallTimeoutMs = 10000;

}  // namespace

std::string FileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  uri.reserve(uri.size() + path.size() * 3);
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

void ShowItemsInFileManager(const std::vector<std::string>& uris, QObject* context, std::function<void(bool)> done) {
  QPointer<QObject> guard(context);
  auto finish = [guard, done](bool ok) {
    if (guard) done(ok);
  };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || uris.empty()) {
    QMetaObject::invokeMethod(context, [finish] { finish(false); }, Qt::QueuedConnection);
    return;
  }
  QStringList list;
  for (const std::string& uri : uris) list.push_back(QString::fromLatin1(uri.data(), static_cast<qsizetype>(uri.size())));
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("ShowItems"));
  call << list << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [finish](QDBusPendingCallWatcher* w) {
    const bool ok = !w->isError();
    w->deleteLater();
    finish(ok);
  });
}

}  // namespace trawler
