// What the result window tells assistive technology beyond its controls:
// the selection as it changes, what a delete or trash question is about,
// and the totals after files have left the list.
#include <QItemSelectionModel>
#include <QTimer>
#include <algorithm>
#include <string>

#include "platform/gui/Accessibility.h"
#include "report/Report.h"
#include "report/ReportListView.h"
#include "report/ResultModel.h"
#include "report/RowRuns.h"

namespace trawler {

namespace {

// How many names a question's description reads out before "ほか".
constexpr int kNamesInSummary = 3;

// The text, with each byte of a character that does not decode spelled out
// (<E9>) in place of the replacement character shown.
QString SpelledText(const std::string& text, const CodePage& codePage) {
  const QString shown = codePage.ToQString(text);
  if (!shown.contains(QChar::ReplacementCharacter)) return shown;
  QString out;
  for (size_t i = 0; i < text.size();) {
    const size_t length = std::max<size_t>(1, codePage.CharLength(text, i));
    const std::string piece = text.substr(i, length);
    const QString decoded = codePage.ToQString(piece);
    if (decoded.contains(QChar::ReplacementCharacter) && piece != "\xEF\xBF\xBD") {
      for (const unsigned char byte : piece) out += QStringLiteral("<%1>").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    } else {
      out += decoded;
    }
    i += length;
  }
  return out;
}

}  // namespace

void TTWReport::ConnectAnnouncements() {
  FListView1->setAccessibleName(QStringLiteral("検索結果"));
  // One announcement per change the user makes: select-all and a range
  // change the selection in many steps, which are told as one.
  FSelectionAnnouncement = new QTimer(this);
  FSelectionAnnouncement->setSingleShot(true);
  FSelectionAnnouncement->setInterval(0);
  connect(FSelectionAnnouncement, &QTimer::timeout, this, [this] { Announce(this, SelectionStatusText()); });
  connect(FListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!FRemovingRows) FSelectionAnnouncement->start();
  });
}

QString TResultModel::AccessibleText(const TResultRow& row, int column) const {
  const QString caption = QString::fromUtf8(Caption(column)) + u' ';
  switch (column) {
    case colName:
      return SpelledText(row.Name, FCodePage);
    case colFolder:
      return SpelledText(FResults.FolderPath(row), FCodePage);
    case colSize:
      if (row.IsDirectory) return caption + QStringLiteral("ディレクトリ");
      return caption + FCodePage.ToQString(FResults.Text(row, column)).trimmed() + QStringLiteral(" byte");
    case colModified:
    case colCreated:
    case colAccessed:
      return caption + FCodePage.ToQString(FResults.Text(row, column)).trimmed().remove(u'<').remove(u'>');
    case colAttributes: {
      // The letters' words are the attribute filter's captions.
      const std::pair<uint8_t, const char*> words[] = {
          {letterS, "システム"}, {letterH, "非表示"}, {letterR, "書込禁止"}, {letterA, "アーカイブ"}};
      QString text;
      for (const auto& [letter, word] : words)
        if (row.Letters & letter) text += u' ' + QString::fromUtf8(word);
      return text.isEmpty() ? QStringLiteral("属性なし") : QString::fromUtf8(Caption(column)) + text;
    }
    default:
      return FCodePage.ToQString(FResults.Text(row, column));
  }
}

QString TTWReport::SelectionSummary(const TRowRuns& runs) const {
  QString names;
  int listed = 0;
  for (const auto& [first, last] : runs) {
    for (int row = first; row <= last && listed < kNamesInSummary; ++row, ++listed) {
      if (listed > 0) names += QStringLiteral("、");
      names += FCodePage.ToQString(FModel->Row(row).Name);
    }
  }
  const int count = runs.Count();
  QString text = QString::number(count) + QStringLiteral("個: ") + names;
  if (count > listed) text += QStringLiteral(" ほか") + QString::number(count - listed) + QStringLiteral("個");
  return text;
}

}  // namespace trawler
