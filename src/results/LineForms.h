#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "results/ResultRow.h"

namespace trawler {

// The three text forms of the result list (clipboard and command line).
enum class TLineForm { Names, FullPaths, Details };
enum class TLineEnd { CrLf, Lf };

// The caption.
std::string NameLine(const TResultList& list, const TResultRow& row);
// Folder, "/" and caption.
std::string FullPathLine(const TResultList& list, const TResultRow& row);
// Caption filled to 25 display columns, two spaces, type with the line filled
// to 60, two spaces, the size text widened to 13, then two spaces before each
// of modified, created, accessed, attributes and folder. Nothing is cut: a
// longer text shifts what follows.
std::string DetailLine(const TResultList& list, const TResultRow& row, const CodePage& codePage = CodePage());

std::string LineText(const TResultList& list, const TResultRow& row, TLineForm form,
                     const CodePage& codePage = CodePage());
// The same lines appended to `out`, for building many of them.
void AppendDetailLine(std::string& out, const TResultList& list, const TResultRow& row,
                      const CodePage& codePage = CodePage());
void AppendLine(std::string& out, const TResultList& list, const TResultRow& row, TLineForm form,
                const CodePage& codePage = CodePage());

// Every row in list order, each line followed by the line end, the last
// one included; no rows give "".
std::string ListText(const TResultList& list, TLineForm form, TLineEnd end,
                     const CodePage& codePage = CodePage());

}  // namespace trawler
