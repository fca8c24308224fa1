#pragma once

#include <QIcon>
#include <vector>

#include "platform/ShellInfo.h"

namespace trawler {

// The small image list of a list view: 16 x 16 icons resolved from the shell
// answers (theme icon name, its generic fallback, or an image file).
class TImageList : public IImageList {
 public:
  int AddIcon(const SHFILEINFO& icon) override;
  void Clear() override;
  int Count() const override { return static_cast<int>(FIcons.size()); }
  void SetAllocBy(int images) override;
  // Replaces the list by the icons of `answers`, index for index. An answer
  // whose icon cannot be loaded shows the unknown-type picture (answer 1),
  // and that one the folder picture (answer 0), as a list that refused them
  // during the search would have had the cache do.
  void Assign(const std::vector<SHFILEINFO>& answers);
  const QIcon& Icon(int index) const;  // an empty icon for an index out of range

 private:
  std::vector<QIcon> FIcons;
};

// Sets an icon theme when the desktop sets none: the desktop's, else breeze,
// else Adwaita, looked up in the standard icon paths.
void SetupIconTheme();

}  // namespace trawler
