/*
 * Turns paths into file URIs and back, and asks the desktop over D-Bus to show items. Both
 * conversions work byte by byte, so an absolute path without NUL bytes comes back from
 * PathsOfUriList as FileUri was given it. The D-Bus call is asynchronous: a watcher reports its
 * end, and success and failure alike reach the caller through one guarded lambda.
 */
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
  // The worst case is three characters for each byte, so the string never grows while it is
  // filled.
  uri.reserve(uri.size() + path.size() * 3);
  // The byte must be unsigned: 0xE3 gives indexes 14 and 3, hence %E3, while a negative char would
  // index outside kHex.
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

std::vector<std::string> PathsOfUriList(const std::string& list) {
  auto hexValue = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string rest;
    if (line.compare(0, 8, "file:///") == 0) {
      rest = line.substr(7);
    } else if (line.compare(0, 17, "file://localhost/") == 0) {
      rest = line.substr(16);
    } else {
      continue;
    }
    std::string path;
    bool bad = false;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] != '%') {
        path += rest[i];
        continue;
      }
      // Both digits must lie within the string, so a URI ending in % or %4 is dropped whole. A
      // good pair such as %2F gives 2 * 16 + 15 = 47, a slash.
      const int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
      const int low = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
      if (high < 0 || low < 0) {
        bad = true;
        break;
      }
      path += static_cast<char>(high * 16 + low);
      i += 2;
    }
    // A NUL byte ends a path for the system: such a URI names no file.
    if (!bad && path.find('\0') == std::string::npos) paths.push_back(path);
  }
  return paths;
}

void ShowItemsInFileManager(const std::vector<std::string>& uris, QObject* context, std::function<void(bool)> done) {
  QPointer<QObject> guard(context);
  auto finish = [guard, done](bool ok) {
    if (guard) done(ok);
  };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || uris.empty()) {
    // Queued rather than called here, so that the callback does not run before this function has
    // returned, just as with a real call.
    QMetaObject::invokeMethod(
        context, [finish] { finish(false); }, Qt::QueuedConnection);
    return;
  }
  QStringList list;
  for (const std::string& uri : uris)
    list.push_back(QString::fromLatin1(uri.data(), static_cast<qsizetype>(uri.size())));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << list << QString();
  // The context is the watcher's parent, so destroying it early also deletes the watcher;
  // otherwise the handler below disposes of it with deleteLater, as it is still emitting its
  // signal.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [finish](QDBusPendingCallWatcher* w) {
    const bool ok = !w->isError();
    w->deleteLater();
    finish(ok);
  });
}

}  // namespace trawler
