/*
 * Checks PDF text extraction, which runs in a separate helper process driven by a client object,
 * on PDFs generated in memory. The fixture writes the bytes to a file, opens it and hands the
 * descriptor to the client; the tests then look at the status, the text and the number of helpers
 * started. One test uses a fake helper that misbehaves on request. The last two go through the
 * shared helper options instead of a client of their own, and set them before extracting.
 */
#include "documents/PdfText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <thread>
#include <vector>

#include "documents/DocumentModule.h"
#include "support/TempTree.h"

namespace trawler::documents {
namespace {

using namespace std::chrono_literals;

// A small PDF written the way a generator would: one line of text per entry,
// Latin text in a standard font, Japanese (prefixed "J:") as UCS-2 through the
// UniJIS-UCS2-H CMap with a non-embedded Adobe-Japan1 font, which the parser
// can only read with the Japanese CMaps installed. With `encrypted`, the
// document has a user password (the empty one does not open it).
std::string MakePdf(const std::vector<std::vector<std::string>>& pages, bool encrypted = false) {
  // Objects are numbered by position: index 0 is object 1. References such as 2 0 R and 5 0 R are
  // written out by hand, so the first five entries must keep their places; the pages start at
  // object 6.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "",  // the page tree, below
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding /UniJIS-UCS2-H /DescendantFonts [5 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3"
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>"
      " /FontDescriptor << /Type /FontDescriptor /FontName /HeiseiMin-W3 /Flags 6 /FontBBox [0 -141 1000 859]"
      " /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 709 /StemV 69 >> >>",
  };
  std::string kids;
  for (const auto& lines : pages) {
    std::string ops = "BT 14 TL 72 720 Td ";
    for (const std::string& line : lines) {
      if (line.rfind("J:", 0) == 0) {
        // UTF-8 to UTF-16BE hex; the test text stays in the BMP.
        ops += "/F2 12 Tf <";
        const std::string utf8 = line.substr(2);
        for (std::size_t i = 0; i < utf8.size();) {
          unsigned c = static_cast<unsigned char>(utf8[i]);
          // The lead byte tells how many bytes follow. 見 is E8 A6 8B: two follow, the mask leaves
          // 8, and adding six bits at a time gives 0x226 and then 0x898B. The inner loop moves i
          // past the whole sequence, which is why the outer loop has no increment.
          int more = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
          c &= more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
          for (++i; more-- > 0; ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
          char hex[8];
          std::snprintf(hex, sizeof hex, "%04X", c);
          ops += hex;
        }
        ops += "> Tj T* ";
      } else {
        // The line goes into a PDF literal string as it is, so it must not hold a backslash or an
        // unpaired parenthesis.
        ops += "/F1 12 Tf (" + line + ") Tj T* ";
      }
    }
    ops += "ET";
    // The next object pushed gets this number and its content stream the one after, so the two
    // pushes below must stay together and in this order. The first page is 6 with stream 7, the
    // second 8 with stream 9.
    const std::size_t page = objects.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 0 R"
        " >> >> /Contents " +
        std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  // Fills the slot kept for object 2 now that the pages are known; two pages give /Kids [6 0 R 8 0
  // R ] and /Count 2.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  // Has to be the last object, since the trailer refers to it by the number of objects.
  if (encrypted)
    objects.push_back("<< /Filter /Standard /V 1 /R 2 /O <" + std::string(64, '1') + "> /U <" + std::string(64, '2') +
                      "> /P -4 >>");

  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is a byte position in the finished file, so it is taken just before its object is
    // appended, and nothing may be inserted in front afterwards.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[32];
    // A cross-reference entry is exactly 20 bytes: ten digits, a space, five digits, a space, the
    // letter n and a two-byte line end made of a space and a newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
  if (encrypted)
    pdf += " /Encrypt " + std::to_string(objects.size()) + " 0 R /ID [<" + std::string(32, '3') + "> <" +
           std::string(32, '3') + ">]";
  pdf += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

const std::vector<std::vector<std::string>> kTwoPages = {{"Hello PDF world", "J:見積書の合計金額"},
                                                         {"Second page", "J:議事録"}};
const std::string kTwoPagesText = "Hello PDF world\n見積書の合計金額\nSecond page\n議事録\n";

class PdfTextTest : public ::testing::Test {
 protected:
  // Extracts the file at `relative` (written with `bytes`) through `client`.
  TExtractStatus Extract(TPdfTextClient& client, const std::string& bytes, std::string& text,
                         const TExtractLimits& limits = {}) {
    const std::string path = FTree.Path("file-" + std::to_string(FFiles++) + ".pdf");
    test::Put(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_GE(fd, 0);
    const TExtractStatus status = client.Extract(fd, limits, text);
    ::close(fd);
    return status;
  }

  static TPdfHelperOptions Helper(const char* path, std::chrono::milliseconds timeLimit = 15s) {
    TPdfHelperOptions options;
    options.HelperPath = path;
    options.TimeLimit = timeLimit;
    return options;
  }

  test::TempTree FTree;
  int FFiles = 0;
};

TEST_F(PdfTextTest, ReadsEveryPageLineByLineJapaneseIncluded) {
  TPdfTextClient client(Helper(TRAWLER_PDFTEXT_HELPER));
  std::string text;
  ASSERT_EQ(Extract(client, MakePdf(kTwoPages), text), TExtractStatus::Ok);
  EXPECT_EQ(text, kTwoPagesText);
}

// One helper serves file after file, whatever each of them was.
TEST_F(PdfTextTest, TellsWhatKeptAFileFromBeingRead) {
  TPdfTextClient client(Helper(TRAWLER_PDFTEXT_HELPER));
  TExtractLimits small;
  // The first line takes 16 bytes with its newline and the Japanese one 24 without, so the limit
  // falls inside the first page. The part that would have fitted is not handed out either.
  small.MaxTextBytes = 20;
  struct Case {
    const char* Name;
    std::string Bytes;
    TExtractLimits Limits;
    TExtractStatus Expected;
  } cases[] = {
      {"encrypted", MakePdf({{"secret"}}, true), {}, TExtractStatus::Encrypted},
      {"garbage", std::string(5000, 'x'), {}, TExtractStatus::Corrupt},
      {"empty", "", {}, TExtractStatus::Corrupt},
      {"truncated", MakePdf(kTwoPages).substr(0, 30), {}, TExtractStatus::Corrupt},
      {"more text than allowed", MakePdf(kTwoPages), small, TExtractStatus::LimitReached},
      {"a good one after them", MakePdf(kTwoPages), {}, TExtractStatus::Ok},
  };
  for (const Case& c : cases) {
    std::string text = "left over";
    EXPECT_EQ(Extract(client, c.Bytes, text, c.Limits), c.Expected) << c.Name;
    EXPECT_EQ(text, c.Expected == TExtractStatus::Ok ? kTwoPagesText : "") << c.Name;
  }
  // A file that cannot be read is an answer and not a crash: one process has dealt with all six.
  EXPECT_EQ(client.Starts(), 1);

  // A descriptor that is no file at all.
  const int dir = ::open(FTree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string text;
  // Opening a directory for reading succeeds but reading from it does not, and that is told apart
  // from Corrupt.
  EXPECT_EQ(client.Extract(dir, {}, text), TExtractStatus::ReadError);
  ::close(dir);
}

TEST_F(PdfTextTest, AHelperThatCannotHaveTheMemoryItNeedsFailsTheFileOnly) {
#ifdef TRAWLER_PDFTEXT_UNLIMITED
  GTEST_SKIP() << "a sanitized helper runs without its address-space limit";
#endif
  TPdfHelperOptions options = Helper(TRAWLER_PDFTEXT_HELPER);
  // 16 MiB, too little for the helper to finish. Either of two statuses is accepted, but no text
  // may come out.
  options.AddressSpaceBytes = 16ull << 20;
  TPdfTextClient client(options);
  std::string text;
  const TExtractStatus status = Extract(client, MakePdf(kTwoPages), text);
  EXPECT_TRUE(status == TExtractStatus::LimitReached || status == TExtractStatus::Failed) << static_cast<int>(status);
  EXPECT_EQ(text, "");
}

TEST_F(PdfTextTest, AHelperThatCrashesHangsOrTalksNonsenseCostsOneFileAndIsReplaced) {
  // The content of a file tells the fake helper how to behave; ordinary content comes back as the
  // text. The short limit keeps the hang brief.
  TPdfTextClient client(Helper(TRAWLER_FAKE_PDF_HELPER, 300ms));
  struct Case {
    const char* Content;
    TExtractStatus Expected;
    // A helper lost on one file is replaced when the next file arrives, not at once. So abort
    // still counts 1 and the file after it 2.
    int Starts;  // helpers started once it is done
  } cases[] = {
      {"first", TExtractStatus::Ok, 1},       {"abort", TExtractStatus::Failed, 1},
      {"after abort", TExtractStatus::Ok, 2}, {"hang", TExtractStatus::LimitReached, 2},
      {"after hang", TExtractStatus::Ok, 3},  {"junk", TExtractStatus::Failed, 3},
      {"after junk", TExtractStatus::Ok, 4},
  };
  for (const Case& c : cases) {
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Extract(client, c.Content, text), c.Expected) << c.Content;
    EXPECT_EQ(text, c.Expected == TExtractStatus::Ok ? c.Content : "") << c.Content;
    EXPECT_EQ(client.Starts(), c.Starts) << c.Content;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.Content << ": the time limit holds";
  }
}

TEST_F(PdfTextTest, AMissingHelperFailsEveryFile) {
  TPdfTextClient client(Helper("/nonexistent/trawler-pdftext"));
  std::string text;
  EXPECT_EQ(Extract(client, MakePdf(kTwoPages), text), TExtractStatus::Failed);
  EXPECT_EQ(text, "");
}

TEST_F(PdfTextTest, FindsTheHelperAndTheModuleInstalledOrInTheBuildTree) {
  // Seen from the program's folder, the helper is in that same folder, in ../libexec/trawler or in
  // ../documents.
  const struct {
    const char* Helper;   // where the helper is
    const char* Program;  // the folder of the program that looks for it
  } layouts[] = {
      {"beside/trawler-pdftext", "beside"},
      {"usr/libexec/trawler/trawler-pdftext", "usr/bin"},
      {"build/src/documents/trawler-pdftext", "build/src/cli"},
  };
  for (const auto& layout : layouts) {
    test::TempTree tree({{layout.Helper}, {std::string(layout.Program) + "/"}});
    const std::string dir = tree.Path(layout.Program);
    EXPECT_EQ(FindPdfHelper(dir), "") << layout.Helper << ": not executable";
    ::chmod(tree.Path(layout.Helper).c_str(), 0755);
    const std::string found = FindPdfHelper(dir);
    char real[PATH_MAX];
    // The path found may lead through a parent folder, so it is resolved before the comparison.
    EXPECT_STREQ(::realpath(found.c_str(), real), tree.Path(layout.Helper).c_str()) << layout.Helper;
    // The document module is looked for in the same places; it need not be
    // executable.
    std::string module = layout.Helper;
    module.replace(module.rfind('/') + 1, std::string::npos, kDocumentModuleName);
    EXPECT_EQ(FindDocumentModule(dir), "") << module;
    test::Put(tree.Path(module), "");
    const std::string foundModule = FindDocumentModule(dir);
    EXPECT_STREQ(::realpath(foundModule.c_str(), real), tree.Path(module).c_str()) << module;
  }
}

TEST_F(PdfTextTest, ManyThreadsExtractAtOnce) {
  SetPdfHelperOptions(Helper(TRAWLER_PDFTEXT_HELPER));
  const std::string path = FTree.Path("shared.pdf");
  test::Put(path, MakePdf(kTwoPages));
  constexpr int kThreads = 6;
  constexpr int kFiles = 8;
  // One slot per thread, so the threads can count without a lock; the slots are read after the
  // joins.
  std::vector<int> good(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string text;
        if (ExtractPdfText(fd, {}, text) == TExtractStatus::Ok && text == kTwoPagesText) ++good[t];
        ::close(fd);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], kFiles) << "thread " << t;
}

TEST_F(PdfTextTest, IsTheDocumentTextOfAPdf) {
  SetPdfHelperOptions(Helper(TRAWLER_PDFTEXT_HELPER));
  const std::string path = FTree.Path("報告.PDF");
  test::Put(path, MakePdf(kTwoPages));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  // The kind comes from the name, whose extension is in capitals here, so this covers the whole
  // way from path to text.
  EXPECT_EQ(ExtractDocumentText(fd, DocumentKindOf(path), {}, text), TExtractStatus::Ok);
  EXPECT_EQ(text, kTwoPagesText);
  ::close(fd);
}

}  // namespace
}  // namespace trawler::documents
