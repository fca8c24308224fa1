#pragma once

#include "documents/DocumentText.h"

#include <fcntl.h>
#include <ostream>
#include <string>
#include <unistd.h>

namespace trawler::documents {

// Test failures name the status.
inline void PrintTo(TExtractStatus status, std::ostream* out) { *out << ExtractStatusText(status); }

}  // namespace trawler::documents

namespace trawler::documents::test {

struct TExtracted {
  TExtractStatus Status;
  std::string Text;
};

// Opens the file, extracts its text as the search does, and closes it.
inline TExtracted Extract(const std::string& path, TDocumentKind kind, const TExtractLimits& limits = {}) {
  TExtracted result{TExtractStatus::ReadError, {}};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  result.Status = ExtractDocumentText(fd, kind, limits, result.Text);
  close(fd);
  return result;
}

}  // namespace trawler::documents::test
