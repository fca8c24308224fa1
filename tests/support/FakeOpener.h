#pragma once

#include <string>

#include "support/TempTree.h"

namespace trawler::test {

// The desktop's opener stand-in: an xdg-open script in a folder put first on
// PATH for as long as this lives. It writes its working folder and then each
// argument as "[argument]" to Log(), and acts by the name of what it opens:
//   *fail*  exits with 4;
//   *slow*  closes its output and goes on running for a second, as an opener
//           that runs the opened program in the foreground (Finished() is
//           true once it has ended);
//   *wait*  makes Started() true and waits until Release(), then exits with 4;
//   other   exits with 0.
class TFakeOpener {
 public:
  TFakeOpener();
  ~TFakeOpener();
  TFakeOpener(const TFakeOpener&) = delete;
  TFakeOpener& operator=(const TFakeOpener&) = delete;

  // The folder the script lies in.
  std::string Folder() const { return FTree.Path("bin"); }
  std::string Log() const;
  bool Started() const;
  bool Finished() const;
  void Release();

 private:
  TempTree FTree;
  std::string FOldPath;
};

}  // namespace trawler::test
