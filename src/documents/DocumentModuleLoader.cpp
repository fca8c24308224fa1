/*
 * Looks for the shared library starting from the running program's directory, loads it and keeps
 * the function table that its entry function returns.
 */
#include <dlfcn.h>

#include <mutex>

#include "documents/DocumentModule.h"
#include "documents/ProgramFiles.h"
#include "platform/StatePaths.h"

namespace trawler::documents {

std::string FindDocumentModule(const std::string& programDir) {
  return FindProgramFile(programDir, kDocumentModuleName, false);
}

const TDocumentModule* DocumentModule() {
  static std::once_flag loaded;
  static const TDocumentModule* module = nullptr;
  // An early return still completes the call_once, so a failed search or load is final: later
  // calls get null without another try.
  std::call_once(loaded, [] {
    const std::string path = FindDocumentModule(ExecutableDirectory());
    if (path.empty()) return;
    // Never unloaded: the cache and the readers' state live until exit.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    using TEntry = const TDocumentModule* (*)();
    if (auto entry = reinterpret_cast<TEntry>(::dlsym(handle, kDocumentModuleEntry))) module = entry();
  });
  return module;
}

}  // namespace trawler::documents
