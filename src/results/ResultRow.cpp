#include "results/ResultRow.h"

#include <QString>

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

namespace trawler {

TLocalTime StampToLocalTime(TStamp stamp) {
  return LocalSecondsToLocalTime(stamp - kUnixEpochDayNumber * kStampSecondsPerDay);
}

namespace {

void PadFront(std::string& text, size_t width, size_t columns) {
  if (columns < width) text.insert(0, width - columns, ' ');
}

// "yyyy/MM/dd HH:mm"
void AppendStamp(std::string& out, TStamp stamp) {
  const TLocalTime t = StampToLocalTime(stamp);
  AppendDateYMD(out, t);
  out += ' ';
  AppendTimeHM(out, t);
}

void AppendLetters(std::string& out, uint8_t letters) {
  const size_t start = out.size();
  if (letters & letterS) out += 'S';
  if (letters & letterH) out += 'H';
  if (letters & letterR) out += 'R';
  if (letters & letterA) out += 'A';
  const size_t count = out.size() - start;
  if (count < 4) out.insert(start, 4 - count, ' ');
}

}  // namespace

std::string StampDisplayText(TStamp stamp) {
  std::string text;
  text.reserve(16);
  AppendStamp(text, stamp);
  return text;
}

std::string StampDateText(TStamp stamp, const std::string& picture) {
  return FormatDatePicture(StampToLocalTime(stamp), picture);
}

std::string SizeText(int64_t size, const CodePage& codePage) {
  std::string text = FormatGrouped(size);
  PadFront(text, 13, codePage.DisplayWidth(text));
  return text;
}

std::string LettersText(uint8_t letters) {
  std::string text;
  AppendLetters(text, letters);
  return text;
}

uint32_t TResultList::AddFolder(const std::string& folderText) {
  auto [it, added] = FFolderIndex.try_emplace(folderText, static_cast<uint32_t>(FFolders.size()));
  if (added) FFolders.push_back(folderText);
  return it->second;
}

uint32_t TResultList::AddType(const std::string& typeText) {
  auto [it, added] = FTypeIndex.try_emplace(typeText, static_cast<uint32_t>(FTypes.size()));
  if (added) FTypes.push_back(typeText);
  return it->second;
}

std::string TResultList::Text(const TResultRow& row, int column) const {
  std::string text;
  AppendText(text, row, column);
  return text;
}

void TResultList::AppendText(std::string& out, const TResultRow& row, int column) const {
  switch (column) {
    case colName:
      out += row.Name;
      return;
    case colType:
      out += TypeText(row);
      return;
    case colSize:
      if (row.IsDirectory)
        out += "<DIR>";
      else
        out += SizeText(row.Size, FCodePage);
      return;
    case colModified:
    case colCreated: {
      const TStamp stamp = column == colModified ? row.Modified : row.Created;
      if (stamp == kUnknownStamp)
        out += FUnknownStamp;
      else
        AppendStamp(out, stamp);
      return;
    }
    case colAccessed: {
      if (row.Accessed == kUnknownStamp) {
        out += FUnknownDate;
        return;
      }
      // The text of the last day formatted on this thread: rows of one search
      // mostly share a handful of access days, and the short date picture is
      // costly to apply. Per thread, so lines can be made on several at once.
      struct TLastDay {
        int64_t Day = kUnknownStamp;
        std::string Picture;
        std::string Text;
      };
      thread_local TLastDay last;
      const int64_t day = StampDay(row.Accessed);
      const std::string& picture = FormatSettings().ShortDateFormat;
      if (day != last.Day || picture != last.Picture) {
        last.Text = StampDateText(row.Accessed, picture);
        last.Day = day;
        last.Picture = picture;
      }
      out += last.Text;
      return;
    }
    case colAttributes:
      AppendLetters(out, row.Letters);
      return;
    case colFolder:
      out += FolderPath(row);
      return;
    default:
      return;
  }
}

const std::string& TResultList::FolderPath(const TResultRow& row) const {
  static const std::string root("/");
  const std::string& folder = FolderText(row);
  return folder.empty() ? root : folder;
}

std::string TResultList::FullPath(const TResultRow& row) const {
  const std::string& folder = FolderText(row);
  std::string path;
  path.reserve(folder.size() + 1 + row.Name.size());
  path.append(folder).append(1, '/').append(row.Name);
  return path;
}

void TResultList::SetCodePage(const CodePage& codePage) {
  FCodePage = codePage;
  FUnknownStamp = codePage.FromQString(QString::fromUtf8(kUnknownStampText));
  FUnknownDate = codePage.FromQString(QString::fromUtf8(kUnknownDateText));
}

void TResultList::Clear() {
  Rows.clear();
  FileCount = 0;
  TotalBytes = 0;
  FFolders.clear();
  FTypes.clear();
  FFolderIndex.clear();
  FTypeIndex.clear();
}

}  // namespace trawler
