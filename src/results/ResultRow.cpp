#include "results/ResultRow.h"

#include <QString>
#include <cstring>
#include <new>

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

namespace trawler {

TLocalTime StampToLocalTime(TStamp stamp) {
  return LocalSecondsToLocalTime(stamp - kUnixEpochDayNumber * kStampSecondsPerDay);
}

namespace {

// The texts of days, kept per thread and direct-mapped by day number: the
// files of a tree share a few thousand days at most, and a row shows two or
// three of them, so the calendar and the picture are worked out about once
// per day rather than once per stamp. All zero at first and trivially
// destructible, so that it costs a thread nothing until used and reaching it
// costs no guard.
struct TDayTexts {
  static constexpr size_t kSlots = 2048;
  struct TSlot {
    int64_t Day;
    bool Filled;
    uint8_t Length;
    char Text[22];
  };
  TSlot Slots[kSlots];

  // The text of `day`, made by `make` when this slot holds another day; a
  // text too long for a slot is made again every time.
  template <typename TMake>
  void Append(std::string& out, int64_t day, TMake&& make) {
    TSlot& slot = Slots[static_cast<uint64_t>(day) % kSlots];
    if (!slot.Filled || slot.Day != day) {
      const std::string text = make();
      if (text.size() > sizeof slot.Text) {
        out.append(text);
        return;
      }
      slot.Day = day;
      slot.Filled = true;
      slot.Length = static_cast<uint8_t>(text.size());
      std::memcpy(slot.Text, text.data(), text.size());
    }
    out.append(slot.Text, slot.Length);
  }
  void Clear() {
    for (TSlot& slot : Slots) slot.Filled = false;
  }
};

// "yyyy/MM/dd HH:mm"
void AppendStamp(std::string& out, TStamp stamp) {
  const int64_t day = StampDay(stamp);
  int year, month, date;
  DecodeDayNumber(day, year, month, date);
  const int64_t second = stamp - day * kStampSecondsPerDay;
  AppendDateTimeText(out, year, month, date, static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60));
}

// The date alone in the user's short date picture.
void AppendAccessDate(std::string& out, TStamp stamp) {
  thread_local TDayTexts dates;
  thread_local std::string picture;
  const std::string& current = FormatSettings().ShortDateFormat;
  if (current != picture) {
    dates.Clear();
    picture = current;
  }
  dates.Append(out, StampDay(stamp), [stamp] { return StampDateText(stamp, picture); });
}

void AppendLetters(std::string& out, uint8_t letters) {
  char text[4] = {' ', ' ', ' ', ' '};
  // Right-aligned: the letters set, in the order S, H, R, A, end the field.
  int at = 4;
  if (letters & letterA) text[--at] = 'A';
  if (letters & letterR) text[--at] = 'R';
  if (letters & letterH) text[--at] = 'H';
  if (letters & letterS) text[--at] = 'S';
  out.append(text, sizeof text);
}

// The size text, spaces in front up to 13 display columns.
void AppendSize(std::string& out, int64_t size, const CodePage& codePage) {
  const size_t start = out.size();
  AppendGrouped(out, size);
  const size_t columns = codePage.DisplayWidth(std::string_view(out).substr(start));
  if (columns < 13) out.insert(start, 13 - columns, ' ');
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
  std::string text;
  AppendSize(text, size, codePage);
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
        AppendSize(out, row.Size, FCodePage);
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
      AppendAccessDate(out, row.Accessed);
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

void TResultList::GrowRows() {
  // Room not yet filled is address space only, but a system that counts it
  // against its commit limit may refuse a large block: past 512 MiB, or when
  // the larger block is refused, the rows double as a vector's would.
  constexpr size_t kEagerBytes = size_t{512} << 20;
  const size_t capacity = Rows.capacity();
  const size_t bytes = capacity * sizeof(TResultRow);
  if (bytes >= kLargeBlockBytes && bytes <= kEagerBytes / 8) {
    try {
      Rows.reserve(capacity * 8);
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  Rows.reserve(capacity == 0 ? 64 : capacity * 2);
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
