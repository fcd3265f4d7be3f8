/*
 * Turns mark strings into mark records and works out the text written in a mark. ADDMARKS stores
 * the strings as named lines, and PARSEMARKS runs PARSEMARKSSTRING over them in order. The parser
 * steps from one token start to the next: a P token commits the pending mark and opens a new one,
 * and the tokens behind it change that mark or the current properties. At the end of the string
 * the last mark is committed, the scale overlay fills positions still empty, and the pressed
 * strings go to the view. Colours, notation and default shape live in the object, so they carry
 * over between marks and sets.
 */
#include "instruments/cvn_axemarks.h"

#include <algorithm>
#include <limits>

#include "foundation/apputils.h"
#include "instruments/appmusic.h"

namespace {

constexpr unsigned char LEFTGUILLEMET = 171;
constexpr unsigned char RIGHTGUILLEMET = 187;
constexpr unsigned char UTF8LEAD = 0xC2;  // the lead byte of both guillemets in UTF-8

// Capitals missing from this list, such as G, L, M, Q, R and W, can stand inside a token as its
// argument, while a listed one ends the token before it. So "BR" is one token, but "BS" is a B
// followed by an S.
bool isTokenStart(unsigned char c) {
  switch (c) {
    case ',': case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'J': case 'K':
    case 'N': case 'O': case 'P': case 'S': case 'T': case 'V': case 'X': case 'Y': case 'Z':
    case '[': case '{': case LEFTGUILLEMET:
      return true;
    default:
      return false;
  }
}

// Unsigned, so that bytes from 128 up can equal the guillemet constants; a plain char may be
// negative.
unsigned char byteAt(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// The next token start at or after from, or the end of the text.
size_t nextStart(std::string_view s, size_t from) {
  while (from < s.size() && !isTokenStart(byteAt(s, from))) ++from;
  return from;
}

// Where the token before a start at next ends: a UTF-8 left guillemet's lead
// byte belongs to no token.
size_t tokenEnd(std::string_view s, size_t next) {
  // In UTF-8 the start that was found is the second byte of the guillemet. In a one-byte encoding
  // no lead byte precedes it and nothing is cut.
  if (next < s.size() && next > 0 && byteAt(s, next) == LEFTGUILLEMET && byteAt(s, next - 1) == UTF8LEAD)
    return next - 1;
  return next;
}

// Control characters count as blanks. The cast keeps bytes from 128 up, which would be negative as
// signed characters, from being trimmed.
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// At most 7 bytes, not cutting a UTF-8 character.
std::string cut7(std::string_view s) {
  if (s.size() <= 7) return std::string(s);
  // s[7] is the first byte to be dropped; while it continues a character, the cut moves back to
  // where that character begins. Six letters and a two-byte character give 6 bytes, not 7.
  size_t n = 7;
  while (n > 0 && (byteAt(s, n) & 0xC0) == 0x80) --n;
  return std::string(s.substr(0, n));
}

// The second remainder lifts negative values into 0 to 11: -1 gives 11, where % alone gives -1.
int32_t mod12(int64_t v) { return static_cast<int32_t>(((v % 12) + 12) % 12); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of decimal digits; false when it needs more than 31 bits.
bool readDigits(std::string_view s, size_t& i, int32_t& value) {
  // The value stops growing once it passes the int32 range, so 64 bits are enough for a run of any
  // length. The run is consumed to its end even then, so the caller goes on behind it, and the
  // value answered is 0.
  int64_t v = 0;
  bool fits = true;
  while (i < s.size() && isDigit(s[i])) {
    if (fits) v = v * 10 + (s[i] - '0');
    if (v > std::numeric_limits<int32_t>::max()) fits = false;
    ++i;
  }
  value = fits ? static_cast<int32_t>(v) : 0;
  return fits;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The colour of a B, C or D argument; keep for a single character that
// names no colour.
TColor32 readColour(std::string_view arg, TColor32 keep) {
  if (arg.size() == 1) {
    static constexpr TColor32 greys[9] = {C32GRAY20, C32GRAY40, C32GRAY60, C32GRAY80, C32GRAYA0,
                                          C32GRAYB0, C32GRAYC0, C32GRAYD0, C32GRAYE0};
    char c = arg[0];
    if (c == '0') return C32BLACK;
    if (c >= '1' && c <= '9') return greys[c - '1'];
    // G, L, M, Q, R and W can arrive as capitals, not being token starts, and name the same
    // colours as the small letters.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    switch (c) {
      case 'a': case 'q': return C32AQUA;
      case 'b': return C32BLUE;
      case 'g': return C32GREEN;
      case 'k': return C32BLACK;
      case 'l': return C32LIME;
      case 'm': return C32MAROON;
      case 'n': return C32NAVY;
      case 'o': return C32ORANGE;
      case 'r': return C32RED;
      case 's': return C32SILVER;
      case 'w': return C32WHITE;
      case 'y': return C32YELLOW;
      case 'z': return C32AZURE;
      default: return keep;
    }
  }
  // Capital A to F start new tokens, so hex letters coming from a mark string arrive here in lower
  // case only.
  if (arg.size() == 6 && std::all_of(arg.begin(), arg.end(), [](char c) { return hexValue(c) >= 0; })) {
    auto byte = [&](size_t i) { return static_cast<uint32_t>(hexValue(arg[i]) * 16 + hexValue(arg[i + 1])); };
    // The first pair goes to the lowest byte and the last pair to bits 16 to 23: ff8000 becomes
    // 0xFF0080FF.
    return 0xFF000000u | (byte(4) << 16) | (byte(2) << 8) | byte(0);
  }
  // The "#" form that is not hexadecimal is white; answered here so that
  // the colour reader writes no log line for every parse.
  if (arg.size() == 9 && arg[0] == '#' &&
      !std::all_of(arg.begin() + 1, arg.end(), [](char c) { return hexValue(c) >= 0; }))
    return C32WHITE;
  return STRINGTOCOLOR32(std::string(arg));
}

// d is the distance from the key note in semitones, 0 to 11. A scale number without a table has no
// notes, so the overlay then marks just the highlighted pitches.
bool inScale(int32_t scale, int32_t d) {
  static constexpr int32_t major[] = {0, 2, 4, 5, 7, 9, 11}, harmonic[] = {0, 2, 3, 5, 7, 8, 11},
                           melodic[] = {0, 2, 3, 5, 7, 9, 11}, pentaMajor[] = {0, 2, 4, 7, 9},
                           pentaMinor[] = {0, 3, 5, 7, 10}, blues[] = {0, 3, 5, 6, 7, 10};
  auto has = [d](const auto& set) { return std::find(std::begin(set), std::end(set), d) != std::end(set); };
  switch (scale) {
    case 1: return has(major);
    case 2: return has(harmonic);
    case 3: return has(melodic);
    case 7: return has(pentaMajor);
    case 8: return has(pentaMinor);
    case 9: return has(blues);
    default: return false;
  }
}

// The set name of a line "M" + name + "=" + marks; false without "=" after
// the first character.
bool splitSetLine(std::string_view line, std::string_view& name, std::string_view& marks) {
  if (line.empty()) return false;
  // The search starts behind the first character. The first "=" ends the name, so the marks may
  // hold more of them, as overlay texts do, and "M=" gives the empty name. Both views point into
  // the line, which must outlive them.
  const size_t eq = line.find('=', 1);
  if (eq == std::string_view::npos) return false;
  name = line.substr(1, eq - 1);
  marks = line.substr(eq + 1);
  return true;
}

}  // namespace

TMarkInfo::TMarkInfo(TMarkView* view) : View(view) {}

// Offset and the overlay settings stay as they are; the next P token resets Offset.
void TMarkInfo::DEFAULTMARKPROPERTIES(TFretboardNotation notation) {
  Alpha = 255;
  ColorB = C32BLACK;
  ColorC = C32BLACK;
  ColorD = C32WHITE;
  DefaultKind = 3;
  Notation = notation;
  Sharp = true;
}

// Only the text is stored; the records change when PARSEMARKS runs. Empty marks leave an existing
// set as it is, so removing a set takes CLEAR.
void TMarkInfo::ADDMARKS(const std::string& set, const std::string& marks) {
  if (marks.empty()) return;
  if (set == "*") {
    Sets.assign(1, "M=" + marks);
    return;
  }
  const std::string line = "M" + set + "=" + marks;
  for (std::string& existing : Sets) {
    std::string_view name, old;
    if (splitSetLine(existing, name, old) && name == set) {
      // Replaced in place, because properties carry over from set to set and another order could
      // change the look of later marks.
      existing = line;
      return;
    }
  }
  Sets.push_back(line);
}

bool TMarkInfo::CLEAR(const std::string& set) {
  const bool all = set == "*";
  bool removed = false;
  for (TMarkRec& mark : Marks) {
    if (mark.Kind == 0 && mark.SetName.empty()) continue;
    if (all || mark.SetName == set) {
      // A record of kind 0 that bears a set name, as a Y token can leave it, is reset too but does
      // not count as a removed mark.
      removed = removed || mark.Kind != 0;
      mark = TMarkRec{};
    }
  }
  if (all) {
    Sets.clear();
  } else {
    std::erase_if(Sets, [&](const std::string& line) {
      std::string_view name, marks;
      return splitSetLine(line, name, marks) && name == set;
    });
  }
  OverlayText.clear();
  return removed;
}

void TMarkInfo::PARSEMARKS() {
  // A copy: the lines are parsed as they were when parsing began.
  const std::vector<std::string> lines = Sets;
  for (const std::string& line : lines) {
    std::string_view name, marks;
    if (!splitSetLine(line, name, marks)) continue;
    PARSEMARKSSTRING(std::string(name), marks.substr(0, 10000));
  }
}

PMarkRec TMarkInfo::GETMARK(int32_t string, int32_t fret) {
  // On a keyboard the fret argument is the MIDI key and the string is not looked at.
  if (KeyboardLayout) {
    if (fret < 0 || fret >= MARKRECCOUNT) return nullptr;
    return &Marks[static_cast<size_t>(fret)];
  }
  if (string < 1 || string > StringCount || fret < FirstFret || fret > LastFret) return nullptr;
  // The strings lie one after another with LastFret + 1 records each. With LastFret 24, string 2
  // at fret 3 is record 28. The 64-bit product cannot overflow, and a position past the array has
  // no record.
  const int64_t index = int64_t(fret) + (int64_t(LastFret) + 1) * (string - 1);
  if (index < 0 || index >= MARKRECCOUNT) return nullptr;
  return &Marks[static_cast<size_t>(index)];
}

bool TMarkInfo::validPosition(int32_t string, int32_t fret) const {
  // Without a view the number is a MIDI key, and key 0 is refused.
  if (!View) return fret > 0;
  if (string < 1 || string > StringCount || fret < FirstFret || fret > LastFret) return false;
  return View->GETBANJO5() || fret >= View->FRET0(string);
}

int32_t TMarkInfo::noteAt(int32_t string, int32_t fret) const {
  return View ? View->SF2MIDI(string, fret) : fret;
}

// Stores the pending mark with the properties as they stand now, which is why tokens behind a P
// still act on it, then begins an empty mark in the default shape. Without a valid position
// nothing is stored, and a label or shape given so far is dropped.
void TMarkInfo::commit(Current& mark, const std::string& set) {
  if (mark.hasPosition && validPosition(mark.string, mark.fret)) {
    if (PMarkRec rec = GETMARK(mark.string, mark.fret)) {
      rec->Kind = mark.kind;
      rec->ColorB = ColorB;
      rec->ColorC = ColorC;
      rec->ColorD = ColorD;
      rec->Alpha = Alpha;
      rec->Flags = mark.flags;
      rec->SetName = cut7(set);
      rec->Notation = Notation;
      // Cross, dot and question mark (7, 8 and 10) hold for one mark; a lower kind becomes the
      // shape of the marks that follow.
      if (mark.kind < 6) DefaultKind = mark.kind;
      // Tested on DefaultKind, not on the mark's own kind, so a cross among circles gets its
      // degree as well.
      if (DefaultKind >= 1 && DefaultKind <= 4) {
        const int32_t note = noteAt(mark.string, mark.fret);
        // Offset is added before the note is spelt: note 64 with offset 2 is pitch 6.
        NOTE12TO7(mod12(int64_t(note) + Offset), Sharp, rec->Degree, rec->Accidental);
        if (!mark.label.empty()) {
          rec->Label = cut7(mark.label);
          rec->Notation = fnLabel;
        } else {
          rec->Label.clear();
        }
      }
    }
  }
  mark = Current{};
  mark.kind = DefaultKind;
}

// Reads items such as "S=1,K=2,A=1,T=1,C=N4N10": key 2, sharps, scale 1 and the pitches 4 and 10
// highlighted. Unknown names are passed over.
void TMarkInfo::readOverlay(std::string_view text) {
  OverlayText = std::string(text);
  if (text == "S=0") {
    OverlayOn = false;
    return;
  }
  int32_t s = 0, k = 0, a = 0, t = 0;
  std::string c;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view item = text.substr(pos, comma - pos);
    pos = comma + 1;
    const size_t eq = item.find('=');
    std::string_view name = eq == std::string_view::npos ? item : item.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    name = trimRight(name);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    value = trimRight(value);
    if (name == "C") {
      c = std::string(value);
      continue;
    }
    int32_t* target = name == "S" ? &s : name == "K" ? &k : name == "A" ? &a : name == "T" ? &t : nullptr;
    if (!target) continue;
    int32_t n = 0;
    if (!TRYSTRTOINT32(value, n)) break;  // what was read so far stays
    *target = n;
  }
  // Without S=1 the overlay settings stay as they were; switching off takes exactly the text
  // "S=0".
  if (s != 1) return;
  OverlayOn = true;
  OverlayKey = k;
  OverlaySharp = a > 0;
  OverlayScale = t;
  // The added N closes the last entry. applyOverlay looks for a number with a letter on both
  // sides, so pitch 1 is not found in "N10N".
  OverlayHighlight = c + "N";
}

void TMarkInfo::applyOverlay(const std::string& set) {
  for (int32_t s = 1; s <= StringCount; ++s) {
    for (int32_t f = FirstFret; f <= LastFret; ++f) {
      PMarkRec rec = GETMARK(s, f);
      // Records that already hold a mark are left alone, so marks placed by P tokens win over the
      // scale.
      if (!rec || rec->Kind != 0) continue;
      const int32_t note = noteAt(s, f);
      int32_t degree = 0, accidental = 0;
      NOTE12TO7(note, OverlaySharp, degree, accidental);
      // Note 64 in key 2 gives 182, which is 2 modulo 12 and so lies in the major table.
      const int32_t d = mod12(int64_t(note) + 120 - OverlayKey);
      const std::string p = std::to_string(mod12(note));
      int32_t category = inScale(OverlayScale, d) ? 1 : 0;
      // The later test wins, so R entries beat N entries, and both also mark pitches outside the
      // scale.
      if (OverlayHighlight.find("N" + p + "N") != std::string::npos) category = 2;
      if (OverlayHighlight.find("R" + p + "N") != std::string::npos) category = 3;
      if (category == 0) continue;
      *rec = TMarkRec{};
      rec->Kind = DefaultKind;
      rec->ColorB = C32BLACK;
      rec->ColorC = C32BLACK;
      rec->ColorD = category == 1 ? C32WHITE : category == 2 ? C32YELLOW : C32RED;
      rec->Alpha = category == 1 ? 150 : 255;
      rec->Notation = Notation;
      // Wrapped into 0 to 6 because GETMARKTEXT writes nothing for a degree outside that range.
      rec->Degree = ((degree % 7) + 7) % 7;
      rec->Accidental = accidental;
      rec->SetName = cut7(set);
    }
  }
}

void TMarkInfo::pressFingers() {
  if (!View || KeyboardLayout) return;
  const TAxeFingers& hand = View->FINGERS();
  if (hand.NP) return;
  for (int32_t i = 1; i <= 4; ++i) {
    const TFingerInfo* finger = hand.GETFINGERINFO(i);
    for (int32_t k = 0; k < finger->Span; ++k) {
      // The span runs towards string 1: a finger on string 5 with span 3 presses 5, 4 and 3. A
      // hovering finger with span 0 adds nothing.
      const int32_t string = finger->Strg - k;
      // 12 is the amount for a plain press; TStringMetrics::SPLITX turns it into no sideways
      // shift.
      const int32_t amount =
          finger->Bend > 0 ? CALCSIDEWAYSBEND(StringCount, string, finger->Fret, finger->Bend) : 12;
      View->ADDSTRINGBENDINFO(string, finger->Fret, amount);
    }
  }
}

void TMarkInfo::PARSEMARKSSTRING(const std::string& set, std::string_view s) {
  Current mark;
  mark.kind = DefaultKind;
  const size_t n = s.size();
  // Text before the first token start is skipped. Every branch below sets next behind i, so the
  // loop ends.
  size_t i = nextStart(s, 0);
  while (i < n) {
    const unsigned char c = byteAt(s, i);
    size_t next = n;
    // The text modes: token starts count only after the terminator.
    auto closeAt = [&](auto isTerminator) {
      size_t j = i + 1;
      while (j < n && !isTerminator(byteAt(s, j))) ++j;
      return j;
    };
    if (c == 'T') {
      // The label may hold capitals that would otherwise start tokens. In "TAb.P1.2" the piece up
      // to P is "Ab."; dropping its terminator leaves the label "Ab", and parsing goes on at P.
      const size_t term = closeAt([](unsigned char b) { return b == '.' || b == ';'; });
      next = term < n ? nextStart(s, term + 1) : n;
      std::string_view label = trimRight(s.substr(i + 1, tokenEnd(s, next) - i - 1));
      if (!label.empty()) label.remove_suffix(1);
      mark.label = cut7(label);
    } else if (c == '[' || c == '{' || c == LEFTGUILLEMET) {
      const unsigned char closer = c == '[' ? ']' : c == '{' ? '}' : RIGHTGUILLEMET;
      // Without the closing character the text runs to the end of the string.
      const size_t close = closeAt([closer](unsigned char b) { return b == closer; });
      next = close < n ? nextStart(s, close + 1) : n;
      std::string_view text = s.substr(i + 1, close - i - 1);
      // A closing guillemet in UTF-8 leaves its lead byte at the end of the text.
      if (c == LEFTGUILLEMET && close < n && !text.empty() && byteAt(text, text.size() - 1) == UTF8LEAD)
        text.remove_suffix(1);
      if (c == LEFTGUILLEMET)
        readOverlay(text);
      else if (View && c == '[')
        View->SETFINGERING(std::string(text));
      else if (View)
        View->SETEXTRAMARKTEXT(std::string(text));
    } else {
      next = nextStart(s, i + 1);
      // The token keeps at least its letter, since that is not a blank, so taking the argument
      // from index 1 is in range.
      const std::string_view token = trimRight(s.substr(i, tokenEnd(s, next) - i));
      const std::string_view arg = token.substr(1);
      switch (c) {
        case 'P': {
          // Committed first, because the resets below would otherwise change the mark before this
          // one.
          commit(mark, set);
          int32_t numbers[2] = {0, 0};
          int32_t count = 0;
          bool fits = true;
          size_t j = 0;
          // Takes the first two runs of digits whatever separates them, so "P2.3" and "P2 3" mean
          // the same. The mark gets a position only when both were found and fit.
          while (j < arg.size() && count < 2) {
            if (!isDigit(arg[j])) {
              ++j;
              continue;
            }
            int32_t v = 0;
            fits = readDigits(arg, j, v) && fits;
            numbers[count++] = v;
          }
          mark.hasPosition = count == 2 && fits;
          mark.string = numbers[0];
          mark.fret = numbers[1];
          // Alpha, Offset and the flags start afresh at each position, unlike the colours,
          // notation and shape.
          Alpha = 255;
          Offset = 0;
          mark.flags = 0;
          break;
        }
        case 'A': {
          // A bare A means 0, numbers above 255 count as 255, and an argument with other
          // characters changes nothing.
          if (arg.empty()) {
            Alpha = 0;
          } else if (std::all_of(arg.begin(), arg.end(), isDigit)) {
            size_t j = 0;
            int32_t v = 0;
            const bool fits = readDigits(arg, j, v);
            Alpha = static_cast<uint8_t>(fits ? std::min(v, 255) : 255);
          }
          break;
        }
        case 'B': ColorB = readColour(arg, ColorB); break;
        case 'C': ColorC = readColour(arg, ColorC); break;
        case 'D': ColorD = readColour(arg, ColorD); break;
        case 'E': mark.flags |= MARKFLAG_HIGHLIGHT; break;
        case 'J': mark.flags |= MARKFLAG_LARGERTEXT; break;
        case 'F': {
          if (arg.empty()) break;
          switch (arg[0]) {
            case 'c': case 'C': mark.kind = 1; break;
            case 't': case 'T': mark.kind = 2; break;
            case 'r': case 'R': mark.kind = 3; break;
            case 'q': case 'Q': case 's': case 'S': mark.kind = 4; break;
            case 'x': case 'X': mark.kind = 7; break;
            case '.': mark.kind = 8; break;
            case '?': mark.kind = 10; break;
            default: break;
          }
          break;
        }
        case 'N': {
          std::string_view v = arg;
          // A trailing sign sets the spelling and the rest names the notation: "Ncb" is letters
          // with flats, while "N#" changes only Sharp.
          if (!v.empty() && (v.back() == '#' || v.back() == 'b')) {
            Sharp = v.back() == '#';
            v.remove_suffix(1);
          }
          if (v.empty()) break;
          switch (v[0]) {
            case '_': case 'o': Notation = fnNoText; break;
            case 'c': Notation = fnCDE; break;
            case 'd': Notation = fnDoReMi; break;
            case 'u': Notation = fnU; break;
            case 'h': Notation = fnGerman; break;
            case 's': Notation = fnS; break;
            case 'g': Notation = fnG; break;
            case '1': Notation = fnDigit; break;
            case 'r': Notation = fnRomanUC; break;
            case 'i': Notation = fnRomanLC; break;
            default: break;
          }
          break;
        }
        case 'O': {
          int32_t v = 0;
          Offset = TRYSTRTOINT32(arg, v) && v >= 0 && v <= 11 ? v : 0;
          break;
        }
        case 'V': case 'Z':
          // The token goes over with its letter, which tells the view whether it is a V or a Z.
          if (View) View->SETBENDPARAMS(std::string(token));
          break;
        case 'Y': DefaultKind = 0; break;
        default: break;  // K, S, ",", X
      }
    }
    i = next;
  }
  // The last mark must be stored before the overlay fills the gaps. The fingers come after the
  // tokens because a "[" token may have set the hand.
  commit(mark, set);
  if (OverlayOn) applyOverlay(set);
  pressFingers();
}

std::string GETMARKTEXT(const TMarkRec& mark) {
  if (mark.Kind == 10) return "?";
  // Kind 0 is not tested here: an empty record would give the name of its degree, so the caller
  // has to skip such records.
  if (mark.Kind >= 6 || mark.Notation == fnNoText || mark.Degree < 0 || mark.Degree > 6) return "";
  // The label "()" asks for a mark without text, while an empty label means the note name.
  if (mark.Label == "()") return "";
  if (!mark.Label.empty()) return mark.Label;
  const size_t degree = static_cast<size_t>(mark.Degree);
  if (mark.Notation == fnGerman && degree == 6) {
    // Indexed by the accidental plus 2, so -1 gives "B" and 0 gives "H".
    static const char* const b[5] = {"A", "B", "H", "H#", "C#"};
    return b[std::clamp(mark.Accidental, -2, 2) + 2];
  }
  TNoteType style = ntCDE;
  switch (mark.Notation) {
    case fnDoReMi: style = ntDoReMi; break;
    case fnDigit: style = ntDigit; break;
    case fnRomanUC: style = ntRomanUC; break;
    case fnRomanLC: style = ntRomanLC; break;
    default: break;
  }
  static const char* const signs[5] = {"bb", "b", "", "#", "##"};
  const int32_t acc = std::clamp(mark.Accidental, -2, 2);
  return std::string(NOTENAMES[style][degree]) + signs[acc + 2];
}
