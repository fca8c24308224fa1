#pragma once

#include <string>

namespace trawler {

// Shell completions of trawler-find made from the option table: every
// option, the values of the options that take a fixed set, folders for
// FOLDER and for nothing else.
std::string BashCompletion();
std::string ZshCompletion();
std::string FishCompletion();

}  // namespace trawler
