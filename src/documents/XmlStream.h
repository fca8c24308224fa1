#pragma once

#include "documents/DocumentText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct XML_ParserStruct;

namespace trawler::documents {

// The namespaces whose elements carry document text. Names are compared by
// namespace, never by prefix: writers choose their own prefixes, or none.
enum class TXmlNs : std::uint8_t {
  None,  // no namespace
  Other,
  Word,
  Sheet,
  Drawing,
  Presentation,
  PackageRelationships,
  OfficeRelationships,
  MarkupCompatibility,
  OdfOffice,
  OdfText,
  OdfTable,
  OdfManifest,
};

struct TXmlName {
  TXmlNs Ns = TXmlNs::None;
  std::string_view Local;

  bool Is(TXmlNs ns, std::string_view local) const { return Ns == ns && Local == local; }
};

class TXmlStream;

// An element's attributes as the handler gets them. An attribute without a
// prefix is in no namespace (TXmlNs::None), whatever the default namespace.
class TXmlAttributes {
 public:
  TXmlAttributes(const char** raw, const TXmlStream& stream) : FRaw(raw), FStream(stream) {}
  // The value, or null.
  const char* Find(TXmlNs ns, std::string_view local) const;

 private:
  const char** FRaw;
  const TXmlStream& FStream;
};

class TXmlHandler {
 public:
  virtual ~TXmlHandler() = default;
  // False skips the element's whole content (its children and their text).
  virtual bool Start(TXmlName name, const TXmlAttributes& attributes) = 0;
  // Only for the elements whose Start returned true.
  virtual void End(TXmlName name) = 0;
  // Character data, in pieces; never for a skipped element's content.
  virtual void Text(std::string_view text) = 0;
  // True once the handler wants no more of the document (its text is full).
  virtual bool Done() const { return false; }
};

// One XML document parsed as it arrives, piece by piece, never held whole.
// A document type declaration (and so any entity declaration) is refused
// (Corrupt), as is nesting deeper than the limit (LimitReached).
// Prefixes are resolved here rather than by the parser's namespace mode,
// which expands every element's and attribute's name into a new string and
// so takes as long again as the parse itself on the attribute-heavy XML
// office suites write.
class TXmlStream {
 public:
  TXmlStream(TXmlHandler& handler, std::uint32_t maxDepth);
  TXmlStream(const TXmlStream&) = delete;
  TXmlStream& operator=(const TXmlStream&) = delete;
  ~TXmlStream();

  // False once the document is refused or broken, or the handler is done.
  bool Feed(const char* data, std::size_t size, bool last);
  // Ok also when the handler stopped it.
  TExtractStatus Status() const { return FStatus; }

 private:
  static void OnStart(void* self, const char* name, const char** attributes);
  static void OnEnd(void* self, const char* name);
  static void OnText(void* self, const char* text, int length);
  static void OnDoctype(void* self, const char*, const char*, const char*, int);
  void Refuse(TExtractStatus status);
  // The namespace bound to the prefix where the parse is ("" for the default).
  TXmlNs Bound(std::string_view prefix) const;
  // An element's name (which the default namespace applies to) or, with
  // `attribute`, an attribute's (which it does not).
  TXmlName Resolve(const char* name, bool attribute) const;
  friend class TXmlAttributes;

  struct TBinding {
    std::string Prefix;
    TXmlNs Ns;
    std::uint32_t Depth;  // of the element that declares it
  };

  XML_ParserStruct* FParser;
  TXmlHandler& FHandler;
  std::uint32_t FMaxDepth;
  std::uint32_t FDepth = 0;
  std::uint32_t FSkipDepth = 0;  // the depth of the element being skipped; 0: none
  TExtractStatus FStatus = TExtractStatus::Ok;
  std::vector<TBinding> FBindings;  // innermost last
};

}  // namespace trawler::documents
