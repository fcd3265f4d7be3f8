// How the text of a page is cut into the pieces the layout places. litehtml
// places the words of a line from left to right, so a sentence in Arabic or
// Hebrew cut into words would read backwards. Text holding right-to-left
// letters is therefore handed over in whole runs of words, which Qt's text
// drawing orders itself; a long run is cut at blanks so that it still wraps.
#pragma once

#include <functional>
#include <string>

namespace cvn_html {

// The longest run, in characters, handed over as one piece.
inline constexpr size_t kMaxRunChars = 90;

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

// Cuts right-to-left text: each blank (space, tab, line end, form feed)
// before the first and after the last word goes to onSpace on its own; the
// words between, with the blanks among them, go to onWord as runs of at most
// kMaxRunChars characters cut at blanks (a longer single word stays whole),
// the blank at each cut to onSpace.
void SplitRightToLeftText(const std::string& text, const std::function<void(const std::string&)>& onWord,
                          const std::function<void(const std::string&)>& onSpace);

}  // namespace cvn_html
