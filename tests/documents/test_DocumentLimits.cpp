// Hostile and broken documents: each stops with its status, at once and in
// little memory, and the search goes on.
#include "documents/DocumentExtract.h"
#include "documents/DocumentFixtures.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace trawler::documents {
namespace {

using namespace test;
using namespace trawler::test;

const std::string kDocOpen = std::string("<w:document xmlns:w=\"") + kWordNs + "\"><w:body>";
const std::string kDocClose = "</w:body></w:document>";
// Its text is 6 bytes in UTF-8, 7 with the newline that extraction adds.
const std::string kParagraph = "<w:p><w:r><w:t>本文</w:t></w:r></w:p>";

// The smallest package used here: the root relationships name the main part. That part must stay
// at index 1, where tests reach it to store or encrypt it.
std::vector<TMember> Word(const std::string& documentXml) {
  return {{"_rels/.rels", Relationships({{"rId1", "officeDocument", "word/document.xml"}})},
          {"word/document.xml", documentXml}};
}

// The process's peak, in KiB on Linux. It never falls, so a difference shows how far the peak rose
// in between, not what is in use now.
long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A 2 GiB member of spaces in a 2 MiB file, its sizes declared truly: it
// stops once it has given a hundred times what was read for it (at 16 MiB),
// not after inflating the 256 MiB a member may have.
TEST(DocumentLimits, AnInflatingMemberStopsEarlyInLittleMemory) {
  TempTree tree;
  WriteInflatingZip(tree.Path("bomb.docx"), "word/document.xml", kDocOpen + kParagraph, 2047, kDocClose);
  // Taken after the file is written, so that the writer's own buffers do not count against the
  // extraction.
  const long before = MaxRssKiB();
  EXPECT_EQ(Extract(tree.Path("bomb.docx"), TDocumentKind::Word).Status, TExtractStatus::LimitReached);
  // Without the ratio check, the member's cap stops it.
  EXPECT_EQ(
      Extract(tree.Path("bomb.docx"), TDocumentKind::Word, {.MaxMemberBytes = 32 << 20, .MaxMemberRatio = 0}).Status,
      TExtractStatus::LimitReached);
  // Covers both extractions: a reader that held either inflated member whole up to its stop could
  // come near or pass these 32 MiB.
  EXPECT_LT(MaxRssKiB() - before, 32 * 1024);

  // Spaces that deflate as far but come to less than 16 MiB are an ordinary document.
  WriteInflatingZip(tree.Path("spaced.docx"), "word/document.xml", kDocOpen + kParagraph, 15, kDocClose);
  const TExtracted spaced = Extract(tree.Path("spaced.docx"), TDocumentKind::Word);
  EXPECT_EQ(spaced.Status, TExtractStatus::Ok);
  EXPECT_EQ(spaced.Text, "本文\n");
}

TEST(DocumentLimits, CapsOfTheFileTextEntriesAndDepth) {
  TempTree tree;
  // Spaces between elements make the member large without adding to its text, so the size caps and
  // the text cap can be tested apart.
  const std::string big = kDocOpen + kParagraph + std::string(3 << 20, ' ') + kDocClose;
  std::vector<TMember> members = Word(big);
  members.push_back({"word/_rels/document.xml.rels", Relationships({{"rId1", "header", "header1.xml"}})});
  // The header part repeats the body's XML. Together they inflate to a little over 6 MiB, past the
  // 5 MiB cap that each alone stays under, and give two paragraphs of text.
  members.push_back({"word/header1.xml", big});
  WriteZip(tree.Path("two.docx"), members);

  // At the text 305 elements are open: document, body, 300 sdt, p, r and t. The tags are balanced,
  // so it is the depth that stops the default run, and a limit of 400 lets it pass.
  std::string deep = kDocOpen;
  for (int i = 0; i < 300; ++i) deep += "<w:sdt>";
  deep += kParagraph;
  for (int i = 0; i < 300; ++i) deep += "</w:sdt>";
  WriteZip(tree.Path("deep.docx"), Word(deep + kDocClose));

  std::vector<TMember> many = Word(kDocOpen + kParagraph + kDocClose);
  // With the two members from Word this makes 7 entries, so a cap of 7 passes and a cap of 6 does
  // not.
  for (int i = 0; i < 5; ++i) many.push_back({"media/" + std::to_string(i), "x"});
  WriteZip(tree.Path("many.docx"), many);
  // The same with an archive comment, so that its end record is not the file's last bytes.
  std::string commented = Slurp(tree.Path("many.docx"));
  // A zip without a comment ends in the comment's two-byte length, low byte first. Setting that
  // byte to 5 makes the appended "notes" a valid comment.
  commented[commented.size() - 2] = 5;
  Put(tree.Path("commented.docx"), commented + "notes");

  struct TCase {
    const char* File;
    TExtractLimits Limits;
    TExtractStatus Status;
  } cases[] = {
      {"two.docx", {}, TExtractStatus::Ok},
      {"two.docx", {.MaxFileBytes = 5 << 20}, TExtractStatus::LimitReached},  // each member fits, both do not
      {"two.docx", {.MaxTextBytes = 14}, TExtractStatus::Ok},                 // 本文\n twice: exactly 14 bytes
      {"two.docx", {.MaxTextBytes = 13}, TExtractStatus::LimitReached},
      {"deep.docx", {}, TExtractStatus::LimitReached},
      {"deep.docx", {.MaxDepth = 400}, TExtractStatus::Ok},
      {"many.docx", {}, TExtractStatus::Ok},
      {"many.docx", {.MaxEntries = 6}, TExtractStatus::LimitReached},
      {"commented.docx", {.MaxEntries = 7}, TExtractStatus::Ok},
      {"commented.docx", {.MaxEntries = 6}, TExtractStatus::LimitReached},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const TExtracted got = Extract(tree.Path(c.File), TDocumentKind::Word, c.Limits);
    EXPECT_EQ(got.Status, c.Status);
    // Holds for stopped documents as well: text gathered before the stop may not exceed the cap.
    EXPECT_LE(got.Text.size(), c.Limits.MaxTextBytes);
  }
}

TEST(DocumentLimits, BrokenAndEncryptedDocumentsAreTold) {
  TempTree tree;
  WriteZip(tree.Path("good.docx"), Word(kDocOpen + kParagraph + kDocClose));
  const std::string good = Slurp(tree.Path("good.docx"));
  // The central directory is at the end of a zip, so cutting the file in half loses it.
  Put(tree.Path("truncated.docx"), good.substr(0, good.size() / 2));
  Put(tree.Path("empty.docx"), "");
  Put(tree.Path("text.docx"), "not a zip at all");

  // A stored member whose bytes changed after its checksum was taken.
  std::vector<TMember> stored = Word(kDocOpen + kParagraph + kDocClose);
  // Stored, so that the text's bytes appear in the archive as they are and the search below finds
  // them.
  stored[1].Stored = true;
  WriteZip(tree.Path("changed.docx"), stored);
  std::string changed = Slurp(tree.Path("changed.docx"));
  // Turns the first byte from 0xE6 into 0xE7, which still begins a valid three-byte character. The
  // XML stays well formed, and the checksum alone gives the change away.
  changed[changed.find("本文")] ^= 1;
  Put(tree.Path("changed.docx"), changed);

  // The central directory puts the main part's data past the file's end.
  std::string pointsOut = good;
  // The last directory entry belongs to the main part, which was added last. Its four bytes from
  // offset 42 are the local header's position, which becomes 0x7f7f7f7f, about 2 GB.
  const std::size_t entry = pointsOut.rfind("PK\x01\x02");
  for (int i = 0; i < 4; ++i) pointsOut[entry + 42 + i] = '\x7f';
  Put(tree.Path("points-out.docx"), pointsOut);

  WriteZip(tree.Path("unclosed.docx"), Word(kDocOpen + kParagraph));
  // The relationship names a part that is not in the package.
  WriteZip(tree.Path("nomain.docx"), {{"_rels/.rels", Relationships({{"rId1", "officeDocument", "word/x.xml"}})}});
  // Entity declarations expand to a billion copies unless refused.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY a \"ha\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
      kDocOpen + "<w:p><w:r><w:t>&c;</w:t></w:r></w:p>" + kDocClose;
  WriteZip(tree.Path("entities.docx"), Word(laughs));
  // A document type without any entities is refused too.
  WriteZip(tree.Path("doctype.docx"), Word("<!DOCTYPE w:document>" + kDocOpen + kParagraph + kDocClose));

  std::vector<TMember> locked = Word(kDocOpen + kParagraph + kDocClose);
  locked[1].Encrypted = true;
  WriteZip(tree.Path("locked.docx"), locked);
  // Six entries with the root, so "EncryptedPackage" lies in the second directory sector and is
  // found only by following the chain. The split literal keeps the "Da" of "DataSpaces" from being
  // read as part of the hex escape.
  Put(tree.Path("password.xlsx"), CompoundFile({"EncryptionInfo",
                                                "\x06"
                                                "DataSpaces",
                                                "Other", "More", "EncryptedPackage"}));
  // The same container without the encryption streams, which must count as corrupt and not as
  // encrypted.
  Put(tree.Path("legacy.docx"), CompoundFile({"WordDocument", "1Table"}));
  // The zip itself is not encrypted here; the manifest's encryption-data element is what tells.
  WriteZip(tree.Path("locked.ods"),
           {{"META-INF/manifest.xml",
             "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
             "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
             "</manifest:file-entry></manifest:manifest>"},
            {"content.xml", "\x01\x02 encrypted bytes"}});

  struct TCase {
    const char* File;
    TDocumentKind Kind;
    TExtractStatus Status;
  } cases[] = {
      {"good.docx", TDocumentKind::Word, TExtractStatus::Ok},
      {"truncated.docx", TDocumentKind::Word, TExtractStatus::Corrupt},
      {"empty.docx", TDocumentKind::Word, TExtractStatus::Corrupt},
      {"text.docx", TDocumentKind::Word, TExtractStatus::Corrupt},
      {"changed.docx", TDocumentKind::Word, TExtractStatus::Corrupt},
      {"points-out.docx", TDocumentKind::Word, TExtractStatus::Corrupt},
      {"unclosed.docx", TDocumentKind::Word, TExtractStatus::Corrupt},
      {"nomain.docx", TDocumentKind::Word, TExtractStatus::Corrupt},
      {"entities.docx", TDocumentKind::Word, TExtractStatus::Corrupt},
      {"doctype.docx", TDocumentKind::Word, TExtractStatus::Corrupt},
      {"locked.docx", TDocumentKind::Word, TExtractStatus::Encrypted},
      {"password.xlsx", TDocumentKind::Excel, TExtractStatus::Encrypted},
      {"legacy.docx", TDocumentKind::Word, TExtractStatus::Corrupt},
      {"locked.ods", TDocumentKind::OpenDocument, TExtractStatus::Encrypted},
      {"good.docx", TDocumentKind::None, TExtractStatus::Failed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const TExtracted got = Extract(tree.Path(c.File), c.Kind);
    EXPECT_EQ(got.Status, c.Status);
    // In entities.docx, &c; stands for 8 x 8 = 64 copies of "ha", so expanding it would leave
    // "haha" in the text.
    EXPECT_EQ(got.Text.find("haha"), std::string::npos);
  }
}

TEST(DocumentLimits, AReadErrorIsToldAsOne) {
  TempTree tree;
  tree.Add({"folder/"});
  // Opened here and not through Extract, which also returns ReadError when it cannot open the
  // file. A directory opens for reading, but reading it as a file fails.
  const int fd = open(tree.Path("folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string text;
  EXPECT_EQ(ExtractDocumentText(fd, TDocumentKind::Word, {}, text), TExtractStatus::ReadError);
  // A second kind on the same descriptor, which the first call left open: closing it is the
  // caller's task.
  EXPECT_EQ(ExtractDocumentText(fd, TDocumentKind::FlatOpenDocument, {}, text), TExtractStatus::ReadError);
  close(fd);
}

}  // namespace
}  // namespace trawler::documents
