/*
 * Checks the order that SortOrder gives the rows of a result list by column and direction, and
 * that ApplyOrder puts the rows into it. SortOrder returns indexes into List.Rows, so the small
 * tests turn them into names and spell out the expected sequence. The larger tests walk
 * neighbouring rows and ask test::CompareByTexts whether each pair is in order. Their lists come
 * from fixed seeds, so a failure repeats.
 */
#include "results/Sort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "support/SortOracle.h"

namespace trawler {
namespace {

using ::testing::ElementsAre;

// Seconds from a day count and a time of day. days is widened before multiplying because recent
// dates pass 32 bits: Stamp(36525, 23, 59) is (52,596,000 + 1,439) * 60 = 3,155,846,340.
constexpr TStamp Stamp(int days, int hour = 0, int minute = 0, int second = 0) {
  return (int64_t{days} * 1440 + hour * 60 + minute) * 60 + second;
}

class SortTest : public ::testing::Test {
 protected:
  // Callers set further fields through the reference, which holds only until the next Add, as that
  // may move the rows.
  TResultRow& Add(const std::string& name) {
    TResultRow row;
    row.Name = name;
    row.Folder = List.AddFolder("/d");
    row.Type = List.AddType("");
    List.Rows.push_back(row);
    return List.Rows.back();
  }

  // Rows are told apart by name alone, so a test that uses this gives each row its own name.
  std::vector<std::string> Names(int column, bool ascending) {
    std::vector<std::string> names;
    for (uint32_t i : SortOrder(List, column, ascending, Collator)) names.push_back(List.Rows[i].Name);
    return names;
  }

  TResultList List;
  // The locale is named outright, so the expected orders do not depend on the machine's settings.
  QCollator Collator = RowCollator(QLocale(QLocale::English, QLocale::UnitedStates));
};

TEST_F(SortTest, SizesSortByValueWithDirectoriesWhereTheirTextFalls) {
  Add("10000").Size = 10000;
  Add("12G").Size = 12'000'000'000;  // its text is longer than 13 columns
  Add("999").Size = 999;
  Add("dir").IsDirectory = true;
  Add("9G").Size = 9'000'000'000;
  Add("1000").Size = 1000;
  Add("999M").Size = 999'999'999;
  // With a one-character separator this text fills all 13 columns and starts with a digit, while
  // 999,999,999 takes 11 and starts with two spaces. The directory's place lies between these two.
  Add("1G").Size = 1'000'000'000;
  // "<DIR>" sorts after the texts that begin with a space and before those
  // that begin with a digit.
  EXPECT_THAT(Names(colSize, true), ElementsAre("999", "1000", "10000", "999M", "dir", "1G", "9G", "12G"));
  EXPECT_THAT(Names(colSize, false), ElementsAre("12G", "9G", "1G", "dir", "999M", "10000", "1000", "999"));
}

TEST_F(SortTest, StampsSortChronologicallyWithUnknownTimesFirst) {
  Add("2001").Modified = Stamp(36892);               // 2001/01/01 00:00
  Add("1999-late").Modified = Stamp(36525, 23, 59);  // 1999/12/31 23:59
  // Keeps its default stamp, the unknown one, which sorts below every known time and therefore
  // comes last when descending.
  Add("unknown");
  Add("2000-feb").Modified = Stamp(36557);  // 2000/02/01
  Add("1999-early").Modified = Stamp(36525, 0, 1);
  EXPECT_THAT(Names(colModified, true), ElementsAre("unknown", "1999-early", "1999-late", "2000-feb", "2001"));
  EXPECT_THAT(Names(colModified, false), ElementsAre("2001", "2000-feb", "1999-late", "1999-early", "unknown"));
}

// The column shows minutes: times within one minute are equal, in list order.
TEST_F(SortTest, StampsOfOneMinuteKeepTheirOrder) {
  Add("later").Modified = Stamp(36525, 23, 59, 50);
  Add("earlier").Modified = Stamp(36525, 23, 59, 10);
  EXPECT_THAT(Names(colModified, true), ElementsAre("later", "earlier"));
  // Descending is not the ascending order read backwards: that would swap these two equal rows.
  EXPECT_THAT(Names(colModified, false), ElementsAre("later", "earlier"));
}

TEST_F(SortTest, NamesFollowTheLocaleCaseSensitively) {
  for (const char* name : {"b", "B", "a", "A", "Ä", "_c"}) Add(name);
  // Byte order would put every capital first and "Ä" last.
  EXPECT_THAT(Names(colName, true), ElementsAre("_c", "a", "A", "Ä", "b", "B"));
  // "B" before "b" shows that case decides and the two are not a tie, since tied rows would keep
  // their list order, "b" first.
  EXPECT_THAT(Names(colName, false), ElementsAre("B", "b", "Ä", "A", "a", "_c"));
}

TEST_F(SortTest, ApplyOrderRearrangesTheRows) {
  Add("c");
  Add("a");
  Add("b");
  // For c, a, b the order is {1, 2, 0}: place i receives the row at order[i]. Read the other way
  // round, as the place each row goes to, it would give b, c, a.
  ApplyOrder(List, SortOrder(List, colName, true, Collator));
  EXPECT_EQ(List.Rows[0].Name, "a");
  EXPECT_EQ(List.Rows[1].Name, "b");
  EXPECT_EQ(List.Rows[2].Name, "c");
}

// Every column in both directions: the fast order agrees with the
// one-at-a-time comparison on a mixed list.
TEST_F(SortTest, SortOrderAgreesWithTheComparison) {
  std::mt19937 random(7);
  auto pick = [&](std::initializer_list<const char*> texts) {
    return std::string(texts.begin()[random() % texts.size()]);
  };
  for (int i = 0; i < 400; ++i) {
    TResultRow row;
    // Ten stems and five digits allow only 50 names for 400 rows, so ties are certain.
    row.Name = pick({"a", "A", "b", "Ä", "ä", "_x", "x-1", "x1", "日本", "ﾃｽﾄ"}) + std::to_string(random() % 5);
    row.IsDirectory = random() % 8 == 0;
    const int64_t sizes[] = {0, 7, 999, 1000, 999'999'999, 1'000'000'000, 20'000'000'000};
    row.Size = row.IsDirectory ? 0 : sizes[random() % 7];
    // Few days and two minutes a day, so that many stamps share a shown minute
    // but not their seconds: a column sorts by the minute it shows.
    auto stamp = [&] {
      // One stamp in four is unknown. The rest draw 0 to 119 seconds after 13:00, which Stamp
      // carries over into 13:01.
      return random() % 4 == 0 ? kUnknownStamp : Stamp(36000 + random() % 30, 13, 0, static_cast<int>(random() % 120));
    };
    row.Modified = stamp();
    row.Created = stamp();
    row.Accessed = stamp();
    row.Letters = random() % 16;
    row.Folder = List.AddFolder(pick({"", "/a", "/A", "/a/b", "/a b", "/ä"}));
    row.Type = List.AddType(pick({"", "Text", "text", "ﾌｧｲﾙ ﾌｫﾙﾀﾞ", "Document"}));
    List.Rows.push_back(row);
  }
  for (int column = 0; column < kColumnCount; ++column) {
    for (bool ascending : {true, false}) {
      const std::vector<uint32_t> order = SortOrder(List, column, ascending, Collator);
      ASSERT_EQ(order.size(), List.Rows.size());
      std::vector<bool> seen(order.size());
      // at() throws on an index out of range. Together with the equal sizes, a full count of marks
      // proves that each row occurs exactly once.
      for (uint32_t i : order) seen.at(i) = true;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), true), long(order.size()));
      for (size_t i = 1; i < order.size(); ++i) {
        const TResultRow& a = List.Rows[order[i - 1]];
        const TResultRow& b = List.Rows[order[i]];
        // Negating the result for descending lets one rule, c <= 0, serve both directions. Zero is
        // allowed because rows may tie.
        const int c = ascending ? test::CompareByTexts(List, a, b, column, Collator)
                                : -test::CompareByTexts(List, a, b, column, Collator);
        ASSERT_LE(c, 0) << "column " << column << (ascending ? " ascending" : " descending") << " at " << i << ": "
                        << List.Text(a, column) << " / " << List.Text(b, column);
      }
    }
  }
  // Where the texts keep value order (sizes of 13 columns, full stamps), the
  // value comparison gives the text comparison's answer.
  for (int column : {colSize, colModified, colCreated}) {
    for (int k = 0; k < 3000; ++k) {
      const TResultRow& a = List.Rows[random() % List.Rows.size()];
      const TResultRow& b = List.Rows[random() % List.Rows.size()];
      const std::string x = List.Text(a, column), y = List.Text(b, column);
      // 20,000,000,000 takes 14 characters and so gets no padding. Beyond 13, text order no longer
      // has to match value order, so such pairs are left out.
      if (x.size() > 13 && column == colSize) continue;
      if (y.size() > 13 && column == colSize) continue;
      const int text = Collator.compare(QString::fromStdString(x), QString::fromStdString(y));
      const int value = test::CompareByTexts(List, a, b, column, Collator);
      // Only the signs are compared, and only where the texts differ for the collator; equal texts
      // do not settle which value is smaller.
      if (text != 0) {
        ASSERT_EQ(text < 0, value < 0) << x << " / " << y;
      }
    }
  }
}

// Lists this long are sorted in slices on several threads and merged.
TEST_F(SortTest, ALongListIsOrderedCompletely) {
  std::mt19937 random(11);
  const char* stems[] = {"a", "B", "b", "Ä", "_", "x"};
  // At most 6,000 different names for 150,000 rows, about 25 rows each, so equal names are spread
  // over the whole list and meet again in the merge.
  for (int i = 0; i < 150'000; ++i) Add(stems[random() % 6] + std::to_string(random() % 1000));
  for (bool ascending : {true, false}) {
    const std::vector<uint32_t> order = SortOrder(List, colName, ascending, Collator);
    ASSERT_EQ(order.size(), List.Rows.size());
    std::vector<bool> seen(order.size());
    for (uint32_t i : order) seen.at(i) = true;
    // A merge that dropped one row and doubled another could still pass the neighbour checks
    // below; this count would catch it.
    ASSERT_EQ(std::count(seen.begin(), seen.end(), true), long(order.size()));
    for (size_t i = 1; i < order.size(); ++i) {
      const int c = test::CompareByTexts(List, List.Rows[order[i - 1]], List.Rows[order[i]], colName, Collator);
      ASSERT_TRUE(ascending ? c <= 0 : c >= 0) << i;
    }
  }
}

// Thousands of folder texts are ranked on several threads; rows of one
// folder keep their order.
TEST_F(SortTest, ManyFoldersAreRankedCompletely) {
  std::mt19937 random(13);
  const char* stems[] = {"/a", "/B", "/b", "/Ä", "/a b", "/a/b", "/_", "/x-"};
  for (int i = 0; i < 12'000; ++i) {
    TResultRow row;
    row.Name = std::to_string(i);
    // Eight stems and 800 numbers allow 6,400 folder texts, and many of the 12,000 rows share one.
    row.Folder = List.AddFolder(stems[random() % 8] + std::to_string(random() % 800));
    List.Rows.push_back(row);
  }
  // Makes sure that the random draw really gave thousands of distinct folders, without which the
  // test would miss its purpose.
  ASSERT_GT(List.FolderCount(), 4000u);
  for (bool ascending : {true, false}) {
    const std::vector<uint32_t> order = SortOrder(List, colFolder, ascending, Collator);
    ASSERT_EQ(order.size(), List.Rows.size());
    for (size_t i = 1; i < order.size(); ++i) {
      const int c = test::CompareByTexts(List, List.Rows[order[i - 1]], List.Rows[order[i]], colFolder, Collator);
      ASSERT_TRUE(ascending ? c <= 0 : c >= 0) << i;
      // AddFolder keeps a text once, so equal indexes mean the same folder and a tie. The lower
      // row index must then come first, in descending order too.
      if (List.Rows[order[i - 1]].Folder == List.Rows[order[i]].Folder) {
        ASSERT_LT(order[i - 1], order[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace trawler
