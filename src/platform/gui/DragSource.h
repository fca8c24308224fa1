#pragma once

#include <QList>
#include <QUrl>
#include <string>
#include <vector>

class QWidget;

namespace trawler {

// File URLs of byte-string paths. The bytes are percent-encoded as they are,
// so a name that is not valid UTF-8 still reaches the drop target unchanged.
QList<QUrl> FileUrls(const std::vector<std::string>& paths);
// The bytes of a file URL's path, the inverse of FileUrls.
std::string FileUrlPath(const QUrl& url);

// Offers the paths as a file drop (text/uri-list) allowing copy, move and
// link, with no drag picture; returns when the drop happened or the drag was
// cancelled. The outcome is of no interest to the callers.
void StartFileDrag(QWidget* source, const std::vector<std::string>& paths);

}  // namespace trawler
