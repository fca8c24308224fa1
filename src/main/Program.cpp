// The program block: the application object, the title, the main window and
// the message loop. One argument may name the folder to start with.
#include <QApplication>
#include <clocale>

#include "Version.h"
#include "platform/gui/FormMetrics.h"
#include "components/ProgramIcon.h"
#include "main/Main.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/ToolkitTranslation.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(trawler::kProductName));
  QApplication::setApplicationVersion(QString::fromUtf8(trawler::kVersionText));
  QGuiApplication::setDesktopFileName(QStringLiteral("trawler"));
  QApplication::setWindowIcon(trawler::ProgramIcon());
  trawler::SetupIconTheme();
  trawler::InstallToolkitTranslation();
  QApplication::setFont(trawler::FormFont(nullptr));

  int result = 0;
  {
    // Destroying the window at the end saves its placement.
    trawler::TTWMain mainWindow;
    mainWindow.show();
    // The toolkit has taken its own options out of argv; the rest are ours.
    // The folder's bytes go to the tree as they are.
    if (argc > 1) mainWindow.ChooseFolder(argv[1]);
    result = app.exec();
  }
  return result;
}
