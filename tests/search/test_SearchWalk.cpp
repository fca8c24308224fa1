#include "search/SearchWalk.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "SearchWalkFixture.h"
#include "search/SearchSession.h"
#include "support/TempTree.h"
#include "walker/Trawler.h"

namespace trawler {
namespace {

// The binding as every caller uses it: the enter test keeps an excluded
// folder unwalked, the content test reads only what the other tests let
// through, and a second run starts clean.
TEST(SearchWalk, TheWalkRunsThroughTheSessionsTests) {
  test::TempTree tree({{"keep/"}, {"node_modules/"}});
  for (const auto& [path, text] : {std::pair{"keep/a.txt", "a needle"}, std::pair{"keep/b.txt", "hay"},
                                   std::pair{"keep/c.dat", "a needle"}, std::pair{"node_modules/d.txt", "needle"}}) {
    std::ofstream(tree.Path(path)) << text;
  }
  test::TWalkedSearch search(tree.Root());
  TSearchSession& session = search.Session;
  TTrawler& walker = search.Walker;
  TSearchWalk& walk = search.Walk;
  std::vector<std::string> errors;
  walk.OnWalkError = [&](const std::string& path, int) { errors.push_back(path); };

  TSearchQuery query;
  query.Masks = "*.txt";
  query.Contains = "needle";
  query.ExcludeFolders = "node_modules";
  for (int run = 0; run < 2; ++run) {
    walk.Start(query, {"*.txt"}, SystemClock());
    ASSERT_NE(walker.EntryCheck(), nullptr);
    EXPECT_EQ(walker.EntryCheck(), session.EntryCheck());
    walker.Execute();
    std::vector<std::string> names;
    for (const TResultRow& row : session.Results().Rows) names.push_back(row.Name);
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"}) << run;
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(walk.UnreadableFiles(), 0);
    EXPECT_EQ(session.TakeResults().WalkErrors, 0);
  }
}

}  // namespace
}  // namespace trawler
