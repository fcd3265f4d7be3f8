// How the text of a page is cut into the pieces the layout places: the
// layout breaks a line between any two of them. Text of every script is cut
// into its words at blanks, Arabic and Hebrew too: the line order (see
// html_bidi.h) puts a right-to-left line's words in reading order after the
// layout, and a word keeps its letters together, so Arabic letters keep
// their joined shapes.
#pragma once

#include <functional>
#include <string>

namespace cvn_html {

// True when the UTF-8 text is one to four Chinese characters and nothing else
// (a name such as a language's, kept whole on its line; longer Chinese text
// may break between any two characters).
bool IsShortHanWord(const std::string& text);

// True when the UTF-8 text holds a Chinese character, a kana or a CJK
// punctuation mark: text that breaks between its characters, not at blanks.
bool HasCjk(const std::string& text);

// Cuts Chinese and Japanese text where a line may break: at each blank
// (which goes to onSpace on its own) and between two characters of which
// one is Chinese, kana or CJK punctuation, except before a closing mark
// ("。", "、", "」", "ー", a small kana...) and after an opening one ("「",
// "（"). A Latin word or number inside ("F5", "(F7)") stays whole.
void SplitCjkText(const std::string& text, const std::function<void(const std::string&)>& onWord,
                  const std::function<void(const std::string&)>& onSpace);

// True when the UTF-8 text holds a Hebrew, Arabic or other right-to-left letter.
bool HasRightToLeft(const std::string& text);

// Cuts a text of the page where a line may break: a name of a few Chinese
// characters stays whole (IsShortHanWord), text holding Chinese or Japanese
// is cut as SplitCjkText cuts it, any other text (Latin, Cyrillic, Arabic,
// Hebrew...) into its words at blanks. Each blank (space, tab, line end,
// form feed) goes to onSpace on its own; what stands between two blanks
// (a word with its punctuation, "(A.I.)", "[", a direction mark) is one word.
void SplitPageText(const std::string& text, const std::function<void(const std::string&)>& onWord,
                   const std::function<void(const std::string&)>& onSpace);

}  // namespace cvn_html
