#pragma once

#include <string>

namespace trawler {

// Why a file could not be moved to the trash.
enum class TTrashResult {
  Moved,
  NotThere,       // nothing by that name any more
  IsFolder,       // folders are never moved
  NameNotUsable,  // the name does not survive the trash's text form of paths
  NoTrash,        // the file's volume has no trash that can take it
  Failed,         // the move itself failed (permission, read-only file system)
};

// Moves one file (a link as itself) to the user's freedesktop trash: the
// trash of its own volume, or the home trash ($XDG_DATA_HOME/Trash) when it
// lies on the same volume. The file is only ever moved, never copied and
// deleted, so a file that no trash on its volume can take stays where it is.
// `error` gets the errno or the toolkit's text of a failure, when known.
TTrashResult MoveToTrash(const std::string& path, std::string& error);

}  // namespace trawler
