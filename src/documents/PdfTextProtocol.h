#pragma once

#include <cstdint>

// The frames between the PDF text client and its helper, over a socket pair.
// Client to helper: one TPdfRequest, with the PDF's descriptor passed beside
// it. Helper to client: one TPdfReply, then TextBytes bytes of UTF-8 text
// (none unless the status is Ok). Both ends run on the same machine from the
// same build, so the frames are in the machine's byte order.
namespace trawler::documents {

constexpr std::uint32_t kPdfProtocolMagic = 0x54504454;  // "TDPT"

struct TPdfRequest {
  std::uint32_t Magic = kPdfProtocolMagic;
  std::uint32_t Reserved = 0;
  std::uint64_t MaxTextBytes = 0;
};

struct TPdfReply {
  std::uint32_t Magic = kPdfProtocolMagic;
  std::uint32_t Status = 0;  // a TExtractStatus
  std::uint64_t TextBytes = 0;
};

}  // namespace trawler::documents
