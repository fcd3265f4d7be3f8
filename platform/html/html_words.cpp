#include "platform/html/html_words.h"

#include <QList>
#include <QString>
#include <vector>

namespace cvn_html {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

size_t characters(const std::string& s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

bool isCjk(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool noBreakBefore(char32_t c) {
  static const std::u32string marks =
      U"、。，．・：；？！ー）」』】〕〉》〙〗｝］ゝゞヽヾ々〻ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
      U"ㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ）｝］｣，．：；！？％)]},.:;!?%";
  return marks.find(c) != std::u32string::npos;
}

bool noBreakAfter(char32_t c) {
  static const std::u32string marks = U"（「『【〔〈《〘〖｛［｢([{";
  return marks.find(c) != std::u32string::npos;
}

std::string utf8(const std::u32string& s) {
  return QString::fromUcs4(s.data(), qsizetype(s.size())).toStdString();
}

// A word of no letters or digits that holds a bracket: "[", "(", "])".
bool isLoneBracket(const std::string& word) {
  bool bracket = false;
  for (const char32_t cp : QString::fromUtf8(word).toUcs4()) {
    switch (QChar::direction(cp)) {
      case QChar::DirL:
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirEN:
      case QChar::DirAN:
        return false;
      default:
        bracket = bracket || QChar::hasMirrored(cp);
    }
  }
  return bracket;
}

}  // namespace

bool HasCjk(const std::string& text) {
  for (const char32_t cp : QString::fromUtf8(text).toUcs4())
    if (isCjk(cp)) return true;
  return false;
}

void SplitCjkText(const std::string& text, const std::function<void(const std::string&)>& onWord,
                  const std::function<void(const std::string&)>& onSpace) {
  const QList<uint> cps = QString::fromUtf8(text).toUcs4();
  std::u32string word;
  const auto flush = [&] {
    if (!word.empty()) onWord(utf8(word));
    word.clear();
  };
  for (const uint u : cps) {
    const char32_t c = u;
    if (c < 0x80 && isBlank(char(c))) {
      flush();
      onSpace(std::string(1, char(c)));
      continue;
    }
    if (!word.empty()) {
      const char32_t before = word.back();
      if ((isCjk(before) || isCjk(c)) && !noBreakBefore(c) && !noBreakAfter(before)) flush();
    }
    word += c;
  }
  flush();
}

bool IsShortHanWord(const std::string& text) {
  const QList<uint> cps = QString::fromUtf8(text).toUcs4();
  if (cps.isEmpty() || cps.size() > 4) return false;
  for (const uint cp : cps)
    if (cp < 0x4E00 || cp > 0x9FFF) return false;
  return true;
}

bool HasRightToLeft(const std::string& text) {
  for (const char32_t cp : QString::fromUtf8(text).toUcs4()) {
    const QChar::Direction d = QChar::direction(cp);
    if (d == QChar::DirR || d == QChar::DirAL) return true;
  }
  return false;
}

void SplitRightToLeftText(const std::string& text, const std::function<void(const std::string&)>& onWord,
                          const std::function<void(const std::string&)>& onSpace) {
  size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) onSpace(std::string(1, text[begin++]));
  while (end > begin && isBlank(text[end - 1])) --end;

  // The words and the blank that follows each (one blank stands for a row of them).
  struct Word {
    std::string text;
    char blank = 0;
  };
  std::vector<Word> words;
  for (size_t i = begin; i < end;) {
    size_t j = i;
    while (j < end && !isBlank(text[j])) ++j;
    Word w{text.substr(i, j - i)};
    if (j < end) w.blank = text[j];
    while (j < end && isBlank(text[j])) ++j;
    words.push_back(std::move(w));
    i = j;
  }

  std::string run;
  size_t runChars = 0;
  for (size_t k = 0; k < words.size(); ++k) {
    const size_t n = characters(words[k].text);
    // A bracket on its own ("[" before a link) is a piece of its own, which
    // the line's order places and mirrors.
    const bool alone = isLoneBracket(words[k].text);
    if (!run.empty() && (alone || runChars + 1 + n > kMaxRunChars)) {
      onWord(run);
      onSpace(std::string(1, words[k - 1].blank));
      run.clear();
      runChars = 0;
    }
    if (alone) {
      onWord(words[k].text);
      if (k + 1 < words.size()) onSpace(std::string(1, words[k].blank));
      continue;
    }
    if (!run.empty()) {
      run += ' ';
      ++runChars;
    }
    run += words[k].text;
    runChars += n;
  }
  if (!run.empty()) onWord(run);
  for (size_t i = end; i < text.size(); ++i) onSpace(std::string(1, text[i]));
}

}  // namespace cvn_html
