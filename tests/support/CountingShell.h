#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/ShellInfo.h"

namespace trawler::test {

// Records every type query in order and answers it from tables: an icon named
// "icon:" and the target unless the target is in NoIcon, and the type name
// TypeNames holds for the target (empty when none).
class TCountingShell : public IShellInfo {
 public:
  enum class TKind { Name, File };
  struct TQuery {
    std::string Target;
    TKind Kind;
    bool operator==(const TQuery&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const TQuery& q) {
      return out << (q.Kind == TKind::Name ? "name " : "file ") << q.Target;
    }
  };

  std::vector<TQuery> Queries;
  std::map<std::string, std::string> TypeNames;
  std::set<std::string> NoIcon;

  SHFILEINFO TypeOfName(const std::string& name) override { return Answer(name, TKind::Name); }
  SHFILEINFO TypeOfFile(const std::string& path) override { return Answer(path, TKind::File); }

  // The targets of the queries, in order.
  std::vector<std::string> Targets() const {
    std::vector<std::string> targets;
    for (const TQuery& query : Queries) targets.push_back(query.Target);
    return targets;
  }

 private:
  SHFILEINFO Answer(const std::string& target, TKind kind) {
    Queries.push_back({target, kind});
    SHFILEINFO info;
    if (!NoIcon.count(target)) info.IconName = "icon:" + target;
    if (auto it = TypeNames.find(target); it != TypeNames.end()) info.TypeName = it->second;
    return info;
  }
};

}  // namespace trawler::test
