/*
 * Drives an expat parser over an XML document and passes its elements and text to a handler, with
 * prefixes already turned into namespace values. Feed pushes bytes in, and expat calls back into
 * the static functions, which recover the stream from the user data pointer. They share a depth
 * counter, a stack of prefix bindings and the depth of a skipped element. Start and end callbacks
 * must keep these in step, because names are resolved against whatever bindings are on the stack
 * at that moment.
 */
#include "documents/XmlStream.h"

#include <cstring>
#include <expat.h>

namespace trawler::documents {

namespace {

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

TXmlNs NsOfUri(std::string_view uri) {
  if (uri.empty()) return TXmlNs::None;  // xmlns="" undoes a default namespace
  for (const TKnownNs& known : kKnownNs) {
    if (known.Uri == uri) return known.Ns;
  }
  // An unknown URI still yields a binding, so a prefix redeclared for a foreign namespace hides
  // its outer meaning instead of falling through to it.
  return TXmlNs::Other;
}

// "xmlns" declares the default namespace, "xmlns:p" the prefix p.
bool IsDeclaration(const char* name, std::string_view& prefix) {
  // Five matching characters mean name[5] is at worst the terminator, so reading it below stays in
  // bounds.
  if (std::strncmp(name, "xmlns", 5) != 0) return false;
  if (name[5] == '\0') {
    prefix = {};
    return true;
  }
  if (name[5] != ':') return false;
  prefix = name + 6;
  return true;
}

}  // namespace

const char* TXmlAttributes::Find(TXmlNs ns, std::string_view local) const {
  for (const char** a = FRaw; a[0]; a += 2) {
    // The raw list alternates names and values up to a null name. The value returned is expat's
    // own memory, valid only during the Start call.
    if (FStream.Resolve(a[0], true).Is(ns, local)) return a[1];
  }
  return nullptr;
}

TXmlNs TXmlStream::Bound(std::string_view prefix) const {
  // Searched from the innermost binding outwards, so a redeclared prefix shadows the outer one
  // until its element ends.
  for (auto b = FBindings.rbegin(); b != FBindings.rend(); ++b) {
    if (b->Prefix == prefix) return b->Ns;
  }
  // No default namespace: none. An undeclared prefix (or xml:, xmlns:): none we read.
  return prefix.empty() ? TXmlNs::None : TXmlNs::Other;
}

TXmlName TXmlStream::Resolve(const char* name, bool attribute) const {
  const char* colon = std::strchr(name, ':');
  if (!colon) return {attribute ? TXmlNs::None : Bound({}), name};
  // With w bound to Word, "w:val" gives Word and "val". Both views point into the parser's name,
  // so a handler that keeps the name must copy it.
  return {Bound(std::string_view(name, static_cast<std::size_t>(colon - name))), colon + 1};
}

TXmlStream::TXmlStream(TXmlHandler& handler, std::uint32_t maxDepth)
    : FParser(XML_ParserCreate(nullptr)), FHandler(handler), FMaxDepth(maxDepth) {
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
  // The first reason is kept, and it is set before the stop makes XML_Parse fail, so Feed does not
  // replace LimitReached with Corrupt.
  if (FStatus == TExtractStatus::Ok) FStatus = status;
  XML_StopParser(FParser, XML_FALSE);
}

bool TXmlStream::Feed(const char* data, std::size_t size, bool last) {
  if (FStatus != TExtractStatus::Ok || FHandler.Done()) return false;
  if (XML_Parse(FParser, data, static_cast<int>(size), last) != XML_STATUS_OK) {
    // A deliberate stop also comes back as a parse error; only one that neither a refusal nor the
    // handler caused means broken XML.
    if (FStatus == TExtractStatus::Ok && !FHandler.Done()) FStatus = TExtractStatus::Corrupt;
    return false;
  }
  return FStatus == TExtractStatus::Ok && !FHandler.Done();
}

void TXmlStream::OnStart(void* self, const char* name, const char** attributes) {
  auto& s = *static_cast<TXmlStream*>(self);
  // The root is at depth 1, which leaves 0 free to mean "nothing skipped". Skipped elements count
  // towards the limit too.
  if (++s.FDepth > s.FMaxDepth) return s.Refuse(TExtractStatus::LimitReached);
  if (s.FSkipDepth) return;
  std::string_view prefix;
  // All declarations are recorded before any name is resolved, since they apply to their own
  // element and its attributes in whatever order they are written.
  for (const char** a = attributes; a[0]; a += 2) {
    if (IsDeclaration(a[0], prefix)) s.FBindings.push_back({std::string(prefix), NsOfUri(a[1]), s.FDepth});
  }
  if (!s.FHandler.Start(s.Resolve(name, false), TXmlAttributes(attributes, s))) s.FSkipDepth = s.FDepth;
  if (s.FHandler.Done()) XML_StopParser(s.FParser, XML_FALSE);
}

void TXmlStream::OnEnd(void* self, const char* name) {
  auto& s = *static_cast<TXmlStream*>(self);
  const std::uint32_t depth = s.FDepth--;
  // If the skipped element is at depth 3, a child ending at depth 4 returns here; only the end at
  // depth 3 clears the skip. That element gets no End call, but its bindings are still popped,
  // having been pushed before Start refused it.
  if (s.FSkipDepth && depth != s.FSkipDepth) return;
  if (s.FSkipDepth) {
    s.FSkipDepth = 0;
  } else {
    s.FHandler.End(s.Resolve(name, false));
  }
  while (!s.FBindings.empty() && s.FBindings.back().Depth >= depth) s.FBindings.pop_back();
}

void TXmlStream::OnText(void* self, const char* text, int length) {
  auto& s = *static_cast<TXmlStream*>(self);
  if (s.FSkipDepth) return;
  // Expat's text is not null-terminated, so the length has to travel with it.
  s.FHandler.Text(std::string_view(text, static_cast<std::size_t>(length)));
  if (s.FHandler.Done()) XML_StopParser(s.FParser, XML_FALSE);
}

// Expat calls this before it reads the internal subset, so the parse stops before an entity can be
// declared there.
void TXmlStream::OnDoctype(void* self, const char*, const char*, const char*, int) {
  static_cast<TXmlStream*>(self)->Refuse(TExtractStatus::Corrupt);
}

}  // namespace trawler::documents
