/*
 * Makes the text of a result column from a row's raw fields, and keeps the folder and type texts
 * that rows refer to by index. Time stamps are broken into calendar fields first, then formatted.
 * SetCodePage prepares the texts shown for unknown times; Clear empties rows, totals and text
 * tables together.
 */
#include "search/ResultRow.h"

#include <QString>

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

namespace trawler {

namespace {

constexpr int64_t kMinutesPerDay = 1440;

// Local calendar fields of a stamp; day 0 is 1899-12-30.
TLocalTime StampToLocalTime(TStamp stamp) {
  int64_t minutes = stamp;
  int64_t days = minutes / kMinutesPerDay;
  int64_t minuteOfDay = minutes % kMinutesPerDay;
  // Division truncates toward zero, so a stamp before day 0 leaves a negative remainder: -1 gives
  // day 0, minute -1, which becomes day -1, minute 1439 (23:59).
  if (minuteOfDay < 0) {
    minuteOfDay += kMinutesPerDay;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  const int64_t z = days - 25569 + 719468;
  // Years run from 1 March in 400-year eras of 146097 days, so the leap day ends a year. Stamp 0
  // gives z 693899, era 4, doe 109511, yoe 299, doy 304, mp 9: 30 December 1899.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  TLocalTime t;
  // January and February close the March-based year, so they take the next calendar year.
  t.Year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  t.Month = static_cast<int>(month);
  t.Day = static_cast<int>(day);
  t.Hour = static_cast<int>(minuteOfDay / 60);
  t.Minute = static_cast<int>(minuteOfDay % 60);
  return t;
}

void PadFront(std::string& text, size_t width, size_t columns) {
  if (columns < width) text.insert(0, width - columns, ' ');
}

}  // namespace

std::string StampDisplayText(TStamp stamp) {
  const TLocalTime t = StampToLocalTime(stamp);
  return FormatDateYMD(t) + ' ' + FormatTimeHM(t);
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
  if (letters & letterS) text += 'S';
  if (letters & letterH) text += 'H';
  if (letters & letterR) text += 'R';
  if (letters & letterA) text += 'A';
  PadFront(text, 4, text.size());
  return text;
}

uint32_t TResultList::AddFolder(const std::string& folderText) {
  // The size is the next free index, used only when the text is new; a repeated text returns its
  // first index.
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
  switch (column) {
    case colName:
      return row.Name;
    case colType:
      return TypeText(row);
    case colSize:
      return row.IsDirectory ? std::string("<DIR>") : SizeText(row.Size, FCodePage);
    case colModified:
    case colCreated: {
      const TStamp stamp = column == colModified ? row.Modified : row.Created;
      return stamp == kUnknownStamp ? FUnknownStamp : StampDisplayText(stamp);
    }
    case colAccessed:
      return row.Accessed == kUnknownStamp ? FUnknownDate
                                           : StampDateText(row.Accessed, FormatSettings().ShortDateFormat);
    case colAttributes:
      return LettersText(row.Letters);
    case colFolder:
      return FolderText(row);
    default:
      return std::string();
  }
}

std::string TResultList::FullPath(const TResultRow& row) const {
  const std::string& folder = FolderText(row);
  std::string path;
  path.reserve(folder.size() + 1 + row.Name.size());
  // The root's folder text is empty, so a name in it comes out as "/name".
  path.append(folder).append(1, '/').append(row.Name);
  return path;
}

void TResultList::SetCodePage(const CodePage& codePage) {
  FCodePage = codePage;
  // The trailing spaces bring the two texts to 16 and 10 columns, each kanji taking two.
  FUnknownStamp = codePage.FromQString(QString::fromUtf8("<不明>          "));
  FUnknownDate = codePage.FromQString(QString::fromUtf8("<不明>    "));
}

void TResultList::Clear() {
  Rows.clear();
  FileCount = 0;
  TotalBytes = 0;
  // The maps must be emptied with the vectors, or a text met before would return an index past the
  // end.
  FFolders.clear();
  FTypes.clear();
  FFolderIndex.clear();
  FTypeIndex.clear();
}

}  // namespace trawler
