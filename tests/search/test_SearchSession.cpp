/*
 * Drives a search session by hand with made-up directory entries instead of a real walk, checking
 * what a run hands over and what the next run inherits. Start opens a run, FileFound and
 * CountWalkError feed it, and TakeResults ends it, giving out rows, icons and the error count
 * together. The fixture's shell answers from tables, which makes the image numbers predictable.
 */
#include "search/SearchSession.h"

#include <gtest/gtest.h>

#include "SearchTestSupport.h"

#include "platform/DateTime.h"
#include "support/CountingShell.h"
#include "support/FixedClock.h"

namespace trawler {
namespace {

using test::AllHits;
using test::Rec;

struct TFixture {
  test::TFixedClock Clock{EncodeDate(2024, 3, 10) + 0.5};
  test::TCountingShell Shell;
  // Must stay below Shell: members are initialised in declaration order, and this one is built
  // from Shell.
  TSearchSession Session{Shell, "/opt/trawler", CodePage()};

  // Every type its own icon; *.TXT a type name; *.NOICON no icon at all.
  TFixture() {
    Shell.TypeNames["*.TXT"] = "type:*.TXT";
    Shell.NoIcon = {"*.NOICON"};
  }

  void Walk(std::initializer_list<TSearchRec> recs) {
    bool stop = false;
    // The elements of an initializer_list are const, so each record is copied to give FileFound
    // one it may change. The stop flag is not acted on here, so the whole list is fed in.
    for (TSearchRec rec : recs) Session.FileFound("/data/", rec, stop);
  }
};

TEST(SearchSession, TheResultsAreHandedOverWithTheIconsTheirRowsName) {
  TFixture f;
  f.Session.Start(AllHits(), {"*"}, f.Clock);
  f.Walk({Rec("a.txt", faArchive, 5), Rec("sub", faDirectory), Rec("b.TXT", faArchive, 7), Rec("README"),
          Rec("c.noicon")});
  f.Session.CountWalkError();
  EXPECT_EQ(f.Session.FileCount(), 5);

  TSearchResults results = f.Session.TakeResults();
  const TResultList& list = results.List;
  ASSERT_EQ(list.Rows.size(), 5u);
  EXPECT_EQ(list.FileCount, 5);
  EXPECT_EQ(list.TotalBytes, 12);
  EXPECT_EQ(results.WalkErrors, 1);
  // Images 0 and 1 are the folder and unknown-type answers; then one per
  // extension, and an answer without an icon stands in as the unknown type.
  ASSERT_EQ(results.Icons.size(), 4u);
  EXPECT_EQ(results.Icons[0].IconName, "icon:/opt/trawler");
  EXPECT_EQ(results.Icons[2].IconName, "icon:*.TXT");
  EXPECT_EQ(results.Icons[3].IconName, results.Icons[1].IconName);
  // Both spellings of .txt share image 2, the folder takes 0, README has no extension and takes 1,
  // and c.noicon gets its own slot 3.
  const int expected[] = {2, 0, 2, 1, 3};
  for (size_t i = 0; i < list.Rows.size(); ++i) EXPECT_EQ(list.Rows[i].ImageIndex, expected[i]) << i;
  EXPECT_EQ(list.Text(list.Rows[0], colType), "type:*.TXT");

  // The session is left empty and counts from nothing again.
  EXPECT_EQ(f.Session.FileCount(), 0);
  EXPECT_FALSE(f.Session.Running());
  const TSearchResults again = f.Session.TakeResults();
  EXPECT_TRUE(again.List.Rows.empty());
  EXPECT_EQ(again.WalkErrors, 0);
}

TEST(SearchSession, EveryStartBeginsAnEmptyRun) {
  TFixture f;
  f.Session.Start(AllHits(), {"*"}, f.Clock);
  f.Walk({Rec("a.txt", faArchive, 5), Rec("b.dat")});
  f.Session.CountWalkError();
  // Started without taking the first run's results: its two rows, 5 bytes and walk error must all
  // be gone.
  f.Session.Start(AllHits(), {"*.dat"}, f.Clock);
  EXPECT_TRUE(f.Session.Running());
  EXPECT_EQ(f.Session.FileCount(), 0);
  f.Walk({Rec("c.dat", faArchive, 3)});
  const TSearchResults results = f.Session.TakeResults();
  EXPECT_EQ(results.WalkErrors, 0);
  ASSERT_EQ(results.List.Rows.size(), 1u);
  EXPECT_EQ(results.List.Rows[0].Name, "c.dat");
  EXPECT_EQ(results.List.TotalBytes, 3);
  // Folder, unknown type and .DAT; a fourth icon would be the first run's .TXT.
  EXPECT_EQ(results.Icons.size(), 3u);
}

TEST(SearchSession, TheHitLimitStopsTheWalk) {
  TFixture f;
  TSearchQuery s = AllHits();
  s.MaxCount = 2;
  f.Session.Start(s, {"*"}, f.Clock);
  bool stop = false;
  TSearchRec a = Rec("a"), b = Rec("b");
  f.Session.FileFound("/", a, stop);
  EXPECT_FALSE(stop);
  f.Session.FileFound("/", b, stop);
  EXPECT_TRUE(stop);
}

}  // namespace
}  // namespace trawler
