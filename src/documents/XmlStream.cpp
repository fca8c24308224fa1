#include "documents/XmlStream.h"

#include <cstring>
#include <expat.h>

namespace trawler::documents {

namespace {

// Expat joins a namespace and a local name with this; a namespace name is a
// URI, which holds no space.
constexpr char kNsSeparator = ' ';

struct TKnownNs {
  std::string_view Uri;
  TXmlNs Ns;
};

// The transitional and the strict names of each office namespace.
constexpr TKnownNs kKnownNs[] = {
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", TXmlNs::Word},
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", TXmlNs::Sheet},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", TXmlNs::Drawing},
    {"http://schemas.openxmlformats.org/presentationml/2006/main", TXmlNs::Presentation},
    {"http://schemas.openxmlformats.org/package/2006/relationships", TXmlNs::PackageRelationships},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", TXmlNs::OfficeRelationships},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", TXmlNs::MarkupCompatibility},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", TXmlNs::Word},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", TXmlNs::Sheet},
    {"http://purl.oclc.org/ooxml/drawingml/main", TXmlNs::Drawing},
    {"http://purl.oclc.org/ooxml/presentationml/main", TXmlNs::Presentation},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", TXmlNs::OfficeRelationships},
    {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", TXmlNs::OdfOffice},
    {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", TXmlNs::OdfText},
    {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", TXmlNs::OdfTable},
    {"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0", TXmlNs::OdfManifest},
};

TXmlName SplitName(const char* name) {
  const char* separator = std::strchr(name, kNsSeparator);
  if (!separator) return {TXmlNs::None, name};
  const std::string_view uri(name, static_cast<std::size_t>(separator - name));
  TXmlName result{TXmlNs::Other, separator + 1};
  for (const TKnownNs& known : kKnownNs) {
    if (known.Uri == uri) {
      result.Ns = known.Ns;
      break;
    }
  }
  return result;
}

}  // namespace

const char* FindAttribute(const char** attributes, TXmlNs ns, std::string_view local) {
  for (const char** a = attributes; a[0]; a += 2) {
    if (SplitName(a[0]).Is(ns, local)) return a[1];
  }
  return nullptr;
}

TXmlStream::TXmlStream(TXmlHandler& handler, std::uint32_t maxDepth)
    : FParser(XML_ParserCreateNS(nullptr, kNsSeparator)), FHandler(handler), FMaxDepth(maxDepth) {
  if (!FParser) {
    FStatus = TExtractStatus::Failed;
    return;
  }
  XML_SetUserData(FParser, this);
  XML_SetElementHandler(FParser, &OnStart, &OnEnd);
  XML_SetCharacterDataHandler(FParser, &OnText);
  XML_SetStartDoctypeDeclHandler(FParser, &OnDoctype);
  XML_SetParamEntityParsing(FParser, XML_PARAM_ENTITY_PARSING_NEVER);
}

TXmlStream::~TXmlStream() {
  if (FParser) XML_ParserFree(FParser);
}

void TXmlStream::Refuse(TExtractStatus status) {
  if (FStatus == TExtractStatus::Ok) FStatus = status;
  XML_StopParser(FParser, XML_FALSE);
}

bool TXmlStream::Feed(const char* data, std::size_t size, bool last) {
  if (FStatus != TExtractStatus::Ok || FHandler.Done()) return false;
  if (XML_Parse(FParser, data, static_cast<int>(size), last) != XML_STATUS_OK) {
    if (FStatus == TExtractStatus::Ok && !FHandler.Done()) FStatus = TExtractStatus::Corrupt;
    return false;
  }
  return FStatus == TExtractStatus::Ok && !FHandler.Done();
}

void TXmlStream::OnStart(void* self, const char* name, const char** attributes) {
  auto& s = *static_cast<TXmlStream*>(self);
  if (++s.FDepth > s.FMaxDepth) return s.Refuse(TExtractStatus::LimitReached);
  if (s.FSkipDepth) return;
  if (!s.FHandler.Start(SplitName(name), attributes)) s.FSkipDepth = s.FDepth;
  if (s.FHandler.Done()) XML_StopParser(s.FParser, XML_FALSE);
}

void TXmlStream::OnEnd(void* self, const char* name) {
  auto& s = *static_cast<TXmlStream*>(self);
  const std::uint32_t depth = s.FDepth--;
  if (s.FSkipDepth) {
    if (depth == s.FSkipDepth) s.FSkipDepth = 0;
    return;
  }
  s.FHandler.End(SplitName(name));
}

void TXmlStream::OnText(void* self, const char* text, int length) {
  auto& s = *static_cast<TXmlStream*>(self);
  if (s.FSkipDepth) return;
  s.FHandler.Text(std::string_view(text, static_cast<std::size_t>(length)));
  if (s.FHandler.Done()) XML_StopParser(s.FParser, XML_FALSE);
}

void TXmlStream::OnDoctype(void* self, const char*, const char*, const char*, int) {
  static_cast<TXmlStream*>(self)->Refuse(TExtractStatus::Corrupt);
}

}  // namespace trawler::documents
