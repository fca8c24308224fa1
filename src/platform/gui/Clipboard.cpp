#include "platform/gui/Clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace trawler {

void SetClipboardText(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  QGuiApplication::clipboard()->setMimeData(data);
}

QString ClipboardText() { return QGuiApplication::clipboard()->text(); }

void SetClipboardBytes(const std::string& text, const CodePage& codePage, const std::vector<std::string>& paths) {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/plain"), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  const QString decoded = codePage.ToQString(text);
  if (codePage.FromQString(decoded) == text) {
    data->setData(QStringLiteral("text/plain;charset=utf-8"), decoded.toUtf8());
  }
  if (!paths.empty()) {
    QByteArray list;
    for (const std::string& path : paths) {
      list += "file://";
      list += QByteArray(path.data(), static_cast<qsizetype>(path.size())).toPercentEncoding("/");
      list += "\r\n";
    }
    data->setData(QStringLiteral("text/uri-list"), list);
  }
  QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace trawler
