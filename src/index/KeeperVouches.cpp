#include "index/IndexStore.h"

namespace trawler {

// No keeper runs yet: every folder is looked at.
bool KeeperVouches(const TIndexImage& image) {
  (void)image;
  return false;
}

}  // namespace trawler
