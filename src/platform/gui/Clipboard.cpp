/*
 * Puts plain text or code-page bytes on the application's clipboard and reads text back. Plain
 * text goes out as an ordinary QMimeData; bytes go in a subclass that keeps its own copy and
 * builds the other formats when they are asked for. Whether the bytes survive conversion is
 * settled once, in the constructor, and that result governs both the formats listed and the data
 * handed out.
 */
#include "platform/gui/Clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <QVariant>
#include <string_view>

namespace trawler {

void SetClipboardText(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  QGuiApplication::clipboard()->setMimeData(data);
}

QString ClipboardText() { return QGuiApplication::clipboard()->text(); }

namespace {

// Calls `piece` with the text in pieces of about a megabyte that end after a
// line feed, which lies inside no character of either code page.
template <class F>
void ForEachPiece(std::string_view text, F piece) {
  constexpr size_t kPiece = 1 << 20;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.size();
    if (text.size() - start > kPiece) {
      // The search starts a full piece on, so a piece runs slightly over the size: with a feed at
      // offset 1,048,600 the first piece is 1,048,601 bytes. With no feed left, the rest goes as
      // one piece.
      const size_t feed = text.find('\n', start + kPiece);
      if (feed != std::string_view::npos) end = feed + 1;
    }
    piece(text.substr(start, end - start));
    start = end;
  }
}

class TClipboardBytes : public QMimeData {
 public:
  TClipboardBytes(const std::string& text, const CodePage& codePage, bool linesArePaths)
      : FText(text.data(), static_cast<qsizetype>(text.size())), FCodePage(codePage), FPaths(linesArePaths) {
    // Must be true before the loop: an empty text has no pieces and counts as convertible. The
    // first piece that fails ends the converting for the others.
    FConverts = true;
    ForEachPiece(text, [&](std::string_view piece) {
      if (FConverts && FCodePage.FromQString(FCodePage.ToQString(piece)) != piece) FConverts = false;
    });
  }

  QStringList formats() const override {
    QStringList list{QStringLiteral("text/plain")};
    if (FConverts) list << kUtf8;
    if (FPaths) list << kUriList;
    return list;
  }
  bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType) const override {
    if (mimeType == QLatin1String("text/plain")) return FText;
    if (mimeType == kUtf8 && FConverts) return Utf8();
    if (mimeType == kUriList && FPaths) return UriList();
    return QVariant();
  }

 private:
  QByteArray Utf8() const {
    if (FCodePage.GetKind() == CodePage::Kind::Utf8) return FText;
    QByteArray utf8;
    ForEachPiece(std::string_view(FText.constData(), static_cast<size_t>(FText.size())),
                 [&](std::string_view piece) { utf8 += FCodePage.ToQString(piece).toUtf8(); });
    return utf8;
  }
  QByteArray UriList() const {
    QByteArray list;
    qsizetype start = 0;
    while (start < FText.size()) {
      // Only CR LF ends a path, so a lone line feed in a name stays in its URL as %0A. A last line
      // without CR LF is taken too.
      qsizetype end = FText.indexOf("\r\n", start);
      if (end < 0) end = FText.size();
      list += "file://";
      list += FText.mid(start, end - start).toPercentEncoding("/");
      list += "\r\n";
      start = end + 2;
    }
    return list;
  }

  static inline const QString kUtf8 = QStringLiteral("text/plain;charset=utf-8");
  static inline const QString kUriList = QStringLiteral("text/uri-list");
  QByteArray FText;
  CodePage FCodePage;
  bool FPaths;
  bool FConverts;
};

}  // namespace

void SetClipboardBytes(const std::string& text, const CodePage& codePage, bool linesArePaths) {
  // The clipboard takes ownership and asks the object for data long after this call, so it must
  // not refer to the caller's string.
  QGuiApplication::clipboard()->setMimeData(new TClipboardBytes(text, codePage, linesArePaths));
}

}  // namespace trawler
