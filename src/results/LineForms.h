#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "results/ResultRow.h"

namespace trawler {

// The three text forms of the result list (clipboard and command line).
enum class TLineForm { Names, FullPaths, Details };
enum class TLineEnd { CrLf, Lf };

// The line of a row in a form, appended to `out`. Names: the caption.
// Full paths: folder, "/" and caption. Details: the caption filled to 25
// display columns, two spaces, type with the line filled to 60, two spaces,
// the size text widened to 13, then two spaces before each of modified,
// created, accessed, attributes and folder; nothing is cut: a longer text
// shifts what follows.
void AppendLine(std::string& out, const TResultList& list, const TResultRow& row, TLineForm form,
                const CodePage& codePage = CodePage());

// Every row in list order, each line followed by the line end, the last
// one included; no rows give "".
std::string ListText(const TResultList& list, TLineForm form, TLineEnd end, const CodePage& codePage = CodePage());

// The lines of the rows at `order`, in that order, each followed by `end`,
// handed to `sink` in pieces of many whole lines; a false from `sink` ends it.
// With threads > 1 the pieces of a long list are made on that many threads at
// once (the list must not change meanwhile); the pieces and their order are
// the same either way.
void FormatLines(const TResultList& list, const std::vector<uint32_t>& order, TLineForm form, char end,
                 const CodePage& codePage, unsigned threads, const std::function<bool(std::string_view)>& sink);
// The same for any text of a row: `appendRow` appends the whole text of one
// row (its line end included) and may be called on several threads at once.
void FormatRows(const TResultList& list, const std::vector<uint32_t>& order,
                const std::function<void(std::string&, const TResultRow&)>& appendRow, unsigned threads,
                const std::function<bool(std::string_view)>& sink);

}  // namespace trawler
