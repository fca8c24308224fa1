#include "platform/gui/DragSource.h"

#include <QByteArray>
#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>

namespace trawler {

QList<QUrl> FileUrls(const std::vector<std::string>& paths) {
  QList<QUrl> urls;
  urls.reserve(static_cast<qsizetype>(paths.size()));
  for (const std::string& path : paths) {
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    urls.push_back(QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode));
  }
  return urls;
}

std::string FileUrlPath(const QUrl& url) {
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void StartFileDrag(QWidget* source, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  auto* data = new QMimeData;
  data->setUrls(FileUrls(paths));
  auto* drag = new QDrag(source);
  drag->setMimeData(data);
  // Without a picture of its own a drag gets Qt's default one; a single
  // transparent pixel shows nothing.
  QPixmap none(1, 1);
  none.fill(Qt::transparent);
  drag->setPixmap(none);
  // Qt deletes the drag object once the drag loop ends.
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

}  // namespace trawler
