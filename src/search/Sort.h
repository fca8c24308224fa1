#pragma once

#include <QCollator>
#include <QLocale>
#include <cstdint>
#include <vector>

#include "search/ResultRow.h"

namespace trawler {

// The collation of the text columns: the locale's rules, case-sensitive.
QCollator RowCollator(const QLocale& locale = QLocale::system());

// Order of two rows on a column (0..7): negative when a goes first, positive
// when b does, 0 when either order will do. Name, type, attributes and folder
// compare their texts with the collator; size and the three stamps compare
// values, with directories and unknown stamps placed where their texts
// ("<DIR>", "<不明>") fall among the other texts of the column.
// One comparison at a time: for whole lists use SortOrder.
int CompareAscending(const TResultList& list, const TResultRow& a, const TResultRow& b, int column,
                     const QCollator& collator);
int CompareDescending(const TResultList& list, const TResultRow& a, const TResultRow& b, int column,
                      const QCollator& collator);

// The rows' new order as indices into list.Rows: entry i is the row that
// goes to position i. Keys are prepared once per call; rows that compare
// equal come out in any order.
std::vector<uint32_t> SortOrder(const TResultList& list, int column, bool ascending,
                                const QCollator& collator);
std::vector<uint32_t> SortOrder(const TResultList& list, int column, bool ascending);

// Rearranges list.Rows by an order from SortOrder.
void ApplyOrder(TResultList& list, const std::vector<uint32_t>& order);

}  // namespace trawler
