// The text of one office document of each kind, as an office suite writes
// them: every run with its properties, every cell with its style, slides
// with their shape trees, and the package's other parts (styles, themes,
// layouts) that are never read for text. Typical sizes: a few pages of
// minutes, a quote sheet of some hundred rows, a deck of a dozen slides.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "documents/DocumentText.h"

namespace {

using namespace trawler::documents;

// Rels puts this before each relationship type, and the workbook and presentation bind the prefix
// r to it, so an r:id attribute and the relationship it points to use the same namespace.
const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// 26 characters of three UTF-8 bytes each, so every use adds 78 bytes of text.
const std::string kFiller = "本日の会議では来期の予算と人員配置について議論した。";

// Ids follow the order of the list, from rId1 up, so callers must order the pairs to suit the r:id
// values they write elsewhere. Types and targets go in unescaped and must hold no XML special
// characters.
std::string Rels(const std::vector<std::pair<std::string, std::string>>& rels) {
  std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  int id = 1;
  for (const auto& [type, target] : rels) {
    xml += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"" + kRelNs + "/" + type + "\" Target=\"" +
           target + "\"/>";
  }
  return xml + "</Relationships>";
}

// Parts an office suite writes that hold no text the search reads.
std::string Padding(std::size_t bytes) {
  std::string xml = "<x:styles xmlns:x=\"urn:example:styles\">";
  while (xml.size() < bytes) xml += "<x:style x:name=\"Normal\" x:font=\"MS Mincho\" x:size=\"10.5\"/>";
  // The loop stops at the first size not below `bytes`, and the closing tag comes on top, so the
  // part ends up a little longer than asked: 4000 gives 4062.
  return xml + "</x:styles>";
}

// The text goes in unescaped, so it must not contain & or <. The properties are longer than most
// of the texts passed in, which makes the reader skip more markup than it keeps.
std::string Run(const std::string& text) {
  return "<w:r><w:rPr><w:rFonts w:hint=\"eastAsia\" w:ascii=\"Century\" w:eastAsia=\"MS Mincho\"/><w:sz "
         "w:val=\"21\"/><w:lang w:eastAsia=\"ja-JP\"/></w:rPr><w:t xml:space=\"preserve\">" +
         text + "</w:t></w:r>";
}

using TMembers = std::vector<std::pair<std::string, std::string>>;

TMembers Word() {
  std::string body = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  for (int p = 0; p < 120; ++p) {
    // One paragraph's text is spread over three runs with proofing marks between them, so it comes
    // out whole only when the runs are joined. Paragraph 0 holds 78 + 7 + 78 = 163 bytes of text.
    body += "<w:p><w:pPr><w:jc w:val=\"both\"/><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr></w:pPr>" + Run(kFiller) +
            "<w:proofErr w:type=\"spellStart\"/>" + Run("第" + std::to_string(p) + "項") +
            "<w:proofErr w:type=\"spellEnd\"/>" + Run(kFiller) + "</w:p>";
  }
  body += "</w:body></w:document>";
  // The main part is reached through _rels/.rels, not by a fixed name. The styles and theme are
  // linked from the document as well, so a reader has to tell them apart by relationship type.
  return {{"_rels/.rels", Rels({{"officeDocument", "word/document.xml"}})},
          {"word/document.xml", body},
          {"word/_rels/document.xml.rels", Rels({{"styles", "styles.xml"}, {"theme", "theme/theme1.xml"}})},
          {"word/styles.xml", Padding(30000)},
          {"word/theme/theme1.xml", Padding(8000)}};
}

TMembers Excel() {
  std::string strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  // Each item also carries a phonetic reading in a t element of its own, nested in rPh. A reader
  // that gathers every t would add the reading to the cell's text.
  for (int i = 0; i < 200; ++i)
    strings += "<si><t>品目" + std::to_string(i) +
               "</t><rPh sb=\"0\" eb=\"2\"><t>ヒンモク</t></rPh><phoneticPr "
               "fontId=\"1\"/></si>";
  strings += "</sst>";
  std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (int r = 1; r <= 200; ++r) {
    const std::string row = std::to_string(r);
    // Column A holds an index into the shared strings (t="s"), counted from 0 while rows count
    // from 1; the other cells hold their numbers directly. Row 3 has index 2 (品目2), 3600, 3 % 7 +
    // 1 = 4, and the formula B3*C3 with its stored result 14400.
    sheet += "<row r=\"" + row + "\" spans=\"1:4\"><c r=\"A" + row + "\" s=\"3\" t=\"s\"><v>" + std::to_string(r - 1) +
             "</v></c><c r=\"B" + row + "\" s=\"4\"><v>" + std::to_string(r * 1200) + "</v></c><c r=\"C" + row +
             "\" s=\"4\"><v>" + std::to_string(r % 7 + 1) + "</v></c><c r=\"D" + row + "\" s=\"5\"><f>B" + row + "*C" +
             row + "</f><v>" + std::to_string(r * 1200 * (r % 7 + 1)) + "</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  // The worksheet must stay first in the workbook's relationships: that makes it rId1, the id the
  // sheet element names.
  return {{"_rels/.rels", Rels({{"officeDocument", "xl/workbook.xml"}})},
          {"xl/workbook.xml",
           "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + kRelNs +
               "\"><sheets><sheet name=\"見積\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
          {"xl/_rels/workbook.xml.rels", Rels({{"worksheet", "worksheets/sheet1.xml"},
                                               {"sharedStrings", "sharedStrings.xml"},
                                               {"styles", "styles.xml"}})},
          {"xl/sharedStrings.xml", strings},
          {"xl/worksheets/sheet1.xml", sheet},
          {"xl/styles.xml", Padding(20000)}};
}

TMembers PowerPoint() {
  const std::string ns =
      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
      kRelNs + "\"";
  // Wraps one text in a whole shape with placeholder, position and size. Every shape gets the same
  // id and name, so only the text tells them apart.
  auto shape = [](const std::string& text) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr>"
           "<p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" y=\"274638\"/>"
           "<a:ext cx=\"8229600\" cy=\"1143000\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r>"
           "<a:rPr lang=\"ja-JP\" altLang=\"en-US\" dirty=\"0\"/><a:t>" +
           text + "</a:t></a:r></a:p></p:txBody></p:sp>";
  };
  TMembers members{{"_rels/.rels", Rels({{"officeDocument", "ppt/presentation.xml"}})}};
  std::string list;
  std::vector<std::pair<std::string, std::string>> rels;
  for (int s = 1; s <= 12; ++s) {
    const std::string n = std::to_string(s);
    // Slide ids start at 256, the lowest the format allows. The r:id matches because `rels` gains
    // one entry per pass and Rels numbers them from 1: slide 3 is the third entry, rId3.
    list += "<p:sldId id=\"" + std::to_string(255 + s) + "\" r:id=\"rId" + n + "\"/>";
    rels.emplace_back("slide", "slides/slide" + n + ".xml");
    members.push_back({"ppt/slides/slide" + n + ".xml", "<p:sld " + ns + "><p:cSld><p:spTree>" + shape("スライド" + n) +
                                                            shape(kFiller) + shape(kFiller) +
                                                            "</p:spTree></p:cSld></p:sld>"});
    // The notes come second, after the layout, so they have to be found by type and not by
    // position. Targets are relative to the slide's own folder, hence the "../".
    members.push_back(
        {"ppt/slides/_rels/slide" + n + ".xml.rels", Rels({{"slideLayout", "../slideLayouts/slideLayout1.xml"},
                                                           {"notesSlide", "../notesSlides/notesSlide" + n + ".xml"}})});
    members.push_back(
        {"ppt/notesSlides/notesSlide" + n + ".xml",
         "<p:notes " + ns + "><p:cSld><p:spTree>" + shape("ノート" + n) + "</p:spTree></p:cSld></p:notes>"});
  }
  // Every slide links to layout 1 only; the other ten just add members to the archive's directory.
  for (int l = 1; l <= 11; ++l)
    members.push_back({"ppt/slideLayouts/slideLayout" + std::to_string(l) + ".xml", Padding(4000)});
  members.push_back({"ppt/slideMasters/slideMaster1.xml", Padding(12000)});
  // Added after the loop because `list` is complete only then. The padding is an element with its
  // own namespace declaration, so it can nest here and the XML stays well formed.
  members.push_back({"ppt/presentation.xml", "<p:presentation " + ns + "><p:sldIdLst>" + list + "</p:sldIdLst>" +
                                                 Padding(3000) + "</p:presentation>"});
  members.push_back({"ppt/_rels/presentation.xml.rels", Rels(rels)});
  return members;
}

// This format has no relationship parts: the text sits in content.xml, a fixed name. The span in
// mid-paragraph splits the text much as the runs do in Word.
TMembers OpenDocument() {
  std::string body =
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
  for (int p = 0; p < 120; ++p)
    body += "<text:p text:style-name=\"P1\">" + kFiller + "<text:span text:style-name=\"T1\">第" + std::to_string(p) +
            "項</text:span>" + kFiller + "</text:p>";
  body += "</office:text></office:body></office:document-content>";
  return {{"mimetype", "application/vnd.oasis.opendocument.text"},
          {"META-INF/manifest.xml",
           "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
           "<manifest:file-entry manifest:full-path=\"/\"/><manifest:file-entry manifest:full-path=\"content.xml\"/>"
           "</manifest:manifest>"},
          {"content.xml", body},
          {"styles.xml", Padding(30000)}};
}

// The sources point into `members` without copying (last argument 0), and libzip reads them only
// in zip_close, so `members` must live until then. An existing file at `path` is replaced.
std::string WriteZip(const std::string& path, const TMembers& members) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& [name, data] : members)
    zip_file_add(zip, name.c_str(), zip_source_buffer(zip, data.data(), data.size(), 0), 0);
  zip_close(zip);
  return path;
}

// `make` builds the package and `name` ends the file name and gives the kind, so its extension
// must fit what `make` returns. The process id keeps concurrent runs apart.
void BM_DocumentText(benchmark::State& state, TMembers (*make)(), const char* name) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("trawler-bench-" + std::to_string(::getpid()) + "-" + name)).string();
  // The members are a temporary that lives to the end of this statement, by which time the archive
  // has been written.
  WriteZip(path, make());
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const TDocumentKind kind = DocumentKindOf(name);
  // One string and one descriptor serve all iterations, so the string's memory may be reused and
  // extraction must not depend on the file offset the last pass left.
  std::string text;
  for (auto _ : state) {
    if (ExtractDocumentText(fd, kind, {}, text) != TExtractStatus::Ok) state.SkipWithError("not Ok");
    benchmark::DoNotOptimize(text.data());
  }
  // The compressed size on disk, read before the file is removed; text_bytes is the size of the
  // last extraction.
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.counters["text_bytes"] = static_cast<double>(text.size());
  close(fd);
  std::filesystem::remove(path);
}

BENCHMARK_CAPTURE(BM_DocumentText, docx, Word, "minutes.docx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DocumentText, xlsx, Excel, "quote.xlsx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DocumentText, pptx, PowerPoint, "deck.pptx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DocumentText, odt, OpenDocument, "minutes.odt")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
