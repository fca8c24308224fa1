/*
 * Holds the fixed table that gives each exit status its meaning in English and Japanese.
 */
#include "cli/ExitStatus.h"

namespace trawler {

std::span<const TExitStatusText> ExitStatusTexts() {
  // Static, because the returned span only points at the array and must outlive the call.
  static constexpr TExitStatusText kTexts[] = {
      {TExitStatus::Found, "Something was found.", "見つかった。"},
      {TExitStatus::NothingFound, "Nothing was found.", "何も見つからなかった。"},
      {TExitStatus::Error,
       "An error: a bad option or value, a FOLDER that cannot be opened, a failed write; also when "
       "something was found but some folder or entry could not be read.",
       "エラー: 誤ったオプションや値、開けない FOLDER、書き込みの失敗。何か見つかっても、読めないフォルダや項目が"
       "あったときもこれになる。"},
  };
  return kTexts;
}

}  // namespace trawler
