#include "components/ProgramIcon.h"

// The resources of a static library are registered only when asked for;
// Q_INIT_RESOURCE must be used outside any namespace.
static void InitComponentResources() { Q_INIT_RESOURCE(components); }

namespace trawler {

QIcon ProgramIcon() {
  static const QIcon icon = [] {
    InitComponentResources();
    QIcon result;
    result.addFile(":/trawler/trawler-16.png", QSize(16, 16));
    result.addFile(":/trawler/trawler-32.png", QSize(32, 32));
    result.addFile(":/trawler/trawler.svg");
    return result;
  }();
  return icon;
}

QPixmap ProgramIconPixmap(int size) {
  InitComponentResources();
  return QPixmap(size < 32 ? ":/trawler/trawler-16.png" : ":/trawler/trawler-32.png");
}

}  // namespace trawler
