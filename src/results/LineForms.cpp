#include "results/LineForms.h"

namespace trawler {

namespace {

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

// The details form of AppendLine.
void AppendDetailLine(std::string& out, const TResultList& list, const TResultRow& row, const CodePage& codePage) {
  // Widths count from the start of this line, not of `out`.
  size_t columns = 0;
  AppendField(out, columns, row.Name, codePage);
  FillTo(out, columns, 25);
  AppendField(out, columns, "  ", codePage);
  AppendField(out, columns, list.TypeText(row), codePage);
  FillTo(out, columns, 60);

  out.append("  ");
  const size_t sizeStart = out.size();
  list.AppendText(out, row, colSize);
  const size_t sizeColumns = codePage.DisplayWidth(std::string_view(out).substr(sizeStart));
  if (sizeColumns < 13) out.insert(sizeStart, 13 - sizeColumns, ' ');

  // Past the fills the width no longer matters.
  for (int column : {colModified, colCreated, colAccessed, colAttributes, colFolder}) {
    out.append("  ");
    list.AppendText(out, row, column);
  }
}

}  // namespace

void AppendLine(std::string& out, const TResultList& list, const TResultRow& row, TLineForm form,
                const CodePage& codePage) {
  switch (form) {
    case TLineForm::Names:
      out += row.Name;
      return;
    case TLineForm::FullPaths:
      out.append(list.FolderText(row)).append(1, '/').append(row.Name);
      return;
    case TLineForm::Details:
      AppendDetailLine(out, list, row, codePage);
      return;
  }
}

std::string ListText(const TResultList& list, TLineForm form, TLineEnd end, const CodePage& codePage) {
  std::string text;
  const char* lineEnd = end == TLineEnd::CrLf ? "\r\n" : "\n";
  for (const TResultRow& row : list.Rows) {
    AppendLine(text, list, row, form, codePage);
    text.append(lineEnd);
  }
  return text;
}

}  // namespace trawler
