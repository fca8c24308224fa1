#pragma once

#include "documents/DocumentText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// The value of an element's attribute, or null; `attributes` as the handler
// gets them.
const char* FindAttribute(const char** attributes, TXmlNs ns, std::string_view local);

class TXmlHandler {
 public:
  virtual ~TXmlHandler() = default;
  // False skips the element's whole content (its children and their text).
  virtual bool Start(TXmlName name, const char** attributes) = 0;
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

  XML_ParserStruct* FParser;
  TXmlHandler& FHandler;
  std::uint32_t FMaxDepth;
  std::uint32_t FDepth = 0;
  std::uint32_t FSkipDepth = 0;  // the depth of the element being skipped; 0: none
  TExtractStatus FStatus = TExtractStatus::Ok;
};

}  // namespace trawler::documents
