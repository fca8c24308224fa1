#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "documents/DocumentText.h"

namespace trawler::documents {

// The text of a PDF, read by a helper program (trawler-pdftext) so that a
// parser that crashes, hangs or runs out of memory on a hostile file never
// takes the search with it. Each page's lines end with '\n'; empty lines are
// left out.
//
// Outcomes beside Ok: Encrypted (a password is needed to open it), Corrupt
// (not a PDF the parser can open), LimitReached (more text than
// MaxTextBytes, longer than the time limit, or more memory than the helper
// may have), ReadError (the descriptor cannot be read as a file), Failed (the
// helper died or cannot be started). On anything but Ok, `text` is empty.
TExtractStatus ExtractPdfText(int fd, const TExtractLimits& limits, std::string& text);

struct TPdfHelperOptions {
  // Empty: trawler-pdftext beside the running program, in ../libexec/trawler/
  // from it (installed), or in ../documents/ from it (the build tree).
  std::string HelperPath;
  std::chrono::milliseconds TimeLimit{15000};  // per file
  std::uint64_t AddressSpaceBytes = 1ull << 30;
};

// Options for the helpers that ExtractPdfText starts from now on (a program's
// settings, tests). Helpers already running keep theirs until they restart.
void SetPdfHelperOptions(const TPdfHelperOptions& options);
// The helper that an empty HelperPath finds for a program in `programDir`
// ("" when there is none); DefaultPdfHelperPath for the running program.
std::string FindPdfHelper(const std::string& programDir);
std::string DefaultPdfHelperPath();

// One helper, started on first use and reused for file after file; a helper
// that overruns the time limit is killed, one that dies is reaped, and the
// next file starts a fresh one. Not for two threads at once: ExtractPdfText
// keeps a pool of these, one per thread that is extracting.
class TPdfTextClient {
 public:
  explicit TPdfTextClient(TPdfHelperOptions options);
  ~TPdfTextClient();
  TPdfTextClient(const TPdfTextClient&) = delete;
  TPdfTextClient& operator=(const TPdfTextClient&) = delete;

  TExtractStatus Extract(int fd, const TExtractLimits& limits, std::string& text);
  // Helpers started so far (a test sees a restart through it).
  int Starts() const { return FStarts; }

 private:
  struct TState;
  TPdfHelperOptions FOptions;
  std::unique_ptr<TState> FState;
  int FStarts = 0;
};

}  // namespace trawler::documents
