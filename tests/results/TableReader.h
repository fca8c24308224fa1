#pragma once

// Reads back the tables of TableExport, for the tests that compare them with
// the rows they came from.

#include <string>
#include <vector>

#include "results/TableExport.h"

namespace trawler::test {

// Records of a table text, each a list of fields; the BOM of a CSV text is
// skipped. Empty with `ok` false when a record does not end in CR LF or a
// quoted field is not closed.
inline std::vector<std::vector<std::string>> ReadTable(const std::string& text, TTableForm form, bool& ok) {
  const char separator = form == TTableForm::Csv ? ',' : '\t';
  std::vector<std::vector<std::string>> records;
  size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  ok = true;
  while (pos < text.size()) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    bool ended = false;
    while (pos < text.size() && !ended) {
      const char c = text[pos];
      if (quoted) {
        if (c == '"' && pos + 1 < text.size() && text[pos + 1] == '"') {
          fields.back() += '"';
          pos += 2;
        } else if (c == '"') {
          quoted = false;
          ++pos;
        } else {
          fields.back() += c;
          ++pos;
        }
      } else if (c == '"' && fields.back().empty()) {
        quoted = true;
        ++pos;
      } else if (c == separator) {
        fields.emplace_back();
        ++pos;
      } else if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
        pos += 2;
        ended = true;
      } else {
        fields.back() += c;
        ++pos;
      }
    }
    if (!ended) {
      ok = false;
      return {};
    }
    records.push_back(std::move(fields));
  }
  return records;
}

}  // namespace trawler::test
