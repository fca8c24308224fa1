#include "results/TableExport.h"

#include <QString>
#include <climits>
#include <unordered_map>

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

// A text of the list's code page as UTF-8; bytes that the code page cannot
// read stay as they are.
std::string ToUtf8(std::string_view text, const CodePage& codePage) {
  if (codePage.GetKind() == CodePage::Kind::Utf8) return std::string(text);
  const QString decoded = codePage.ToQString(text);
  if (codePage.FromQString(decoded) != text) return std::string(text);
  return decoded.toStdString();
}

void AppendField(std::string& out, std::string_view field, char separator) {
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

// The offset from UTC of a stamp's local time. Asking the time zone costs a
// conversion, and a large list has three stamps a row: the offset of a day
// whose first and last minute agree holds for the whole day (a change of
// summer time falls between them), and is kept.
int OffsetOf(TStamp stamp, const TLocalTime& t) {
  constexpr int64_t kMinutesPerDay = 1440;
  thread_local std::unordered_map<int64_t, int> dayOffsets;
  constexpr int kMixed = INT32_MIN;
  const int64_t day =
      (static_cast<int64_t>(stamp) - ((stamp % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay) / kMinutesPerDay;
  auto found = dayOffsets.find(day);
  if (found == dayOffsets.end()) {
    if (dayOffsets.size() > 100000) dayOffsets.clear();
    TLocalTime first = t;
    first.Hour = first.Minute = first.Second = 0;
    TLocalTime last = t;
    last.Hour = 23;
    last.Minute = 59;
    last.Second = 0;
    const int a = LocalUtcOffsetMinutes(first);
    const int b = LocalUtcOffsetMinutes(last);
    found = dayOffsets.emplace(day, a == b ? a : kMixed).first;
  }
  return found->second != kMixed ? found->second : LocalUtcOffsetMinutes(t);
}

}  // namespace

const char* TableCaption(int column) {
  static const char* const captions[kTableColumnCount] = {
      "ファイル名", "種類",   "サイズ",         "更新日時",           "作成日時",           "アクセス日",
      "属性",       "格納先", "サイズ(バイト)", "更新日時(ISO 8601)", "作成日時(ISO 8601)", "アクセス日時(ISO 8601)",
  };
  return column >= 0 && column < kTableColumnCount ? captions[column] : "";
}

std::string StampIsoText(TStamp stamp) {
  if (stamp == kUnknownStamp) return std::string();
  const TLocalTime t = StampToLocalTime(stamp);
  std::string text;
  text.reserve(22);
  const int year = t.Year < 0 ? 0 : t.Year;
  AppendTwoDigits(text, year / 100);
  AppendTwoDigits(text, year % 100);
  text += '-';
  AppendTwoDigits(text, t.Month);
  text += '-';
  AppendTwoDigits(text, t.Day);
  text += 'T';
  AppendTwoDigits(text, t.Hour);
  text += ':';
  AppendTwoDigits(text, t.Minute);
  int offset = OffsetOf(stamp, t);
  if (offset == 0) {
    text += 'Z';
    return text;
  }
  text += offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  AppendTwoDigits(text, offset / 60);
  text += ':';
  AppendTwoDigits(text, offset % 60);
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
    text.clear();
    list.AppendText(text, row, column);
    // Names and folders are kept whole: their spaces are theirs.
    const std::string_view value = column == colName || column == colFolder ? std::string_view(text) : Shown(text);
    AppendField(out, ToUtf8(value, codePage), separator);
  }
  out += separator;
  out += std::to_string(row.Size);
  for (TStamp stamp : {row.Modified, row.Created, row.Accessed}) {
    out += separator;
    out += StampIsoText(stamp);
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
  for (uint32_t index : order) AppendTableRecord(out, list, list.Rows[index], form);
  return out;
}

}  // namespace trawler
