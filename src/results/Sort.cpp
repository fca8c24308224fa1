#include "results/Sort.h"

#include <QCollatorSortKey>
#include <QString>
#include <algorithm>
#include <numeric>
#include <thread>

#include "platform/FindFile.h"
#include "platform/FormatSettings.h"

namespace trawler {

namespace {

const char* const kDirText = "<DIR>";
// The largest size whose text still has the common 13-column width.
constexpr int64_t kWidestFixedSize = 9'999'999'999;
// Any known stamp: every known text starts with its year's digits.
constexpr TStamp kSampleStamp = 36526 * kStampSecondsPerDay;  // 2000-01-01 00:00
// Texts to rank that make it worth a thread of its own.
constexpr size_t kTextsPerThread = 1024;

// Where "<DIR>" falls among the size texts: the smallest size whose text
// sorts after it. Size texts are in value order up to kWidestFixedSize, so
// "sorts after <DIR>" holds for every size from the boundary up. Under the
// usual collations a space sorts before "<" and "<" before the digits, which
// puts directories after every file below 1,000,000,000 bytes (whose texts
// start with a space) and before the larger ones.
int64_t DirectorySizeBoundary(const QCollator& collator, const CodePage& codePage) {
  const QString dir = QString::fromLatin1(kDirText);
  auto after = [&](int64_t size) { return collator.compare(codePage.ToQString(SizeText(size, codePage)), dir) > 0; };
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

// The minute a stamp column shows (its text's value); kUnknownStamp as it is.
TStamp StampOf(const TResultRow& row, int column) {
  const TStamp stamp = column == colModified ? row.Modified : column == colCreated ? row.Created : row.Accessed;
  return stamp == kUnknownStamp ? stamp : StampMinutes(stamp);
}

// A value key of the size and stamp columns: (Value, Tier) in ascending order.
struct TValueKey {
  int64_t Value;
  int32_t Tier;
  uint32_t Row;
};

std::vector<uint32_t> OrderByRank(const TResultList& list, const std::vector<uint32_t>& ranks,
                                  uint32_t (*idOf)(const TResultRow&), bool ascending) {
  const size_t n = list.Rows.size();
  // A counting sort over the ranks (far fewer than the rows: folders, types,
  // attribute sets): rows of one rank keep their order, as a sort on rank and
  // row would keep them.
  uint32_t top = 0;
  for (uint32_t rank : ranks) top = std::max(top, rank);
  std::vector<uint32_t> rankOf(n);
  std::vector<uint32_t> next(size_t{top} + 2, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t rank = ranks[idOf(list.Rows[i])];
    rankOf[i] = ascending ? rank : top - rank;
    ++next[rankOf[i] + 1];
  }
  for (size_t r = 1; r < next.size(); ++r) next[r] += next[r - 1];
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[next[rankOf[i]]++] = static_cast<uint32_t>(i);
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

// Runs work(part) for part = 0..parts-1, each on a thread of its own but the last.
template <typename Work>
void RunParts(int parts, Work work) {
  std::vector<std::thread> threads;
  for (int part = 0; part + 1 < parts; ++part) threads.emplace_back(work, part);
  work(parts - 1);
  for (std::thread& thread : threads) thread.join();
}

// Sorts each of `parts` slices on its own thread, then merges neighbouring
// runs level by level, the merges of one level in parallel.
template <typename T, typename Less>
void ParallelSort(std::vector<T>& items, int parts, Less less) {
  const size_t n = items.size();
  std::vector<size_t> bounds;
  for (int part = 0; part <= parts; ++part) bounds.push_back(n * part / parts);
  RunParts(parts, [&](int part) { std::sort(items.begin() + bounds[part], items.begin() + bounds[part + 1], less); });
  std::vector<T> buffer(n);
  std::vector<T>* from = &items;
  std::vector<T>* to = &buffer;
  while (bounds.size() > 2) {
    std::vector<size_t> merged;
    const int pairs = static_cast<int>(bounds.size() - 1) / 2;
    const bool odd = (bounds.size() - 1) % 2 != 0;
    RunParts(pairs + (odd ? 1 : 0), [&](int pair) {
      const size_t lo = bounds[2 * pair];
      if (pair == pairs) {  // the odd run out is copied as it is
        std::copy(from->begin() + lo, from->end(), to->begin() + lo);
        return;
      }
      const size_t mid = bounds[2 * pair + 1], hi = bounds[2 * pair + 2];
      std::merge(from->begin() + lo, from->begin() + mid, from->begin() + mid, from->begin() + hi, to->begin() + lo,
                 less);
    });
    for (size_t i = 0; i < bounds.size(); i += 2) merged.push_back(bounds[i]);
    if (merged.back() != n) merged.push_back(n);
    bounds.swap(merged);
    std::swap(from, to);
  }
  if (from != &items) items.swap(*from);
}

int SortThreads(size_t rows) {
  if (rows < 100'000) return 1;
  return static_cast<int>(std::clamp(UsableCores(), 1u, 8u));
}

// A collator of its own for a worker thread, with the caller's settings.
QCollator CopyCollator(const QCollator& collator) {
  QCollator copy(collator.locale());
  copy.setCaseSensitivity(collator.caseSensitivity());
  copy.setNumericMode(collator.numericMode());
  copy.setIgnorePunctuation(collator.ignorePunctuation());
  return copy;
}

// Ranks of texts under the collator: equal texts (as the collator sees them)
// share a rank, so the ranks order rows exactly as comparing their texts would.
// A text's key is most of the cost (some microseconds for a long folder
// path), so thousands of texts are keyed, and sorted, on several threads.
std::vector<uint32_t> RankTexts(const std::vector<const std::string*>& texts, const QCollator& collator,
                                const CodePage& codePage) {
  const size_t n = texts.size();
  const int parts = n < kTextsPerThread * 2
                        ? 1
                        : static_cast<int>(std::min<size_t>(std::clamp(UsableCores(), 1u, 8u), n / kTextsPerThread));
  std::vector<std::vector<QCollatorSortKey>> sliceKeys(parts);
  std::vector<const QCollatorSortKey*> keys(n);
  RunParts(parts, [&](int part) {
    const size_t lo = n * part / parts, hi = n * (part + 1) / parts;
    const QCollator own = parts == 1 ? collator : CopyCollator(collator);
    std::vector<QCollatorSortKey>& slice = sliceKeys[part];
    slice.reserve(hi - lo);
    for (size_t i = lo; i < hi; ++i) slice.push_back(own.sortKey(codePage.ToQString(*texts[i])));
    for (size_t i = lo; i < hi; ++i) keys[i] = &slice[i - lo];
  });
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  auto less = [&](uint32_t a, uint32_t b) { return keys[a]->compare(*keys[b]) < 0; };
  if (parts == 1)
    std::sort(order.begin(), order.end(), less);
  else
    ParallelSort(order, parts, less);
  std::vector<uint32_t> ranks(n);
  uint32_t rank = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && keys[order[i - 1]]->compare(*keys[order[i]]) != 0) ++rank;
    ranks[order[i]] = rank;
  }
  return ranks;
}

std::vector<uint32_t> OrderByName(const TResultList& list, bool ascending, const QCollator& collator) {
  const size_t n = list.Rows.size();
  const CodePage& cp = list.GetCodePage();
  const int parts = SortThreads(n);

  // Sort keys of every name, built in slices, each slice by its own collator.
  std::vector<std::vector<QCollatorSortKey>> sliceKeys(parts);
  struct TEntry {
    const QCollatorSortKey* Key;
    uint32_t Row;
  };
  std::vector<TEntry> entries(n);
  RunParts(parts, [&](int part) {
    const size_t lo = n * part / parts, hi = n * (part + 1) / parts;
    const QCollator own = parts == 1 ? collator : CopyCollator(collator);
    std::vector<QCollatorSortKey>& keys = sliceKeys[part];
    keys.reserve(hi - lo);
    for (size_t i = lo; i < hi; ++i) keys.push_back(own.sortKey(cp.ToQString(list.Rows[i].Name)));
    for (size_t i = lo; i < hi; ++i) entries[i] = TEntry{&keys[i - lo], static_cast<uint32_t>(i)};
  });

  auto less = [ascending](const TEntry& a, const TEntry& b) {
    const int c = a.Key->compare(*b.Key);
    if (c != 0) return ascending ? c < 0 : c > 0;
    return a.Row < b.Row;
  };
  if (parts == 1)
    std::sort(entries.begin(), entries.end(), less);
  else
    ParallelSort(entries, parts, less);

  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = entries[i].Row;
  return order;
}

}  // namespace

QCollator RowCollator(const QLocale& locale) {
  QCollator collator(locale);
  collator.setCaseSensitivity(Qt::CaseSensitive);
  return collator;
}

std::vector<uint32_t> SortOrder(const TResultList& list, int column, bool ascending, const QCollator& collator) {
  const CodePage& cp = list.GetCodePage();
  switch (column) {
    case colName:
      return OrderByName(list, ascending, collator);
    case colType: {
      std::vector<const std::string*> texts;
      for (uint32_t i = 0; i < list.TypeCount(); ++i) texts.push_back(&list.TypeTextAt(i));
      return OrderByRank(
          list, RankTexts(texts, collator, cp), [](const TResultRow& r) { return r.Type; }, ascending);
    }
    case colFolder: {
      std::vector<const std::string*> texts;
      for (uint32_t i = 0; i < list.FolderCount(); ++i) texts.push_back(&list.FolderTextAt(i));
      return OrderByRank(
          list, RankTexts(texts, collator, cp), [](const TResultRow& r) { return r.Folder; }, ascending);
    }
    case colAttributes: {
      std::vector<std::string> letterTexts;
      for (uint8_t letters = 0; letters < 16; ++letters) letterTexts.push_back(LettersText(letters));
      std::vector<const std::string*> texts;
      for (const std::string& text : letterTexts) texts.push_back(&text);
      return OrderByRank(
          list, RankTexts(texts, collator, cp), [](const TResultRow& r) { return uint32_t(r.Letters & 15); },
          ascending);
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
  TResultRows rows;
  rows.reserve(order.size());
  for (uint32_t index : order) rows.push_back(std::move(list.Rows[index]));
  list.Rows.swap(rows);
}

}  // namespace trawler
