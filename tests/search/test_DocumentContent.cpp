#include "search/DocumentContent.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "documents/DocumentFixtures.h"
#include "documents/PdfText.h"
#include "documents/TextCache.h"
#include "platform/DateTime.h"
#include "search/ContentTest.h"
#include "SearchTestSupport.h"
#include "SearchWalkFixture.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

using documents::TExtractStatus;
using documents::test::TMember;

const std::string kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A Word file whose body is these paragraphs, each given as its runs.
void WriteWord(const std::string& path, const std::vector<std::vector<std::string>>& paragraphs) {
  std::string body = kXml + "<w:document xmlns:w=\"" + documents::test::kWordNs + "\"><w:body>";
  for (const auto& runs : paragraphs) {
    body += "<w:p>";
    for (const std::string& run : runs) body += "<w:r><w:t>" + run + "</w:t></w:r>";
    body += "</w:p>";
  }
  body += "</w:body></w:document>";
  documents::test::WriteZip(
      path, {{"[Content_Types].xml", kXml + "<Types/>"},
             {"_rels/.rels", documents::test::Relationships({{"rId1", "officeDocument", "word/document.xml"}})},
             {"word/document.xml", body}});
}

class DocumentContentTest : public testing::Test {
 protected:
  void SetUp() override {
    documents::TPdfHelperOptions options;
    options.HelperPath = TRAWLER_FAKE_PDF_HELPER;
    documents::SetPdfHelperOptions(options);
  }
  void TearDown() override { documents::SetPdfHelperOptions({}); }
};

// Through the walk as the program runs it: a document that passes the other
// tests is read for its text (a phrase split over two runs is one line, and
// one spread over two paragraphs is not there); one that cannot be read,
// whatever the reason, is a walk error told with the extractor's reason,
// and the walk goes on; one the other tests turn down is never read.
TEST_F(DocumentContentTest, DocumentsPassingTheOtherTestsAreReadForTheirText) {
  test::TempTree tree({{"docs/"}});
  WriteWord(tree.Path("docs/split.docx"), {{"御中 先日の見", "積書を送ります"}});
  WriteWord(tree.Path("docs/spread.docx"), {{"先日の見"}, {"積書を送ります"}});
  const std::string whole = test::Slurp(tree.Path("docs/split.docx"));
  test::Put(tree.Path("docs/cut.docx"), whole.substr(0, whole.size() / 2));
  test::Put(tree.Path("docs/skipped.xlsx"), "not a zip");
  test::Put(tree.Path("docs/crash.pdf"), "abort");
  test::Put(tree.Path("docs/after.pdf"), "頁1 見積書\n");
  test::Put(tree.Path("docs/plain.txt"), "見積書");

  test::TWalkedSearch search(tree.Root());
  TSearchSession& session = search.Session;
  TSearchWalk& walk = search.Walk;
  std::vector<std::string> errors;
  walk.OnWalkError = [&](const std::string& path, int error) {
    errors.push_back(path.substr(tree.Root().size()) + ": " + UnreadableReason(error));
  };
  TSearchQuery query;
  query.Masks = "*.docx|*.pdf|*.txt";
  query.Contains = "見積書";
  walk.Start(query, {"*.docx", "*.pdf", "*.txt"}, SystemClock());
  search.Walker.Execute();

  std::vector<std::string> names;
  for (const TResultRow& row : session.Results().Rows) names.push_back(row.Name);
  std::sort(names.begin(), names.end());
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(names, (std::vector<std::string>{"after.pdf", "plain.txt", "split.docx"}));
  EXPECT_EQ(errors, (std::vector<std::string>{
                        std::string("docs/crash.pdf: ") + documents::ExtractStatusText(TExtractStatus::Failed),
                        std::string("docs/cut.docx: ") + documents::ExtractStatusText(TExtractStatus::Corrupt)}));
  EXPECT_EQ(walk.UnreadableFiles(), 2);
  EXPECT_EQ(session.TakeResults().WalkErrors, 2);
}

// The cache is asked once the file is open, by the file's identity and
// change time: its text stands for the file until the file changes, and a
// file that cannot be opened gets nothing from it.
TEST_F(DocumentContentTest, TheCacheStandsForAFileUntilItChanges) {
  test::TempTree tree({{"cache/"}});
  TTextCacheOnDemand onDemand(tree.Path("cache"));
  const TContentTest content("見積書", CodePage(), &onDemand);
  auto check = [&](const std::string& name, int& error) { return content.Check(tree.Root(), test::Rec(name), error); };
  int error = 0;

  WriteWord(tree.Path("quote.docx"), {{"見積書"}});
  EXPECT_EQ(check("quote.docx", error), TContentResult::Match);
  // A second connection to the same cache, as another program would have.
  const std::unique_ptr<documents::TTextCache> cache = documents::TTextCache::Open(tree.Path("cache"));
  ASSERT_NE(cache, nullptr);
  EXPECT_GT(cache->StoredBytes(), 0u) << "the text read was not kept";

  // Text kept for a file is its text while the file stays as it was.
  WriteWord(tree.Path("other.docx"), {{"請求書"}});
  auto keyOf = [&](const std::string& name) {
    documents::TTextKey key;
    const int fd = ::open(tree.Path(name).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(fd >= 0 && documents::TextKeyOf(fd, key)) << name;
    if (fd >= 0) ::close(fd);
    return key;
  };
  cache->Store(keyOf("other.docx"), "見積書\n");
  EXPECT_EQ(check("other.docx", error), TContentResult::Match);
  // Written again (the same bytes): read afresh.
  WriteWord(tree.Path("other.docx"), {{"請求書"}});
  EXPECT_EQ(check("other.docx", error), TContentResult::NoMatch);

  EXPECT_EQ(check("missing.docx", error), TContentResult::Unreadable);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(UnreadableReason(error), std::strerror(ENOENT));

  // A broken file's failure is kept (and told from the cache the next
  // time); a helper that died is asked again next time.
  test::Put(tree.Path("broken.docx"), "PK\x03\x04 cut");
  test::Put(tree.Path("crash.pdf"), "abort");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(check("broken.docx", error), TContentResult::Unreadable);
    EXPECT_EQ(error, DocumentError(TExtractStatus::Corrupt));
    EXPECT_EQ(check("crash.pdf", error), TContentResult::Unreadable);
    EXPECT_EQ(error, DocumentError(TExtractStatus::Failed));
  }
  std::string entry;
  EXPECT_TRUE(cache->Lookup(keyOf("broken.docx"), entry));
  EXPECT_FALSE(cache->Lookup(keyOf("crash.pdf"), entry));
}

}  // namespace
}  // namespace trawler
