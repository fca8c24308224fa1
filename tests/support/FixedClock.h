#pragma once

#include "platform/DateTime.h"

namespace trawler::test {

// A clock that shows the time it is set to.
class TFixedClock : public IClock {
 public:
  explicit TFixedClock(TDateTime now) : FNow(now) {}
  TDateTime Now() const override { return FNow; }
  void Set(TDateTime now) { FNow = now; }

 private:
  TDateTime FNow;
};

}  // namespace trawler::test
