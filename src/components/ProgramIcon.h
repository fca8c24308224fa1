#pragma once

#include <QIcon>
#include <QPixmap>

namespace trawler {

// The program's own icon: 16 x 16 and 32 x 32 pictures and the scalable one.
QIcon ProgramIcon();
// The 32 x 32 picture (16 x 16 when size is below 32).
QPixmap ProgramIconPixmap(int size);

}  // namespace trawler
