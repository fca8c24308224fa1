#include "search/Sort.h"

#include <QCollatorSortKey>
#include <QString>
#include <algorithm>
#include <numeric>

#include "platform/FormatSettings.h"

namespace trawler {

namespace {

const char* const kDirText = "<DIR>";
// The largest size whose text still has the common 13-column width.
constexpr int64_t kWidestFixedSize = 9'999'999'999;
// Any known stamp: every known text starts with its year's digits.
constexpr TStamp kSampleStamp = 36526 * 1440;  // 2000-01-01 00:00

// Where "<DIR>" falls among the size texts: the smallest size whose text
// sorts after it. Size texts are in value order up to kWidestFixedSize, so
// "sorts after <DIR>" holds for every size from the boundary up. Under the
// usual collations a space sorts before "<" and "<" before the digits, which
// puts directories after every file below 1,000,000,000 bytes (whose texts
// start with a space) and before the larger ones.
int64_t DirectorySizeBoundary(const QCollator& collator, const CodePage& codePage) {
  const QString dir = QString::fromLatin1(kDirText);
  auto after = [&](int64_t size) {
    return collator.compare(codePage.ToQString(SizeText(size, codePage)), dir) > 0;
  };
  if (!after(kWidestFixedSize)) return INT64_MAX;
  int64_t low = 0, high = kWidestFixedSize;  // after(high) holds
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (after(middle))
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

// Whether the placeholder of an unknown stamp sorts before the known texts
// of its column (it does under the usual collations: "<" before digits).
bool UnknownStampFirst(const TResultList& list, int column, const QCollator& collator) {
  const CodePage& cp = list.GetCodePage();
  if (column == colAccessed)
    return collator.compare(cp.ToQString(list.UnknownDateText()),
                            cp.ToQString(StampDateText(kSampleStamp, FormatSettings().ShortDateFormat))) < 0;
  return collator.compare(cp.ToQString(list.UnknownStampText()), cp.ToQString(StampDisplayText(kSampleStamp))) < 0;
}

TStamp StampOf(const TResultRow& row, int column) {
  return column == colModified ? row.Modified : column == colCreated ? row.Created : row.Accessed;
}

// A value key of the size and stamp columns: (Value, Tier) in ascending order.
struct TValueKey {
  int64_t Value;
  int32_t Tier;
  uint32_t Row;
};

template <typename Less>
void SortIndices(std::vector<uint32_t>& order, Less less) {
  std::sort(order.begin(), order.end(), less);
}

// Ranks of texts under the collator: equal texts (as the collator sees them)
// share a rank, so the ranks order rows exactly as comparing their texts would.
std::vector<uint32_t> RankTexts(const std::vector<const std::string*>& texts, const QCollator& collator,
                                const CodePage& codePage) {
  std::vector<QCollatorSortKey> keys;
  keys.reserve(texts.size());
  for (const std::string* text : texts) keys.push_back(collator.sortKey(codePage.ToQString(*text)));
  std::vector<uint32_t> order(texts.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]) < 0; });
  std::vector<uint32_t> ranks(texts.size());
  uint32_t rank = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && keys[order[i - 1]].compare(keys[order[i]]) != 0) ++rank;
    ranks[order[i]] = rank;
  }
  return ranks;
}

std::vector<uint32_t> OrderByRank(const TResultList& list, const std::vector<uint32_t>& ranks,
                                  uint32_t (*idOf)(const TResultRow&), bool ascending) {
  const size_t n = list.Rows.size();
  // Rank in the high half, row in the low half: one integer sort.
  std::vector<uint64_t> keys(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t rank = ranks[idOf(list.Rows[i])];
    if (!ascending) rank = UINT32_MAX - rank;
    keys[i] = (uint64_t{rank} << 32) | i;
  }
  std::sort(keys.begin(), keys.end());
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(keys[i]);
  return order;
}

std::vector<uint32_t> OrderByValue(const TResultList& list, int column, bool ascending, const QCollator& collator) {
  const size_t n = list.Rows.size();
  std::vector<TValueKey> keys(n);
  if (column == colSize) {
    const int64_t boundary = DirectorySizeBoundary(collator, list.GetCodePage());
    for (size_t i = 0; i < n; ++i) {
      const TResultRow& row = list.Rows[i];
      keys[i] = row.IsDirectory ? TValueKey{boundary, 0, uint32_t(i)} : TValueKey{row.Size, 1, uint32_t(i)};
    }
  } else {
    const int64_t unknown = UnknownStampFirst(list, column, collator) ? INT64_MIN : INT64_MAX;
    for (size_t i = 0; i < n; ++i) {
      const TStamp stamp = StampOf(list.Rows[i], column);
      keys[i] = TValueKey{stamp == kUnknownStamp ? unknown : stamp, 0, uint32_t(i)};
    }
  }
  if (ascending)
    std::sort(keys.begin(), keys.end(), [](const TValueKey& a, const TValueKey& b) {
      if (a.Value != b.Value) return a.Value < b.Value;
      if (a.Tier != b.Tier) return a.Tier < b.Tier;
      return a.Row < b.Row;
    });
  else
    std::sort(keys.begin(), keys.end(), [](const TValueKey& a, const TValueKey& b) {
      if (a.Value != b.Value) return a.Value > b.Value;
      if (a.Tier != b.Tier) return a.Tier > b.Tier;
      return a.Row < b.Row;
    });
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = keys[i].Row;
  return order;
}

std::vector<uint32_t> OrderByName(const TResultList& list, bool ascending, const QCollator& collator) {
  const size_t n = list.Rows.size();
  const CodePage& cp = list.GetCodePage();
  std::vector<QCollatorSortKey> keys;
  keys.reserve(n);
  for (const TResultRow& row : list.Rows) keys.push_back(collator.sortKey(cp.ToQString(row.Name)));
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  SortIndices(order, [&](uint32_t a, uint32_t b) {
    const int c = keys[a].compare(keys[b]);
    if (c != 0) return ascending ? c < 0 : c > 0;
    return a < b;
  });
  return order;
}

int Sign(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

}  // namespace

QCollator RowCollator(const QLocale& locale) {
  QCollator collator(locale);
  collator.setCaseSensitivity(Qt::CaseSensitive);
  return collator;
}

int CompareAscending(const TResultList& list, const TResultRow& a, const TResultRow& b, int column,
                     const QCollator& collator) {
  const CodePage& cp = list.GetCodePage();
  auto compareTexts = [&](const std::string& x, const std::string& y) {
    const int c = collator.compare(cp.ToQString(x), cp.ToQString(y));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  switch (column) {
    case colName:
      return compareTexts(a.Name, b.Name);
    case colType:
      return a.Type == b.Type ? 0 : compareTexts(list.TypeText(a), list.TypeText(b));
    case colFolder:
      return a.Folder == b.Folder ? 0 : compareTexts(list.FolderText(a), list.FolderText(b));
    case colAttributes:
      return a.Letters == b.Letters ? 0 : compareTexts(LettersText(a.Letters), LettersText(b.Letters));
    case colSize: {
      if (a.IsDirectory && b.IsDirectory) return 0;
      if (!a.IsDirectory && !b.IsDirectory) return Sign(a.Size, b.Size);
      const int64_t boundary = DirectorySizeBoundary(collator, cp);
      // The directory stands just below the boundary size.
      if (a.IsDirectory) return b.Size >= boundary ? -1 : 1;
      return a.Size >= boundary ? 1 : -1;
    }
    case colModified:
    case colCreated:
    case colAccessed: {
      const TStamp x = StampOf(a, column), y = StampOf(b, column);
      if ((x == kUnknownStamp) == (y == kUnknownStamp)) return Sign(x, y);
      const bool unknownFirst = UnknownStampFirst(list, column, collator);
      return (x == kUnknownStamp) == unknownFirst ? -1 : 1;
    }
    default:
      return 0;
  }
}

int CompareDescending(const TResultList& list, const TResultRow& a, const TResultRow& b, int column,
                      const QCollator& collator) {
  return -CompareAscending(list, a, b, column, collator);
}

std::vector<uint32_t> SortOrder(const TResultList& list, int column, bool ascending, const QCollator& collator) {
  const CodePage& cp = list.GetCodePage();
  switch (column) {
    case colName:
      return OrderByName(list, ascending, collator);
    case colType: {
      std::vector<const std::string*> texts;
      for (uint32_t i = 0; i < list.TypeCount(); ++i) texts.push_back(&list.TypeTextAt(i));
      return OrderByRank(list, RankTexts(texts, collator, cp), [](const TResultRow& r) { return r.Type; },
                         ascending);
    }
    case colFolder: {
      std::vector<const std::string*> texts;
      for (uint32_t i = 0; i < list.FolderCount(); ++i) texts.push_back(&list.FolderTextAt(i));
      return OrderByRank(list, RankTexts(texts, collator, cp), [](const TResultRow& r) { return r.Folder; },
                         ascending);
    }
    case colAttributes: {
      std::vector<std::string> letterTexts;
      for (uint8_t letters = 0; letters < 16; ++letters) letterTexts.push_back(LettersText(letters));
      std::vector<const std::string*> texts;
      for (const std::string& text : letterTexts) texts.push_back(&text);
      return OrderByRank(list, RankTexts(texts, collator, cp),
                         [](const TResultRow& r) { return uint32_t(r.Letters & 15); }, ascending);
    }
    case colSize:
    case colModified:
    case colCreated:
    case colAccessed:
      return OrderByValue(list, column, ascending, collator);
    default: {
      std::vector<uint32_t> order(list.Rows.size());
      std::iota(order.begin(), order.end(), 0u);
      return order;
    }
  }
}

std::vector<uint32_t> SortOrder(const TResultList& list, int column, bool ascending) {
  return SortOrder(list, column, ascending, RowCollator());
}

void ApplyOrder(TResultList& list, const std::vector<uint32_t>& order) {
  std::vector<TResultRow> rows;
  rows.reserve(order.size());
  for (uint32_t index : order) rows.push_back(std::move(list.Rows[index]));
  list.Rows.swap(rows);
}

}  // namespace trawler
