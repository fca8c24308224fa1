#include "components/KzShellEx.h"

#include <atomic>
#include <memory>
#include <thread>

#include "platform/FileOps.h"

namespace trawler {

namespace {

void RealShellCall(const std::string& path, const std::string& params, const std::string& dir) {
  // A failure (no opener, a bad URL) is not reported: nothing happens.
  ShellExecute(path, params, dir);
}

std::atomic<TKzShellEx::ShellCall> gShellCall{&RealShellCall};

}  // namespace

TKzShellEx::TKzShellEx(const std::string& path, const std::string& params, const std::string& dir)
    : FPath(path), FParams(params), FDir(dir) {}

void TKzShellEx::Create(const std::string& path, const std::string& params, const std::string& dir) {
  // The thread owns the object: it is freed when Execute returns.
  std::unique_ptr<TKzShellEx> thread(new TKzShellEx(path, params, dir));
  std::thread([self = std::move(thread)] { self->Execute(); }).detach();
}

void TKzShellEx::Execute() { gShellCall.load()(FPath, FParams, FDir); }

void TKzShellEx::SetShellCall(ShellCall call) { gShellCall.store(call ? call : &RealShellCall); }

}  // namespace trawler
