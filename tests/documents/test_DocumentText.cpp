/*
 * Builds small office documents from XML strings in a temporary folder, runs the extractor on them
 * and compares the resulting text with the expected lines. The strings mix real text with decoys,
 * so a wrong inclusion, a lost piece or a changed order shows up as a mismatch. Fragments at
 * namespace scope are shared: the Word body serves two tests, and the OpenDocument fragments go
 * both into a package and into flat files. The first test only classifies names and needs no file.
 */
#include "documents/DocumentText.h"

#include "documents/DocumentExtract.h"
#include "documents/DocumentFixtures.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace trawler::documents {
namespace {

using namespace test;
using namespace trawler::test;

// An XML declaration has to be the very first thing in a document, so the parts put this string on
// the left. It stands above kWordBody because strings at namespace scope are built in source order
// and kWordBody is made from it.
const std::string kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

TEST(DocumentKindOf, KnowsEachExtensionInEitherCase) {
  struct TCase {
    const char* Name;
    TDocumentKind Kind;
  } cases[] = {
      {"a.docx", TDocumentKind::Word},
      {"a.DOCM", TDocumentKind::Word},
      {"a.DotX", TDocumentKind::Word},
      {"a.xlsx", TDocumentKind::Excel},
      {"a.xlsm", TDocumentKind::Excel},
      {"a.pptx", TDocumentKind::PowerPoint},
      {"a.pptm", TDocumentKind::PowerPoint},
      {"a.odt", TDocumentKind::OpenDocument},
      {"a.ods", TDocumentKind::OpenDocument},
      {"a.ODP", TDocumentKind::OpenDocument},
      {"a.fodt", TDocumentKind::FlatOpenDocument},
      {"a.fods", TDocumentKind::FlatOpenDocument},
      {"a.fodp", TDocumentKind::FlatOpenDocument},
      {"報告.pdf", TDocumentKind::Pdf},
      {"x.tar.PDF", TDocumentKind::Pdf},
      {"a.doc", TDocumentKind::None},
      {"a.docx.bak", TDocumentKind::None},
      {"docx", TDocumentKind::None},
      {".docx", TDocumentKind::Word},
      {"a.", TDocumentKind::None},
      {"", TDocumentKind::None},
      {"a.docxx", TDocumentKind::None},
      {"a.ｄｏｃｘ", TDocumentKind::None},  // full-width letters are not ASCII ones
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DocumentKindOf(c.Name), c.Kind);
  }
}

// Pretty-printed between elements, as some writers do: only w:t is text.
const std::string kWordBody = kXmlDecl + "<w:document xmlns:w=\"" + kWordNs +
                              "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">\n"
                              "<w:body>\n"
                              // Runs split by spelling marks, a revision, a hyperlink; a tab and a line break.
                              "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>\n"
                              "  <w:r><w:t>見積</w:t></w:r><w:proofErr w:type=\"spellStart\"/>\n"
                              "  <w:r><w:t>書の</w:t></w:r><w:proofErr w:type=\"spellEnd\"/>\n"
                              "  <w:ins w:id=\"1\"><w:r><w:t xml:space=\"preserve\">送付 </w:t></w:r></w:ins>\n"
                              "  <w:del w:id=\"2\"><w:r><w:delText>削除</w:delText></w:r></w:del>\n"
                              "  <w:hyperlink r:id=\"rId9\" xmlns:r=\"x\"><w:r><w:t>リンク</w:t></w:r></w:hyperlink>\n"
                              "  <w:r><w:tab/><w:t>A</w:t><w:br/><w:t>B</w:t><w:noBreakHyphen/><w:t>1</w:t></w:r>\n"
                              "</w:p>\n"
                              // Ruby: the base text joins the line, the reading does not.
                              "<w:p><w:r><w:ruby><w:rubyPr/><w:rt><w:r><w:t>ふりがな</w:t></w:r></w:rt>"
                              "<w:rubyBase><w:r><w:t>振仮名</w:t></w:r></w:rubyBase></w:ruby></w:r>"
                              "<w:r><w:t>の例</w:t></w:r></w:p>\n"
                              // A simple field and a complex one: their results, not their codes.
                              "<w:p><w:r><w:t>頁</w:t></w:r><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r>"
                              "</w:fldSimple><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                              "<w:r><w:instrText> HYPERLINK \"x\" </w:instrText></w:r>"
                              "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>結果</w:t></w:r>"
                              "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>\n"
                              // A text box, once as the Choice and again as its Fallback copy.
                              "<w:p><w:r><w:t>前</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
                              "<w:drawing><w:txbxContent><w:p><w:r><w:t>箱の中</w:t></w:r></w:p></w:txbxContent>"
                              "</w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>箱の中"
                              "</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent>"
                              "</w:r><w:r><w:t>後</w:t></w:r></w:p>\n"
                              // A prefix bound to another namespace for one element only.
                              "<w:p><w:r><w:t>表</w:t></w:r><w:r xmlns:w=\"urn:example:other\"><w:t>別の名前空間</w:t>"
                              "</w:r><w:r><w:t>示</w:t></w:r></w:p>\n"
                              "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>セル1</w:t></w:r></w:p></w:tc>"
                              "<w:tc><w:p><w:r><w:t>セル2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>\n"
                              "<w:p/><w:sectPr/></w:body></w:document>";

// Wraps a main part in the other members of a Word file. The relationships write their targets in
// two ways: header1.xml is relative to the word folder, while /word/comments.xml starts at the
// root of the package. The target of rId9 is a web address with no member behind it, and it must
// not make extraction fail. The text of header, footnotes and comments follows the body in the
// order of the relationships.
std::vector<TMember> WordPackage(const std::string& body) {
  // The content types part is an empty list, so nothing about the other parts can be learnt from
  // it.
  return {
      {"[Content_Types].xml", kXmlDecl + "<Types/>"},
      {"_rels/.rels", Relationships({{"rId1", "officeDocument", "word/document.xml"}})},
      {"word/document.xml", body},
      {"word/_rels/document.xml.rels", Relationships({{"rId1", "styles", "styles.xml"},
                                                      {"rId2", "header", "header1.xml"},
                                                      {"rId3", "footnotes", "footnotes.xml"},
                                                      {"rId4", "comments", "/word/comments.xml"},
                                                      {"rId9", "hyperlink", "https://example.org/", true}})},
      {"word/styles.xml", kXmlDecl + "<w:styles xmlns:w=\"" + kWordNs +
                              "\"><w:style><w:name w:val=\"x\"/><w:t>スタイル</w:t></w:style></w:styles>"},
      // Any prefix, or none, names the same namespace.
      {"word/header1.xml", kXmlDecl + "<hdr xmlns=\"" + kWordNs + "\"><p><r><t>ヘッダー</t></r></p></hdr>"},
      {"word/footnotes.xml", kXmlDecl + "<x:footnotes xmlns:x=\"" + kWordNs +
                                 "\"><x:footnote><x:p><x:r><x:t>脚注</x:t></x:r></x:p></x:footnote></x:footnotes>"},
      {"word/comments.xml", kXmlDecl + "<w:comments xmlns:w=\"" + kWordNs +
                                "\"><w:comment><w:p><w:r><w:t>コメント</w:t></w:r></w:p></w:comment></w:comments>"},
  };
}

// The pieces of a paragraph join without separators: 見積, 書の, 送付 with its kept space, and リンク. The
// w:tab and w:br between the letters become a space each and w:noBreakHyphen a hyphen, which gives
// A B-1. The w:tab under w:pPr describes a tab stop and is not a character. Deleted text and field
// codes have elements of their own and stay out, while the field results 1 and 結果 appear.
TEST(DocumentText, WordJoinsRunsAndKeepsRubyBaseOnly) {
  TempTree tree;
  WriteZip(tree.Path("a.docx"), WordPackage(kWordBody));
  const TExtracted got = Extract(tree.Path("a.docx"), TDocumentKind::Word);
  // The text box paragraph ends before the one around it, so 箱の中 comes out as a line first and 前
  // and 後 then join as if nothing stood between them. It appears once although the body holds it
  // twice. The run whose w prefix is bound elsewhere adds nothing, so 表 and 示 join too. The empty
  // w:p adds no line.
  EXPECT_EQ(got.Status, TExtractStatus::Ok);
  // The styles part is not referred to as text, so its w:t is not read.
  EXPECT_EQ(
      got.Text,
      "見積書の送付 リンク A B-1\n振仮名の例\n頁1結果\n箱の中\n前後\n表示\nセル1\nセル2\nヘッダー\n脚注\nコメント\n");
}

// Text in a workbook sits in three places: names in the workbook part, inline strings and formula
// results in the sheets, and a shared table that cells refer to by index. The test fixes the order
// in which they are reported.
TEST(DocumentText, ExcelCellsSharedStringsAndSheetNamesWithoutPhoneticRuns) {
  TempTree tree;
  const std::string s = std::string("xmlns=\"") + kSheetNs + "\"";
  WriteZip(tree.Path("a.xlsx"),
           {
               {"_rels/.rels", Relationships({{"rId1", "officeDocument", "xl/workbook.xml"}})},
               {"xl/workbook.xml", kXmlDecl + "<workbook " + s + " xmlns:r=\"" + kOfficeRelNs +
                                       "\"><sheets><sheet name=\"売上\" sheetId=\"1\" r:id=\"rId1\"/>"
                                       "<sheet name=\"経費\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
               {"xl/_rels/workbook.xml.rels", Relationships({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                             {"rId2", "worksheet", "worksheets/sheet2.xml"},
                                                             {"rId3", "sharedStrings", "sharedStrings.xml"}})},
               // The phonetic runs hold the readings: トウキョウ, オオサカ are decoys.
               {"xl/sharedStrings.xml",
                kXmlDecl + "<sst " + s +
                    "><si><t>東京都</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh><phoneticPr fontId=\"1\"/></si>"
                    "<si><r><t>大阪</t></r><r><rPr><b/></rPr><t>支店</t></r><rPh sb=\"0\" eb=\"2\"><t>オオサカ</t>"
                    "</rPh></si></sst>"},
               // A shared-string cell, a number, an inline rich string, a formula's text, a boolean.
               {"xl/worksheets/sheet1.xml",
                kXmlDecl + "<worksheet " + s +
                    "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>42</v></c>"
                    "<c r=\"C1\" t=\"inlineStr\"><is><r><t>直接</t></r><r><t>入力</t></r><rPh><t>ちょくせつ</t>"
                    "</rPh></is></c><c r=\"D1\" t=\"str\"><f>A1&amp;\"様\"</f><v>東京都様</v></c>"
                    "<c r=\"E1\" t=\"b\"><v>1</v></c></row></sheetData></worksheet>"},
               {"xl/worksheets/sheet2.xml",
                kXmlDecl + "<x:worksheet xmlns:x=\"" + kSheetNs +
                    "\"><x:sheetData><x:row><x:c t=\"inlineStr\"><x:is><x:t>経費合計</x:t></x:is></x:c>"
                    "<x:c t=\"inlineStr\"><x:is><x:t>次のセル</x:t></x:is></x:c></x:row></x:sheetData>"
                    "</x:worksheet>"},
           });
  const TExtracted got = Extract(tree.Path("a.xlsx"), TDocumentKind::Excel);
  EXPECT_EQ(got.Status, TExtractStatus::Ok);
  // Sheet names come first, then the cells sheet by sheet, then the shared strings once. Cell A1
  // holds index 0 into the shared strings, and neither that 0 nor the number 42 or the boolean 1
  // is reported. For D1 the stored result counts, not the formula. The runs 大阪 and 支店 belong to
  // one string and join, whereas neighbouring cells stay on separate lines.
  EXPECT_EQ(got.Text, "売上\n経費\n直接入力\n東京都様\n経費合計\n次のセル\n東京都\n大阪支店\n");
}

// Slide order comes from p:sldIdLst, whose ids lead through the relationships to the files. rId3
// stands first and means slide2.xml, so 第一 precedes the text of slide1.xml. The notes are reached
// through the slide's own relationships, by a target that climbs out of the slides folder.
TEST(DocumentText, PowerPointSlidesInPresentationOrderWithTheirNotes) {
  TempTree tree;
  const std::string ns = std::string("xmlns:p=\"") + kPresentationNs + "\" xmlns:a=\"" + kDrawingNs + "\"";
  // The master and the notes get the same p:sld root as the slides, so the root element cannot be
  // what keeps the master's text out of the result.
  auto slide = [&](const std::string& shapes) {
    return kXmlDecl + "<p:sld " + ns + "><p:cSld><p:spTree>" + shapes + "</p:spTree></p:cSld></p:sld>";
  };
  WriteZip(tree.Path("a.pptx"),
           {
               {"_rels/.rels", Relationships({{"rId1", "officeDocument", "ppt/presentation.xml"}})},
               {"ppt/presentation.xml", kXmlDecl + "<p:presentation " + ns + " xmlns:r=\"" + kOfficeRelNs +
                                            "\"><p:sldMasterIdLst><p:sldMasterId r:id=\"rId1\"/></p:sldMasterIdLst>"
                                            "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId3\"/>"
                                            "<p:sldId id=\"257\" r:id=\"rId2\"/></p:sldIdLst></p:presentation>"},
               // The file names' order is not the slides' order.
               {"ppt/_rels/presentation.xml.rels", Relationships({{"rId1", "slideMaster", "slideMasters/m1.xml"},
                                                                  {"rId2", "slide", "slides/slide1.xml"},
                                                                  {"rId3", "slide", "slides/slide2.xml"}})},
               {"ppt/slideMasters/m1.xml", slide("<p:sp><p:txBody><a:p><a:r><a:t>マスター</a:t></a:r></a:p>"
                                                 "</p:txBody></p:sp>")},
               {"ppt/slides/slide2.xml", slide("<p:sp><p:txBody><a:bodyPr/><a:p><a:r><a:t>第</a:t></a:r>"
                                               "<a:r><a:t>一</a:t></a:r></a:p></p:txBody></p:sp>")},
               {"ppt/slides/_rels/slide2.xml.rels",
                Relationships({{"rId1", "notesSlide", "../notesSlides/notesSlide1.xml"}})},
               {"ppt/notesSlides/notesSlide1.xml",
                slide("<p:sp><p:txBody><a:p><a:r><a:t>ノート</a:t></a:r></a:p></p:txBody></p:sp>")},
               {"ppt/slides/slide1.xml",
                slide("<p:sp><p:txBody><a:p><a:r><a:t>第二</a:t></a:r><a:br/><a:r><a:t>行</a:t></a:r></a:p>"
                      "<a:p><a:r><a:t>別の段落</a:t></a:r></a:p></p:txBody></p:sp>"
                      "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody><a:p><a:r>"
                      "<a:t>表A</a:t></a:r></a:p></a:txBody></a:tc><a:tc><a:txBody><a:p><a:r><a:t>表B</a:t>"
                      "</a:r></a:p></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic>"
                      "</p:graphicFrame>")},
           });
  const TExtracted got = Extract(tree.Path("a.pptx"), TDocumentKind::PowerPoint);
  EXPECT_EQ(got.Status, TExtractStatus::Ok);
  // The notes come directly after their own slide and before the next one. The a:br inside a
  // paragraph becomes a space, giving 第二 行, while a new a:p starts a new line, in table cells as
  // well.
  EXPECT_EQ(got.Text, "第一\nノート\n第二 行\n別の段落\n表A\n表B\n");
}

const std::string kOdfNs =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
// The paragraph under office:styles is a decoy inside a style definition. The one under
// office:master-styles is a page header, which a text document reports ahead of its body.
const std::string kOdfMasterStyles =
    "<office:styles><style:style style:name=\"P\"><text:p>定義</text:p></style:style></office:styles>"
    "<office:master-styles><style:master-page><style:header><text:p>ヘッダー</text:p></style:header>"
    "</style:master-page></office:master-styles>";
// Pairs text to keep with text to drop: the comment's paragraph against its author and date, the
// ruby base against its reading, the note's body against its citation number. The deleted
// paragraph and the image's encoded data must leave no trace.
const std::string kOdfBody =
    "<office:body><office:text>\n"
    "<text:p>コメント付き<office:annotation><dc:creator>山田</dc:creator><dc:date>2026-01-01</dc:date>"
    "<text:p>コメント</text:p></office:annotation>段落</text:p>\n"
    "<text:tracked-changes><text:changed-region><text:deletion><text:p>消した</text:p></text:deletion>"
    "</text:changed-region></text:tracked-changes>\n"
    "<text:h text:outline-level=\"1\">見出し</text:h>\n"
    "<text:p>a<text:s text:c=\"3\"/>b<text:tab/>c<text:line-break/>d</text:p>\n"
    "<text:p>  前後の\n   空白  <text:span>スパン</text:span></text:p>\n"
    "<text:p><text:ruby><text:ruby-base>振仮名</text:ruby-base><text:ruby-text>ふりがな</text:ruby-text>"
    "</text:ruby>の例</text:p>\n"
    "<text:p>本文<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
    "<text:note-body><text:p>注記</text:p></text:note-body></text:note>続き</text:p>\n"
    "<table:table table:name=\"表1\"><table:table-row><table:table-cell><text:p>セルA</text:p>"
    "</table:table-cell><table:table-cell><text:p>セルB</text:p></table:table-cell></table:table-row>"
    "</table:table>\n"
    "<text:p>画像<draw:frame><draw:image><office:binary-data>iVBORw0KGgo=</office:binary-data></draw:image>"
    "</draw:frame></text:p>\n"
    "</office:text></office:body>";
// Nested paragraphs finish before the one around them, so コメント precedes コメント付き段落 and 注記 precedes
// 本文続き. White space in the markup folds: the blanks before 前後の vanish, and the newline and three
// blanks after it become one space. Spaces asked for by text:s are kept in full, so a text:c of 3
// gives three between a and b, while the tab and the line break give one each.
const char* const kOdfText =
    "ヘッダー\nコメント\nコメント付き段落\n見出し\na   b c d\n前後の 空白 "
    "スパン\n振仮名の例\n注記\n本文続き\nセルA\nセルB\n画像\n";

TEST(DocumentText, OpenDocumentSpacesRubyNotesCellsAndHeadersPackagedAndFlat) {
  TempTree tree;
  WriteZip(tree.Path("a.odt"),
           {
               {"mimetype", "application/vnd.oasis.opendocument.text", true},
               {"META-INF/manifest.xml",
                kXmlDecl + "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                           "<manifest:file-entry manifest:full-path=\"content.xml\"/></manifest:manifest>"},
               {"styles.xml",
                kXmlDecl + "<office:document-styles " + kOdfNs + ">" + kOdfMasterStyles + "</office:document-styles>"},
               {"content.xml",
                kXmlDecl + "<office:document-content " + kOdfNs + ">" + kOdfBody + "</office:document-content>"},
           });
  // The flat form states its type in an attribute of the root element. The styles fragment again
  // stands before the body, so one expected string serves both forms.
  Put(tree.Path("a.fodt"), kXmlDecl + "<office:document " + kOdfNs +
                               " office:mimetype=\"application/vnd.oasis.opendocument.text\">" + kOdfMasterStyles +
                               kOdfBody + "</office:document>");

  const TExtracted packaged = Extract(tree.Path("a.odt"), TDocumentKind::OpenDocument);
  EXPECT_EQ(packaged.Status, TExtractStatus::Ok);
  EXPECT_EQ(packaged.Text, kOdfText);
  const TExtracted flat = Extract(tree.Path("a.fodt"), TDocumentKind::FlatOpenDocument);
  EXPECT_EQ(flat.Status, TExtractStatus::Ok);
  EXPECT_EQ(flat.Text, kOdfText);

  // A spreadsheet's sheet names are text, not its page headers' placeholders;
  // a text document's table names are not text.
  Put(tree.Path("a.fods"), kXmlDecl + "<office:document " + kOdfNs +
                               " office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">" +
                               kOdfMasterStyles +
                               "<office:body><office:spreadsheet><table:table table:name=\"見積\"><table:table-row>"
                               "<table:table-cell><text:p>品目</text:p></table:table-cell></table:table-row>"
                               "</table:table></office:spreadsheet></office:body></office:document>");
  // The page header that opens kOdfText is missing here, and the table name is reported although
  // 表1 was not. Both files go in as FlatOpenDocument, so the difference has to come from what the
  // document says about itself.
  EXPECT_EQ(Extract(tree.Path("a.fods"), TDocumentKind::FlatOpenDocument).Text, "見積\n品目\n");
}

// The descriptor belongs to the caller. Extraction has to find the start of the archive whatever
// the current offset is, and must leave that offset as it was.
TEST(DocumentText, ReadsByOffsetAndLeavesTheDescriptorWhereItWas) {
  TempTree tree;
  WriteZip(tree.Path("a.docx"), WordPackage(kWordBody));
  const int fd = open(tree.Path("a.docx").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Position 7 is past the start of the archive. A reader that went on from there would miss the
  // first bytes, and one that rewound the descriptor would be caught by the last check.
  ASSERT_EQ(lseek(fd, 7, SEEK_SET), 7);
  // Starts with other content, so that appending instead of replacing would fail the prefix check
  // below.
  std::string text = "stale";
  EXPECT_EQ(ExtractDocumentText(fd, TDocumentKind::Word, {}, text), TExtractStatus::Ok);
  // Both characters take three bytes in UTF-8, so six bytes hold exactly these two.
  EXPECT_EQ(text.substr(0, 6), "見積");
  // A seek of zero from the current position reports the offset without moving it. It would give
  // -1 if extraction had closed the descriptor.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 7);
  close(fd);
}

}  // namespace
}  // namespace trawler::documents
