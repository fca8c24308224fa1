#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FileOps.h"
#include "platform/LargeBlocks.h"

namespace trawler {

// Columns of the result list, the numbering SortColumn uses.
enum TColumn : int {
  colName = 0,
  colType = 1,
  colSize = 2,
  colModified = 3,
  colCreated = 4,
  colAccessed = 5,
  colAttributes = 6,
  colFolder = 7,
};
inline constexpr int kColumnCount = 8;

// A timestamp as a row keeps it: local seconds since 1899-12-30 00:00, in 64
// bits so that every time a file system keeps (a FILETIME reaches the year
// 30828) is itself. The shown columns and sorting by them see its minute.
using TStamp = int64_t;
inline constexpr TStamp kUnknownStamp = INT64_MIN;
inline constexpr int64_t kStampSecondsPerDay = 86400;
// The local minute of a known stamp (minutes since 1899-12-30 00:00).
inline int64_t StampMinutes(TStamp stamp) { return stamp >= 0 ? stamp / 60 : (stamp + 1) / 60 - 1; }
// The local day of a known stamp (day 0 is 1899-12-30).
inline int64_t StampDay(TStamp stamp) {
  return stamp >= 0 ? stamp / kStampSecondsPerDay : (stamp + 1) / kStampSecondsPerDay - 1;
}

// The texts of an unknown time, in UTF-8: "<不明>" filled with spaces to the
// width of a stamp ("yyyy/MM/dd HH:mm") and of the access date.
inline constexpr const char* kUnknownStampText = "<不明>          ";
inline constexpr const char* kUnknownDateText = "<不明>    ";

// Attribute letters of a row, as a bit set.
enum : uint8_t { letterS = 1, letterH = 2, letterR = 4, letterA = 8 };

// One hit. Rows keep values, not texts: the eight column texts are made from
// them on demand (TResultList::Text), so a row costs a few dozen bytes beyond
// its name, and rows of one folder share its folder text.
struct TResultRow {
  std::string Name;
  int64_t Size = 0;  // 0 for a directory
  TStamp Modified = kUnknownStamp;
  TStamp Created = kUnknownStamp;
  TStamp Accessed = kUnknownStamp;
  uint32_t Folder = 0;  // index into TResultList's folder texts
  uint32_t Type = 0;    // index into TResultList's type texts
  int32_t ImageIndex = 0;
  // The offsets from UTC, in seconds east, of the three local times (0 for
  // an unknown one): the exports write the time with its offset.
  int32_t ModifiedOffset = 0;
  int32_t CreatedOffset = 0;
  int32_t AccessedOffset = 0;
  uint8_t Letters = 0;
  bool IsDirectory = false;
  // The file the walk found, when it read it: delete acts on that file only.
  TFileIdentity Identity;
};

// Rows in large blocks: a search of a large tree adds hundreds of thousands
// of them on the walk's thread, and every 4 KiB page of the growing array
// would cost a page fault.
using TResultRows = std::vector<TResultRow, TLargeBlockAllocator<TResultRow>>;

// The rows of one search with their shared texts and totals.
class TResultList {
 public:
  TResultRows Rows;
  int64_t FileCount = 0;
  int64_t TotalBytes = 0;

  // The index of a folder text (the walked directory without its trailing
  // "/", empty for the root) or of a type text; a text seen before in this
  // list gets its earlier index.
  uint32_t AddFolder(const std::string& folderText);
  uint32_t AddType(const std::string& typeText);
  const std::string& FolderText(const TResultRow& row) const { return FFolders[row.Folder]; }
  // The folder as a path and as the folder column shows it: the folder
  // text, and "/" for the root, whose text is empty.
  const std::string& FolderPath(const TResultRow& row) const;
  const std::string& TypeText(const TResultRow& row) const { return FTypes[row.Type]; }
  size_t FolderCount() const { return FFolders.size(); }
  size_t TypeCount() const { return FTypes.size(); }
  const std::string& FolderTextAt(uint32_t folder) const { return FFolders[folder]; }
  const std::string& TypeTextAt(uint32_t type) const { return FTypes[type]; }

  // Column texts: 0 the caption, k = 1..7 sub-item k - 1. Widths count
  // display columns: the size text fills 13, the stamps 16, the access date
  // placeholder 10, the attribute letters 4.
  std::string Text(const TResultRow& row, int column) const;
  // The same text appended to `out`: for building many lines without a
  // string per cell.
  void AppendText(std::string& out, const TResultRow& row, int column) const;
  // Folder text, "/" and caption.
  std::string FullPath(const TResultRow& row) const;

  // The code page of the names and of the fixed texts ("<DIR>", "<不明>");
  // UTF-8 unless set.
  void SetCodePage(const CodePage& codePage);
  const CodePage& GetCodePage() const { return FCodePage; }
  // The placeholders of an unknown stamp and of an unknown access date, in
  // the list's code page.
  const std::string& UnknownStampText() const { return FUnknownStamp; }
  const std::string& UnknownDateText() const { return FUnknownDate; }

  // Adds a row at the end. Rows past a few megabytes grow eightfold at a
  // time (up to 512 MiB): their blocks are mapped (TResultRows), so room not
  // yet filled costs address space only, and each growth copies every row so
  // far.
  void AddRow(TResultRow&& row) {
    if (Rows.size() == Rows.capacity()) GrowRows();
    Rows.push_back(std::move(row));
  }

  // Empties rows, texts and totals; the code page stays.
  void Clear();

 private:
  void GrowRows();

  CodePage FCodePage;
  std::string FUnknownStamp = kUnknownStampText;
  std::string FUnknownDate = kUnknownDateText;
  std::vector<std::string> FFolders;
  std::vector<std::string> FTypes;
  // Texts seen before, so that a folder the walk comes back to (after its
  // subfolders) and every type keep one text each.
  std::unordered_map<std::string, uint32_t> FFolderIndex;
  std::unordered_map<std::string, uint32_t> FTypeIndex;
};

// Local calendar fields of a stamp, to the second (day 0 is 1899-12-30); the
// stamp must not be kUnknownStamp.
TLocalTime StampToLocalTime(TStamp stamp);
// The texts of a stamp: "yyyy/MM/dd HH:mm", and the date alone in a Qt-style
// date picture. The stamp must not be kUnknownStamp.
std::string StampDisplayText(TStamp stamp);
std::string StampDateText(TStamp stamp, const std::string& picture);
// The size column's text of a file: digit groups, spaces in front up to 13
// display columns.
std::string SizeText(int64_t size, const CodePage& codePage = CodePage());
// The attribute column's text: S, H, R, A as set, spaces in front up to 4.
std::string LettersText(uint8_t letters);

}  // namespace trawler
