/*
 * Turns result rows into CSV or tab-separated text by appending to one growing string. A table is
 * a header record followed by row records. Each list column is fetched in the list's code page,
 * trimmed where its blanks are only alignment, converted to UTF-8 and quoted last. The byte size
 * and the ISO times come from the row's own numbers, not from the displayed text. Captions and
 * fields are matched by position alone, so their orders must change together.
 */
#include "results/TableExport.h"

#include <QString>
#include <utility>

namespace trawler {

namespace {

const char kBom[] = "\xEF\xBB\xBF";

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// The column text as shown: the alignment fill of the size, stamp and
// attribute texts, and the blanks a type name may end with, are not part of
// the value.
std::string_view Shown(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

void AppendField(std::string& out, std::string_view field, char separator) {
  // The search set starts with the separator in use, so a comma is quoted in CSV but stays bare in
  // tab-separated text. For example, a"b is written as "a""b".
  if (field.find_first_of(std::string_view(separator == ',' ? ",\"\r\n" : "\t\"\r\n")) == std::string_view::npos) {
    out.append(field);
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

char Separator(TTableForm form) { return form == TTableForm::Csv ? ',' : '\t'; }

}  // namespace

std::string ToUtf8(std::string_view text, const CodePage& codePage) {
  if (codePage.GetKind() == CodePage::Kind::Utf8) return std::string(text);
  const QString decoded = codePage.ToQString(text);
  // Encoding the decoded text again shows whether decoding lost anything. If the bytes differ, the
  // original bytes are returned instead of replacement characters.
  if (codePage.FromQString(decoded) != text) return std::string(text);
  return decoded.toStdString();
}

const char* TableCaption(int column) {
  static const char* const captions[kTableColumnCount] = {
      "ファイル名", "種類",   "サイズ",         "更新日時",           "作成日時",           "アクセス日",
      "属性",       "格納先", "サイズ(バイト)", "更新日時(ISO 8601)", "作成日時(ISO 8601)", "アクセス日時(ISO 8601)",
  };
  return column >= 0 && column < kTableColumnCount ? captions[column] : "";
}

void AppendStampIsoText(std::string& out, TStamp stamp, int32_t utcOffset) {
  // Appending nothing leaves the field empty between its separators, so the later columns keep
  // their places.
  if (stamp == kUnknownStamp) return;
  const TLocalTime t = StampToLocalTime(stamp);
  // Years past 9999 take the expanded form's sign.
  if (t.Year > 9999) {
    out += '+';
    out += std::to_string(t.Year);
  } else {
    // AppendTwoDigits writes only the last two digits of its value, so the year goes out in
    // halves: 2024 as 20 and 24.
    AppendTwoDigits(out, t.Year / 100);
    AppendTwoDigits(out, t.Year % 100);
  }
  out += '-';
  AppendTwoDigits(out, t.Month);
  out += '-';
  AppendTwoDigits(out, t.Day);
  out += 'T';
  AppendTwoDigits(out, t.Hour);
  out += ':';
  AppendTwoDigits(out, t.Minute);
  out += ':';
  AppendTwoDigits(out, t.Second);
  // Division truncates toward zero, so an offset of less than a minute either way becomes "Z". An
  // offset of -12600 seconds gives -210 minutes, written as "-03:30".
  const int32_t minutes = utcOffset / 60;
  if (minutes == 0) {
    out += 'Z';
    return;
  }
  out += minutes < 0 ? '-' : '+';
  const int32_t magnitude = minutes < 0 ? -minutes : minutes;
  AppendTwoDigits(out, magnitude / 60);
  out += ':';
  AppendTwoDigits(out, magnitude % 60);
}

std::string StampIsoText(TStamp stamp, int32_t utcOffset) {
  std::string text;
  text.reserve(25);
  AppendStampIsoText(text, stamp, utcOffset);
  return text;
}

std::string TableHeader(TTableForm form) {
  std::string out = form == TTableForm::Csv ? kBom : "";
  for (int column = 0; column < kTableColumnCount; ++column) {
    if (column > 0) out += Separator(form);
    AppendField(out, TableCaption(column), Separator(form));
  }
  out += "\r\n";
  return out;
}

void AppendTableRecord(std::string& out, const TResultList& list, const TResultRow& row, TTableForm form) {
  const char separator = Separator(form);
  const CodePage& codePage = list.GetCodePage();
  std::string text;
  for (int column = 0; column < kColumnCount; ++column) {
    if (column > 0) out += separator;
    // AppendText adds to the string, so the previous column's text has to go first.
    text.clear();
    list.AppendText(text, row, column);
    // Names and folders are kept whole: their spaces are theirs.
    const std::string_view value = column == colName || column == colFolder ? std::string_view(text) : Shown(text);
    // The view passed here points into ToUtf8's temporary string, which lives until this call
    // ends.
    AppendField(out, ToUtf8(value, codePage), separator);
  }
  out += separator;
  // Digits, signs, colons, "T" and "Z" never need quoting, so these last four fields bypass
  // AppendField.
  out += std::to_string(row.Size);
  const std::pair<TStamp, int32_t> stamps[] = {
      {row.Modified, row.ModifiedOffset}, {row.Created, row.CreatedOffset}, {row.Accessed, row.AccessedOffset}};
  for (const auto& [stamp, offset] : stamps) {
    out += separator;
    AppendStampIsoText(out, stamp, offset);
  }
  out += "\r\n";
}

std::string TableText(const TResultList& list, TTableForm form) {
  std::string out = TableHeader(form);
  for (const TResultRow& row : list.Rows) AppendTableRecord(out, list, row, form);
  return out;
}

std::string TableText(const TResultList& list, const std::vector<uint32_t>& order, TTableForm form) {
  std::string out = TableHeader(form);
  // Indices are not checked: each must be below list.Rows.size(). A subset of the rows is allowed.
  for (uint32_t index : order) AppendTableRecord(out, list, list.Rows[index], form);
  return out;
}

}  // namespace trawler
