#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "results/ResultRow.h"

namespace trawler {

// The result list as a table for other programs: CSV for spreadsheets, or
// tab-separated text. Both are UTF-8 (CSV with a byte-order mark, which
// spreadsheets need to read it as UTF-8) with CR LF after every record, a
// header record first. The columns are the eight of the list, as shown
// (without the spaces that align them), then the size in bytes and the
// modified, created and accessed times in ISO 8601 to the second
// ("2024-05-01T09:30:15+09:00", empty when unknown). A field holding the separator, a double quote, CR or LF
// is quoted with its quotes doubled. A text of the code page is converted to
// UTF-8; a name the code page cannot read keeps its bytes as they are.
enum class TTableForm { Csv, Tsv };

inline constexpr int kTableColumnCount = kColumnCount + 4;

// The caption of a table column (UTF-8).
const char* TableCaption(int column);
// The header record, its line end included (and the BOM for CSV).
std::string TableHeader(TTableForm form);
// One row's record, its line end included.
void AppendTableRecord(std::string& out, const TResultList& list, const TResultRow& row, TTableForm form);
// Header and every row in list order (or in `order`, indices into list.Rows).
std::string TableText(const TResultList& list, TTableForm form);
std::string TableText(const TResultList& list, const std::vector<uint32_t>& order, TTableForm form);

// A text of the list's code page as UTF-8; bytes that the code page cannot
// read stay as they are.
std::string ToUtf8(std::string_view text, const CodePage& codePage);

// A stamp in ISO 8601 to the second with its offset from UTC (seconds east;
// "Z" for none, and a part minute of an old local mean time is dropped from
// the offset): "2021-05-06T16:08:09+09:00"; "" for kUnknownStamp. The one form
// of a time for other programs: the tables here and trawler-find's outputs.
std::string StampIsoText(TStamp stamp, int32_t utcOffset);
void AppendStampIsoText(std::string& out, TStamp stamp, int32_t utcOffset);

}  // namespace trawler
