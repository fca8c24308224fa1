#pragma once

#include <QCollator>
#include <string>

#include "results/ResultRow.h"

namespace trawler::test {

// The order of two rows on a column as their texts give it, the oracle of
// the sorting tests: negative when a goes first, positive when b does, 0
// when either will do. Sizes and stamps compare their values between
// themselves (which their texts may not keep past 13 columns or in a short
// date picture) and their texts wherever "<DIR>" or "<不明>" meets a value.
inline int CompareByTexts(const TResultList& list, const TResultRow& a, const TResultRow& b, int column,
                          const QCollator& collator) {
  auto sign = [](int64_t x, int64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  auto texts = [&] {
    const CodePage& cp = list.GetCodePage();
    const int c = collator.compare(cp.ToQString(list.Text(a, column)), cp.ToQString(list.Text(b, column)));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  switch (column) {
    case colSize:
      if (a.IsDirectory && b.IsDirectory) return 0;
      if (!a.IsDirectory && !b.IsDirectory) return sign(a.Size, b.Size);
      return texts();
    case colModified:
    case colCreated:
    case colAccessed: {
      // The minute the column shows.
      auto stamp = [column](const TResultRow& row) {
        const TStamp s = column == colModified ? row.Modified : column == colCreated ? row.Created : row.Accessed;
        return s == kUnknownStamp ? s : StampMinutes(s);
      };
      const TStamp x = stamp(a), y = stamp(b);
      if ((x == kUnknownStamp) == (y == kUnknownStamp)) return sign(x, y);
      return texts();
    }
    default:
      return texts();
  }
}

}  // namespace trawler::test
