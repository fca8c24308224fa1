// A stand-in for trawler-pdftext that speaks its protocol and misbehaves on
// request, so that the client's handling of a helper that crashes, hangs or
// talks nonsense can be shown without a PDF that does it. The "PDF" is text:
// "abort" aborts, "hang" never answers, "junk" answers with a broken frame,
// anything else is answered with its own bytes as the text.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "documents/DocumentText.h"
#include "documents/PdfTextProtocol.h"
#include "platform/DescriptorChannel.h"

int main() {
  using namespace trawler;
  using namespace trawler::documents;
  constexpr int kSocket = 3;
  for (;;) {
    TPdfRequest request;
    int fd = -1;
    if (ReceiveExactly(kSocket, &request, sizeof request, &fd) != TReceiveResult::Ok) return 0;
    std::string content;
    char buffer[4096];
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()))) > 0;)
      content.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    if (content == "abort") std::abort();
    if (content == "hang")
      for (;;) ::pause();
    TPdfReply reply;
    if (content == "junk") reply.Magic = 0;
    reply.Status = static_cast<std::uint32_t>(TExtractStatus::Ok);
    reply.TextBytes = content.size();
    if (!SendAll(kSocket, &reply, sizeof reply) || !SendAll(kSocket, content.data(), content.size())) return 0;
  }
}
