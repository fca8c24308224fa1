/*
 * Turns shell answers into icons kept by index, and prepares the theme lookup they rely on.
 * LoadIcon tries an answer's image file, then its two theme names, and a null icon at each step
 * means "try the next". AddIcon refuses an answer that yields nothing, while Assign keeps its
 * place and fills it from a neighbour. SetupIconTheme has to run before icons are loaded for its
 * paths and theme to count.
 */
#include "platform/gui/ImageList.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QStandardPaths>
#include <optional>

#include "platform/FileOps.h"

namespace trawler {

namespace {

QIcon ThemeIcon(const std::string& name) {
  if (name.empty()) return QIcon();
  QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
  return icon.isNull() ? QIcon() : icon;
}

// Icon and cursor files hold a few small pictures; anything larger is not
// one this list shows.
constexpr size_t kIconFileBytes = 4 << 20;

QIcon FileIcon(const std::string& path) {
  // Read through the path's own bytes, and without changing the file's
  // access time: making the icons of a search must not change what a search
  // by access date finds.
  const std::optional<std::string> bytes = ReadFileStartKeepingAccessTime(path, kIconFileBytes);
  if (!bytes || bytes->empty()) return QIcon();
  QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
  // The buffer reads from data without copying it, so data must outlive the reader.
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QIcon icon;
  QImage image;
  // Every picture of an icon file, so the icon can choose its size.
  for (int i = 0; i < 64 && reader.read(&image); ++i) {
    icon.addPixmap(QPixmap::fromImage(image));
    if (reader.format() != "ico") break;
  }
  // An icon that gives no 16 x 16 pixmap counts as failed, which sends LoadIcon on to the theme
  // names.
  if (icon.isNull() || icon.pixmap(16, 16).isNull()) return QIcon();
  return icon;
}

bool ThemeInstalled(const QString& theme) {
  if (theme.isEmpty()) return false;
  for (const QString& path : QIcon::themeSearchPaths()) {
    // A theme's directory alone is not enough; its index.theme must exist.
    if (QFileInfo::exists(path + QLatin1Char('/') + theme + QStringLiteral("/index.theme"))) return true;
  }
  return false;
}

QIcon LoadIcon(const SHFILEINFO& info) {
  QIcon icon;
  if (!info.IconFile.empty()) icon = FileIcon(info.IconFile);
  if (icon.isNull()) icon = ThemeIcon(info.IconName);
  if (icon.isNull()) icon = ThemeIcon(info.FallbackIconName);
  return icon;
}

}  // namespace

int TImageList::AddIcon(const SHFILEINFO& info) {
  QIcon icon = LoadIcon(info);
  // A refused answer leaves the list as it was, so indexes already handed out still hold.
  if (icon.isNull()) return -1;
  FIcons.push_back(std::move(icon));
  return static_cast<int>(FIcons.size()) - 1;
}

void TImageList::Clear() { FIcons.clear(); }

void TImageList::Assign(const std::vector<SHFILEINFO>& answers) {
  FIcons.clear();
  FIcons.reserve(answers.size());
  for (const SHFILEINFO& answer : answers) FIcons.push_back(LoadIcon(answer));
  // Entries 0 and 1 stand in for each other before the loop copies entry 1 onwards: loaded as A,
  // null, null, D the list becomes A, A, A, D. If both are null, the gaps stay null.
  if (FIcons.size() > 1 && FIcons[1].isNull()) FIcons[1] = FIcons[0];
  if (!FIcons.empty() && FIcons[0].isNull() && FIcons.size() > 1) FIcons[0] = FIcons[1];
  for (size_t i = 2; i < FIcons.size(); ++i) {
    if (FIcons[i].isNull()) FIcons[i] = FIcons[1];
  }
}

void TImageList::SetAllocBy(int images) {
  // A negative count would turn into a huge size_t.
  if (images > 0) FIcons.reserve(static_cast<size_t>(images));
}

const QIcon& TImageList::Icon(int index) const {
  // Static, because the caller gets a reference.
  static const QIcon none;
  if (index < 0 || index >= Count()) return none;
  return FIcons[static_cast<size_t>(index)];
}

void SetupIconTheme() {
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QString icons = QDir(dir).filePath(QStringLiteral("icons"));
    if (!paths.contains(icons)) paths << icons;
  }
  // Set before the checks below, since ThemeInstalled searches these paths.
  QIcon::setThemeSearchPaths(paths);
  QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
  // A current theme of hicolor counts as none set, as it is already the fallback.
  if (ThemeInstalled(QIcon::themeName()) && QIcon::themeName() != QStringLiteral("hicolor")) return;
  for (const QString& theme : {QStringLiteral("breeze"), QStringLiteral("Adwaita")}) {
    if (ThemeInstalled(theme)) {
      QIcon::setThemeName(theme);
      return;
    }
  }
}

}  // namespace trawler
