#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trawler::documents {

// The units of a document's text (paragraphs, cells, shapes' paragraphs),
// written out as lines. A unit may open inside another (a text box or a
// note inside a paragraph): it is a line of its own, and the text around it
// stays one line. A unit's text never holds a line break: CR, LF and tab
// become spaces. Empty units are left out.
class TTextUnits {
 public:
  TTextUnits(std::string& out, std::uint64_t maxBytes) : FOut(out), FMaxBytes(maxBytes) {}

  void Open();
  // Into the innermost open unit; nothing while none is open.
  void Append(std::string_view text);
  // The same, with each run of spaces, tabs and line breaks as one space and
  // none at the unit's start (the white-space rule of OpenDocument text).
  void AppendCollapsed(std::string_view text);
  void AppendSpaces(std::size_t count);
  void Close();
  // Closes what is still open, at the document's end.
  void CloseAll();

  bool InUnit() const { return FDepth > 0; }
  // True once the text reached its cap; nothing more is taken.
  bool Full() const { return FFull; }

 private:
  bool Room(std::size_t bytes);

  std::string& FOut;
  std::uint64_t FMaxBytes;
  std::uint64_t FBytes = 0;  // in FOut and in the open units
  bool FFull = false;
  // The open units, innermost last; the strings keep their capacity between units.
  std::vector<std::string> FOpen;
  std::size_t FDepth = 0;
  bool FAfterSpace = true;  // for AppendCollapsed: the innermost unit ends with a collapsed space or is empty
};

}  // namespace trawler::documents
