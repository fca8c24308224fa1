#pragma once

#include <functional>
#include <string>
#include <vector>

class QObject;

namespace trawler {

// The file:// URI of a path: every byte outside the unreserved characters and
// "/" percent-encoded, so that any name, valid text or not, keeps its bytes.
std::string FileUri(const std::string& path);

// The local paths of a text/uri-list (RFC 2483): file URIs with an empty host
// or "localhost", percent-decoded to their bytes; comments, other schemes and
// other hosts are left out.
std::vector<std::string> PathsOfUriList(const std::string& list);

// Asks the desktop's file manager over the session bus
// (org.freedesktop.FileManager1.ShowItems) to open the folder of the items,
// with the items selected. Returns at once; `done` runs later on the thread of
// `context` with true when the file manager took the call, false when there
// is no session bus, no file manager on it, or it answered with an error.
// `done` does not run once `context` is gone.
void ShowItemsInFileManager(const std::vector<std::string>& uris, QObject* context, std::function<void(bool)> done);

}  // namespace trawler
