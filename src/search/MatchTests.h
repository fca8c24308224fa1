#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "results/ResultRow.h"
#include "search/MaskPattern.h"
#include "search/SearchQuery.h"

namespace trawler {

// The small tests an entry must pass, each on the one value it reads. The
// match filter combines them in their order.

// The name masks in list order, the first match deciding; inverted, the
// names that match none. A malformed mask raises EMaskError on every name
// that reaches it.
class TNameMaskTest {
 public:
  TNameMaskTest(const std::vector<std::string>& masks, bool invert, const CodePage& codePage);
  bool Matches(std::string_view name) const;
  // True when no mask is malformed, so the test never raises.
  bool WellFormed() const { return FWellFormed; }

 private:
  std::vector<TMaskPattern> FPatterns;
  bool FInvert;
  bool FWellFormed = false;
  bool FMatchesAll = false;  // a mask of nothing but "*" with every mask well-formed
};

// True when the name holds a "." anywhere (never a byte inside a multi-byte
// character): the no-extension test rejects such a name.
bool HasExtension(std::string_view name, const CodePage& codePage);

// A file's size against the bound, which passes.
class TSizeTest {
 public:
  explicit TSizeTest(std::optional<TSizeBound> bound) : FBound(bound) {}
  bool Active() const { return FBound.has_value(); }
  bool Matches(int64_t size) const;

 private:
  std::optional<TSizeBound> FBound;
};

// A file's attribute word against the accepted classes.
class TAttributeTest {
 public:
  explicit TAttributeTest(const TAttrClasses& classes) : FClasses(classes) {}
  // False when every class is accepted: the test then rejects nothing.
  bool CanReject() const { return !FClasses.All(); }
  // The row's letters of the word; `accepted` tells whether one of its
  // classes (or the no-attribute class when it has none) is accepted.
  uint8_t Letters(int32_t attr, bool& accepted) const;

 private:
  TAttrClasses FClasses;
};

// A time against the date mode, "today" asked of the clock on every call.
class TDateRangeTest {
 public:
  TDateRangeTest(const TDateTest& test, const IClock& clock) : FTest(test), FClock(clock) {}
  TDateField Field() const { return FTest.Field; }
  bool Matches(TStamp stamp) const;

 private:
  TDateTest FTest;
  const IClock& FClock;
};

}  // namespace trawler
