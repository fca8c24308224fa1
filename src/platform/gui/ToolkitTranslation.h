#pragma once

namespace trawler {

// Loads the toolkit's own Japanese texts (message box buttons, the edit
// fields' context menus, key names) into the running application, whatever
// the user's locale: the program's own texts are Japanese throughout. False
// when the translation is not installed; the toolkit then speaks English.
bool InstallToolkitTranslation();

}  // namespace trawler
