// trawler-pdftext: reads the text of PDF files for Trawler's content search.
// Started by the program with its end of a socket pair as descriptor 3; for
// each request it gets the PDF's open descriptor (it opens no file by name),
// answers with the text or a status, and ends when the socket closes. It runs
// under an address-space limit, and whatever the parser does to it (crash,
// endless loop), the program only loses this process.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "documents/DocumentText.h"
#include "documents/PdfTextProtocol.h"
#include "platform/DescriptorChannel.h"

namespace trawler::documents {
namespace {

constexpr int kSocket = 3;

void Quiet(const std::string&, void*) {}

// Appends the page text's lines, each ending with '\n'; a CR, LF or form
// feed ends a line, and empty lines are left out.
void AppendLines(std::string_view page, std::string& text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= page.size(); ++i) {
    if (i < page.size() && page[i] != '\n' && page[i] != '\r' && page[i] != '\f') continue;
    if (i > start) {
      text.append(page.substr(start, i - start));
      text.push_back('\n');
    }
    start = i + 1;
  }
}

TExtractStatus ReadPages(const char* data, int size, std::uint64_t maxTextBytes, std::string& text) {
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(data, size));
  if (!doc) return TExtractStatus::Corrupt;
  if (doc->is_locked()) return TExtractStatus::Encrypted;
  const int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    AppendLines(std::string_view(utf8.data(), utf8.size()), text);
    if (text.size() > maxTextBytes) return TExtractStatus::LimitReached;
  }
  return TExtractStatus::Ok;
}

TExtractStatus ReadText(int fd, std::uint64_t maxTextBytes, std::string& text) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return TExtractStatus::ReadError;
  if (st.st_size == 0) return TExtractStatus::Corrupt;
  if (st.st_size > INT_MAX) return TExtractStatus::LimitReached;  // the parser takes an int length
  const auto size = static_cast<std::size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return errno == ENOMEM ? TExtractStatus::LimitReached : TExtractStatus::ReadError;
  TExtractStatus status = TExtractStatus::Failed;
  try {
    status = ReadPages(static_cast<const char*>(map), static_cast<int>(size), maxTextBytes, text);
  } catch (const std::bad_alloc&) {
    status = TExtractStatus::LimitReached;
  } catch (...) {
    status = TExtractStatus::Failed;
  }
  ::munmap(map, size);
  return status;
}

int Serve() {
  for (;;) {
    TPdfRequest request;
    int fd = -1;
    if (ReceiveExactly(kSocket, &request, sizeof request, &fd) != TReceiveResult::Ok) return 0;
    if (request.Magic != kPdfProtocolMagic) return 2;
    std::string text;
    TExtractStatus status = TExtractStatus::Failed;
    if (fd >= 0) {
      status = ReadText(fd, request.MaxTextBytes, text);
      ::close(fd);
    }
    if (status != TExtractStatus::Ok) std::string().swap(text);
    TPdfReply reply;
    reply.Status = static_cast<std::uint32_t>(status);
    reply.TextBytes = text.size();
    if (!SendAll(kSocket, &reply, sizeof reply)) return 0;
    if (!text.empty() && !SendAll(kSocket, text.data(), text.size())) return 0;
  }
}

}  // namespace
}  // namespace trawler::documents

int main(int argc, char** argv) {
  std::uint64_t addressSpace = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--address-space") == 0) addressSpace = std::strtoull(argv[i + 1], nullptr, 10);
  }
  struct stat st {};
  if (::fstat(trawler::documents::kSocket, &st) != 0 || !S_ISSOCK(st.st_mode)) return 2;
  // Nothing but the socket and the standard streams: a descriptor the program
  // left inheritable is none of this process's business.
  ::close_range(trawler::documents::kSocket + 1, ~0U, 0);
  poppler::set_debug_error_function(trawler::documents::Quiet, nullptr);
#ifdef TRAWLER_PDFTEXT_UNLIMITED
  addressSpace = 0;
#endif
  if (addressSpace > 0) {
    const rlimit limit{addressSpace, addressSpace};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  return trawler::documents::Serve();
}
