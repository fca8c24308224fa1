// The command-line parser on any arguments (the input split at NUL bytes):
// it never fails, and what it accepts holds together.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/FindOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"trawler-find"};
  std::string current;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  trawler::TFindOptions options;
  std::string error;
  if (!trawler::ParseFindOptions(static_cast<int>(args.size()), argv.data(), options, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (options.Help || options.Version) return 0;
  // The index's own commands search nothing, so they have no folder; the
  // keeper goes with neither of the others, nor they with each other.
  const bool update = !options.UpdateIndex.empty();
  if (options.KeepIndex + options.IndexStatus + update > 1) __builtin_trap();
  if (options.KeepIndex || options.IndexStatus || update) return 0;
  if (options.Folder.empty() || options.Folder.back() != '/') __builtin_trap();
  if (options.Print0 && (options.Csv || options.Format == trawler::TLineForm::Details)) __builtin_trap();
  return 0;
}
