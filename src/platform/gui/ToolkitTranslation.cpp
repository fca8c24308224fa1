/*
 * Installs Qt's Japanese base translation once per process, and only when an application object
 * exists to own it.
 */
#include "platform/gui/ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace trawler {

bool InstallToolkitTranslation() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // Installed once; the application owns it.
  static QTranslator* installed = nullptr;
  if (installed) return true;
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  // Set only after a successful load, so a call that failed can be repeated later.
  installed = translator;
  return true;
}

}  // namespace trawler
