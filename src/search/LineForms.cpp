/*
 * Turns search results into text, one line per row in one of three forms. ListText picks the line
 * ending once and calls LineText for each row, which hands it to the builder of that form. The
 * detail builder counts display columns apart from bytes, so multi-byte names still line up.
 */
#include "search/LineForms.h"

namespace trawler {

namespace {

// A line already at or past width is left uncut, so a long name pushes the later fields right.
void FillTo(std::string& line, size_t& columns, size_t width) {
  if (columns < width) {
    line.append(width - columns, ' ');
    columns = width;
  }
}

void AppendField(std::string& line, size_t& columns, const std::string& text, const CodePage& codePage) {
  line.append(text);
  columns += codePage.DisplayWidth(text);
}

}  // namespace

std::string NameLine(const TResultList&, const TResultRow& row) { return row.Name; }

std::string FullPathLine(const TResultList& list, const TResultRow& row) { return list.FullPath(row); }

std::string DetailLine(const TResultList& list, const TResultRow& row, const CodePage& codePage) {
  std::string line;
  line.reserve(160);
  size_t columns = 0;
  AppendField(line, columns, row.Name, codePage);
  // A name 10 columns wide gets 15 spaces here.
  FillTo(line, columns, 25);
  AppendField(line, columns, "  ", codePage);
  AppendField(line, columns, list.Text(row, colType), codePage);
  FillTo(line, columns, 60);

  std::string size = list.Text(row, colSize);
  const size_t sizeColumns = codePage.DisplayWidth(size);
  // Right-aligns the size: one 5 columns wide gets 8 spaces in front. The test also keeps the
  // unsigned subtraction from wrapping for wider sizes.
  if (sizeColumns < 13) size.insert(0, 13 - sizeColumns, ' ');
  AppendField(line, columns, "  ", codePage);
  AppendField(line, columns, size, codePage);

  // Past the fills the width no longer matters.
  for (int column : {colModified, colCreated, colAccessed, colAttributes, colFolder})
    line.append("  ").append(list.Text(row, column));
  return line;
}

std::string LineText(const TResultList& list, const TResultRow& row, TLineForm form, const CodePage& codePage) {
  switch (form) {
    case TLineForm::Names:
      return NameLine(list, row);
    case TLineForm::FullPaths:
      return FullPathLine(list, row);
    case TLineForm::Details:
      return DetailLine(list, row, codePage);
  }
  return std::string();
}

std::string ListText(const TResultList& list, TLineForm form, TLineEnd end, const CodePage& codePage) {
  std::string text;
  const char* lineEnd = end == TLineEnd::CrLf ? "\r\n" : "\n";
  for (const TResultRow& row : list.Rows) text.append(LineText(list, row, form, codePage)).append(lineEnd);
  return text;
}

// Rows come out in the sequence of order, repeats included; each index must be a valid position in
// list.Rows.
std::string ListText(const TResultList& list, const std::vector<uint32_t>& order, TLineForm form, TLineEnd end,
                     const CodePage& codePage) {
  std::string text;
  const char* lineEnd = end == TLineEnd::CrLf ? "\r\n" : "\n";
  for (uint32_t index : order) text.append(LineText(list, list.Rows[index], form, codePage)).append(lineEnd);
  return text;
}

}  // namespace trawler
