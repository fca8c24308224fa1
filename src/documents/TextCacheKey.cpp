// The cache's key and place, which the programs need without the cache
// itself (that is in the document module).
#include <sys/stat.h>

#include "documents/TextCache.h"
#include "platform/StatePaths.h"

namespace trawler::documents {

bool TextKeyOf(int fd, TTextKey& key) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  key.Device = st.st_dev;
  key.Inode = st.st_ino;
  key.Size = static_cast<std::uint64_t>(st.st_size);
  key.ChangeSec = st.st_ctim.tv_sec;
  key.ChangeNsec = st.st_ctim.tv_nsec;
  return true;
}

std::string DefaultTextCacheDirectory() { return CacheDirectory(); }

}  // namespace trawler::documents
