#include "documents/PdfText.h"

#include <unistd.h>

#include <mutex>
#include <vector>

#include "documents/PdfTextProtocol.h"
#include "documents/ProgramFiles.h"
#include "platform/DescriptorChannel.h"
#include "platform/HelperProcess.h"
#include "platform/StatePaths.h"

namespace trawler::documents {

namespace {

constexpr const char* kHelperName = "trawler-pdftext";

std::string ResolveHelper(const TPdfHelperOptions& options) {
  return options.HelperPath.empty() ? DefaultPdfHelperPath() : options.HelperPath;
}

// The idle clients of ExtractPdfText. A thread takes one (or makes one) for
// each file and gives it back, so there are never more helpers than threads
// that extract at once. Never destroyed: at exit the helpers see their
// socket close and end by themselves.
struct TPool {
  std::mutex Mutex;
  TPdfHelperOptions Options;                          // guarded by Mutex
  std::uint64_t Generation = 0;                       // guarded by Mutex; raised by SetPdfHelperOptions
  std::vector<std::unique_ptr<TPdfTextClient>> Idle;  // guarded by Mutex; all of Generation
};

TPool& Pool() {
  static TPool* pool = new TPool;
  return *pool;
}

}  // namespace

struct TPdfTextClient::TState {
  THelperProcess Helper;
  std::string Path;
};

std::string FindPdfHelper(const std::string& programDir) { return FindProgramFile(programDir, kHelperName, true); }

std::string DefaultPdfHelperPath() { return FindPdfHelper(ExecutableDirectory()); }

TPdfTextClient::TPdfTextClient(TPdfHelperOptions options)
    : FOptions(std::move(options)), FState(std::make_unique<TState>()) {
  FState->Path = ResolveHelper(FOptions);
}

TPdfTextClient::~TPdfTextClient() = default;

TExtractStatus TPdfTextClient::Extract(int fd, const TExtractLimits& limits, std::string& text) {
  text.clear();
  THelperProcess& helper = FState->Helper;
  const auto deadline = std::chrono::steady_clock::now() + FOptions.TimeLimit;
  TPdfRequest request;
  request.MaxTextBytes = limits.MaxTextBytes;
  // A helper that died between two files (killed from outside, say) fails the
  // send; that is no fault of this file, so it gets one fresh helper.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (!helper.Running() || attempt > 0) {
      if (FState->Path.empty() ||
          !helper.Start(FState->Path, {"--address-space", std::to_string(FOptions.AddressSpaceBytes)}))
        return TExtractStatus::Failed;
      ++FStarts;
    }
    sent = SendAll(helper.Socket(), &request, sizeof request, fd);
  }
  if (!sent) {
    helper.Stop();
    return TExtractStatus::Failed;
  }

  auto fail = [&](TReceiveResult result) {
    helper.Stop();
    return result == TReceiveResult::TimedOut ? TExtractStatus::LimitReached : TExtractStatus::Failed;
  };
  TPdfReply reply;
  if (TReceiveResult r = ReceiveExactly(helper.Socket(), &reply, sizeof reply, deadline); r != TReceiveResult::Ok)
    return fail(r);
  const auto status = static_cast<TExtractStatus>(reply.Status);
  if (reply.Magic != kPdfProtocolMagic || reply.Status > static_cast<std::uint32_t>(TExtractStatus::Failed) ||
      reply.TextBytes > limits.MaxTextBytes || (status != TExtractStatus::Ok && reply.TextBytes != 0))
    return fail(TReceiveResult::Failed);
  if (reply.TextBytes > 0) {
    text.resize(reply.TextBytes);
    if (TReceiveResult r = ReceiveExactly(helper.Socket(), text.data(), text.size(), deadline);
        r != TReceiveResult::Ok) {
      text.clear();
      return fail(r);
    }
  }
  return status;
}

void SetPdfHelperOptions(const TPdfHelperOptions& options) {
  TPool& pool = Pool();
  std::vector<std::unique_ptr<TPdfTextClient>> retired;
  {
    std::lock_guard lock(pool.Mutex);
    pool.Options = options;
    ++pool.Generation;
    retired.swap(pool.Idle);
  }
}

TExtractStatus ExtractPdfText(int fd, const TExtractLimits& limits, std::string& text) {
  TPool& pool = Pool();
  std::unique_ptr<TPdfTextClient> client;
  std::uint64_t generation = 0;
  TPdfHelperOptions options;
  {
    std::lock_guard lock(pool.Mutex);
    generation = pool.Generation;
    if (!pool.Idle.empty()) {
      client = std::move(pool.Idle.back());
      pool.Idle.pop_back();
    } else {
      options = pool.Options;
    }
  }
  if (!client) client = std::make_unique<TPdfTextClient>(std::move(options));
  const TExtractStatus status = client->Extract(fd, limits, text);
  std::lock_guard lock(pool.Mutex);
  if (generation == pool.Generation) pool.Idle.push_back(std::move(client));
  return status;
}

}  // namespace trawler::documents
