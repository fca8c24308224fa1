#include "documents/DocumentText.h"

#include <gtest/gtest.h>

#include <string>

namespace trawler::documents {
namespace {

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

}  // namespace
}  // namespace trawler::documents
