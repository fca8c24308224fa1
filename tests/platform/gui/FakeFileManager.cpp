// A stand-in for the desktop's file manager on the session bus: it owns
// org.freedesktop.FileManager1, answers ShowItems, and writes every call it
// gets to the file named by its argument, one line each: the method, the
// startup id and the URIs, separated by tabs. "ready" on standard output
// says that it owns the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QStringList>
#include <cstdio>

class TFakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  explicit TFakeFileManager(const QString& record) : FRecord(record) {}

 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId) { Write("ShowItems", uris, startupId); }
  void ShowFolders(const QStringList& uris, const QString& startupId) { Write("ShowFolders", uris, startupId); }

 private:
  void Write(const char* method, const QStringList& uris, const QString& startupId) {
    QFile file(FRecord);
    if (!file.open(QIODevice::Append)) return;
    QStringList fields{QString::fromLatin1(method), startupId};
    fields += uris;
    file.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
  }
  QString FRecord;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RECORD-FILE\n", argv[0]);
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  TFakeFileManager manager(QString::fromLocal8Bit(argv[1]));
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
    std::fprintf(stderr, "%s: cannot take org.freedesktop.FileManager1 on the session bus\n", argv[0]);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "FakeFileManager.moc"
