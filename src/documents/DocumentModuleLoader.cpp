#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>

#include "documents/DocumentModule.h"
#include "platform/StatePaths.h"

namespace trawler::documents {

std::string FindDocumentModule(const std::string& programDir) {
  // Installed: beside the program or in libexec; in the build tree the
  // programs are built in src/cli/ and src/main/, the tests in tests/ and the
  // benchmarks in bench/, the module in src/documents/.
  for (const char* relative : {"/", "/../libexec/trawler/", "/../documents/", "/../src/documents/"}) {
    std::string path = programDir + relative + kDocumentModuleName;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return std::string();
}

const TDocumentModule* DocumentModule() {
  static std::once_flag loaded;
  static const TDocumentModule* module = nullptr;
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
