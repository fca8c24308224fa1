#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace trawler {

// A bound on a file's size in units of 1024 bytes; the bound itself passes.
struct TSizeBound {
  enum class TKind { Min, Max };
  TKind Kind = TKind::Min;
  int64_t Kilobytes = 0;
  bool operator==(const TSizeBound&) const = default;
};

// The attribute classes a file may belong to; a file passes when one of its
// classes is accepted (None: a file with none of S, H, R, A).
struct TAttrClasses {
  bool System = true;
  bool Hidden = true;
  bool ReadOnly = true;
  bool Archive = true;
  bool None = true;
  bool All() const { return System && Hidden && ReadOnly && Archive && None; }
  bool operator==(const TAttrClasses&) const = default;
};

// The time a date test reads.
enum class TDateField { Modified, Created, Accessed };

// The date modes, each on the local day of the time read. A time the file
// system does not keep is day 0 (30 December 1899) to all of them.
struct TDateBetween {  // from one day to the other, both included, in either order
  int32_t First = 0;   // local day numbers, days since 1899-12-30
  int32_t Last = 0;
  bool operator==(const TDateBetween&) const = default;
};
struct TDateLastDays {  // within the last Days days, today the first of them
  int32_t Days = 1;
  bool operator==(const TDateLastDays&) const = default;
};
struct TDateLastMonths {  // on or after today Months months back
  int32_t Months = 1;
  bool operator==(const TDateLastMonths&) const = default;
};
struct TDateUnknown {  // only a time the file system does not keep
  bool operator==(const TDateUnknown&) const = default;
};
using TDateMode = std::variant<TDateBetween, TDateLastDays, TDateLastMonths, TDateUnknown>;

struct TDateTest {
  TDateField Field = TDateField::Modified;
  TDateMode Mode;
  bool operator==(const TDateTest&) const = default;
};

// What one search asks for, read once from the settings panel or the command
// line; the engine reads this value and never a control. Every test left
// unset passes everything.
struct TSearchQuery {
  std::string Masks = "*";   // the name masks as typed, "|"-separated
  bool Invert = false;       // list the names that match none of the masks
  bool NoExtension = false;  // only names without a "."
  bool Directories = false;  // folders are listed too
  std::optional<TSizeBound> Size;
  TAttrClasses Attributes;
  std::optional<TDateTest> Date;
  std::optional<int64_t> MaxCount;  // stop at this many hits (at least 1)
  // A text every listed file holds, in the program's code page, found in the
  // file's own encoding; empty: no content test. Folders never hold it.
  std::string Contains;
  // Folder name masks, "|"-separated: such folders are neither entered nor
  // listed; blank: none.
  std::string ExcludeFolders;
  bool OneFileSystem = false;  // stay on the file system of the search root
  bool operator==(const TSearchQuery&) const = default;
};

}  // namespace trawler
