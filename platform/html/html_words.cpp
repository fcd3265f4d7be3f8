/*
 * Cuts UTF-8 page text into words and blanks and hands them, in text order, to two callbacks.
 * SplitPageText picks the way: a short Han name goes out whole, text with a CJK character goes
 * through SplitCjkText, and the rest is cut at ASCII blanks on its raw bytes. Nothing is kept
 * between calls but the constant mark tables.
 */
#include "platform/html/html_words.h"

#include <QList>
#include <QString>

namespace cvn_html {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The first range takes in the ideographic space U+3000, so it counts as a CJK character here and
// reaches onWord, while isBlank knows ASCII blanks alone.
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
      // "「F5」です" comes out as "「F5」", "で", "す": the opening mark holds on to F, the closing mark
      // stays with 5, and the other CJK neighbours part.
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

void SplitPageText(const std::string& text, const std::function<void(const std::string&)>& onWord,
                   const std::function<void(const std::string&)>& onSpace) {
  // Tested before HasCjk, since a short Han name also holds CJK characters and would be cut
  // between them there. Empty text fails both tests and calls neither callback.
  if (IsShortHanWord(text)) {
    onWord(text);
    return;
  }
  if (HasCjk(text)) {
    SplitCjkText(text, onWord, onSpace);
    return;
  }
  // The blanks are single bytes in UTF-8, and no other character's bytes are.
  size_t word = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isBlank(text[i])) continue;
    if (i > word) onWord(text.substr(word, i - word));
    onSpace(std::string(1, text[i]));
    word = i + 1;
  }
  if (word < text.size()) onWord(text.substr(word));
}

}  // namespace cvn_html
