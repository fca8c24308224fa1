#pragma once

#include <QCollator>
#include <QLocale>
#include <cstdint>
#include <vector>

#include "results/ResultRow.h"

namespace trawler {

// The collation of the text columns: the locale's rules, case-sensitive.
QCollator RowCollator(const QLocale& locale = QLocale::system());

// The order of rows on a column (0..7): name, type, attributes and folder
// compare their texts with the collator; size and the three stamps compare
// values (which is their text order wherever the texts keep it, and stays
// right for sizes past 13 columns and any short date format), with
// directories and unknown stamps placed where their texts ("<DIR>", "<不明>")
// fall among the other texts of the column under this collator: with the
// usual collations a space sorts before "<" and "<" before digits, so
// directories come after the files below 1,000,000,000 bytes and before the
// larger ones, and unknown stamps before every known one.
//
// The rows' new order as indices into list.Rows: entry i is the row that
// goes to position i. Keys are prepared once per call (a sort key per name,
// a rank per distinct folder, type and letter set); long name lists are
// sorted on several threads. Rows that compare equal keep their relative
// order, though callers must not rely on it.
std::vector<uint32_t> SortOrder(const TResultList& list, int column, bool ascending, const QCollator& collator);
std::vector<uint32_t> SortOrder(const TResultList& list, int column, bool ascending);

// Rearranges list.Rows by an order from SortOrder.
void ApplyOrder(TResultList& list, const std::vector<uint32_t>& order);

}  // namespace trawler
