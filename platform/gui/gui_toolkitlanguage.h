// The toolkit's own words in the interface language: the labels, buttons
// and column headings of its file chooser, the context menu of a text
// field, the standard buttons of its boxes. The toolkit ships them as
// translation files (installed with the program's packages); the string
// store hands its language down here whenever it changes, so that these
// words follow the rest of the window.
#pragma once

#include <string>

namespace platform {

// The toolkit's words in the language with the program's two-letter code
// ("de", "ja", "z1" for simplified and "z2" for traditional Chinese …). A
// language the toolkit has no words for, English, or an unknown code gives
// the toolkit's English. Also before the application exists: the words are
// taken as soon as it does.
void SetToolkitLanguage(const std::string& code);
// The code last set (empty before the first call).
std::string ToolkitLanguage();
// The name of the toolkit's translation file for the code ("qtbase_de"),
// empty for English and for a language it has no file for.
std::string ToolkitTranslationName(const std::string& code);
// The toolkit's name of the language's region settings ("de", "pt_BR",
// "zh_TW"): its dates and the kinds of file its file chooser names; empty
// for English and an unknown code.
std::string ToolkitLocaleName(const std::string& code);
// Whether the toolkit's words are in a language other than English now (its
// translation file was found and read).
bool ToolkitLanguageLoaded();

}  // namespace platform
