#pragma once

#include "platform/ShellInfo.h"

namespace trawler::test {

// An image list that stores nothing and answers increasing indices, so that
// the type cache behaves as with icons.
class TNullImageList : public IImageList {
 public:
  int AddIcon(const SHFILEINFO&) override { return FCount++; }
  void Clear() override { FCount = 0; }
  int Count() const override { return FCount; }

 private:
  int FCount = 0;
};

}  // namespace trawler::test
