/*
 * Turns exercise text into note records, builds random phrases, and writes the score's HTML, in
 * which each bar is a picture tag. For text, STRINGLISTTODATA clears the tune and hands its lines
 * to KxvTextParser, which decodes each line once and replays the decoded form for repeats and
 * further passes. The parser writes settings and notes straight into the tune, so a directive acts
 * on the lines after it, while bar division waits for the final settings. CREATERANDOMLICK fills
 * the same array without text. Picture widths and heights are kept in the tune and in a cache
 * keyed by TuneID, which outlasts CLEAR.
 */
#include "speedtraining/kxv_tune.h"

#include <algorithm>
#include <array>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "speedtraining/kxv_global.h"
#include "ui/appcolors.h"

// Gives each random phrase its TuneID. The picture cache is keyed by that id, so successive
// phrases do not pick up each other's bar sizes.
int32_t RandomPhraseCounter = 0;
TKxvTune* THETUNE = nullptr;

namespace {

constexpr int32_t kMaxNotes = 32767;  // NoteCount is 16-bit
constexpr int32_t kMaxBeatDiv = 1440;  // steps of at least half a tick
// The fret message in noteLine spells this number out, so the two have to change together.
constexpr int32_t kMaxFret = 24;
// Beats per bar: at four notes a beat, every note has its column, and a bar
// of 32 beats is 20 + 32 x 90 = 2,900 pixels wide, inside the 4,096 pixels
// a bar picture may have.
constexpr int32_t kMaxBarSize = 32;
// Bars per score row: 16 bars of the common 200 pixels fill a 4K screen.
constexpr int32_t kMaxLineSize = 16;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A "$" value: decimal digits within 0..32767, else -1.
int16_t paramValue(const std::string& text) {
  // Five digits give at most 99999, so the sum cannot overflow before the range test. "00012"
  // gives 12, "40000" gives -1.
  if (text.empty() || text.size() > 5) return -1;
  int32_t v = 0;
  for (char c : text) {
    if (!isDigit(c)) return -1;
    v = v * 10 + (c - '0');
  }
  return v > 32767 ? int16_t(-1) : int16_t(v);
}

// Case-blind search of an ASCII tag.
size_t findTag(const std::string& lower, const char* tag, size_t from) { return lower.find(tag, from); }

// The state of one parse, carried from line to line and pass to pass.
struct ParseState {
  // The string in force. A line without a string part keeps it, and 0 makes notes, holds and rests
  // yield no record until a line picks another string.
  int32_t String = 1;
  int32_t Fret = 0;
  int32_t Finger = 0;
  int32_t Stroke = 0;
  int32_t Stem = 2;
  bool Sharp = false;
  int32_t Note = 0;
  // Staff step: letter 0 to 6 plus seven per octave. Note 60 gives letter 0 in octave 5, which is
  // 35.
  int32_t Step = 35;
  int32_t Sign = 0;
  std::string Marks;
  // Extra readings of each line, one less than the .EACHNOTE value.
  int32_t Repeat = 0;
  int16_t ParamA = -1, ParamB = -1, ParamC = 0, ParamD = 0;
  std::array<int32_t, 7> Memory{};  // accidental in force per letter
};

// Nothing ends the repeats of a line, Record means that records were appended, and Failed ends the
// whole parse with Error set.
enum class Yield { Nothing, Record, Failed };

}  // namespace

// ------------------------------------------------------------ TNoteRec

std::string TNoteRec::FINGERING2(int32_t shift) const {
  // Adds the shift to the number after each "F=" and copies all other bytes unchanged: with a
  // shift of 2, "[F=3]" becomes "[F=5]". An "F=" without a digit behind it stays as it is.
  if (shift == 0) return Marks;
  std::string out;
  out.reserve(Marks.size() + 8);
  size_t i = 0;
  while (i < Marks.size()) {
    if (Marks.compare(i, 2, "F=") == 0 && i + 2 < Marks.size() && isDigit(Marks[i + 2])) {
      size_t j = i + 2;
      int64_t v = 0;
      while (j < Marks.size() && isDigit(Marks[j])) {
        // Stops adding digits once the value has ten, so a very long number cannot overflow; the
        // remaining digits are still consumed.
        if (v < 1000000000) v = v * 10 + (Marks[j] - '0');
        ++j;
      }
      out += "F=";
      out += std::to_string(v + shift);
      i = j;
    } else {
      out += Marks[i++];
    }
  }
  return out;
}

// ------------------------------------------------------------ the text parser

struct KxvTextParser {
  explicit KxvTextParser(TKxvTune& tune) : Tune(tune) {}
  TKxvTune& Tune;
  // Never reset between passes: the string, accidental preference, stem and repeat count in force
  // at the end of one pass apply at the start of the next.
  ParseState St{};
  int32_t LineNo = 0;
  // Points into the caller's list, so that list must not be resized while a pass runs.
  const std::string* Line = nullptr;  // the line being read, for the messages
  std::string Error;

  // The line as a message shows it: its first 100 bytes.
  std::string shown() const {
    if (!Line) return std::string();
    return Line->size() > 100 ? UTF8COPY(*Line, 100) + "..." : *Line;
  }

  // Returns false so that a caller can write "return fail(...)". The text stays in Error until
  // STRINGLISTTODATA logs it and hands it out.
  bool fail(const std::string& reason) {
    Error = "exercise text line " + std::to_string(LineNo) + " (\"" + shown() + "\"): " + reason;
    return false;
  }

  void warn(const std::string& reason) {
    _WARNING("Exercise text line " + std::to_string(LineNo) + " (\"" + shown() + "\"): " + reason);
  }

  // A directive's decoded effect: which setting (-1 none) and its value.
  struct Setting {
    // Also the index into Op::Values, so a new kind needs a larger array there as well as a case
    // in apply.
    int Kind = -1;
    int32_t Value = 0;
  };

  // Reads one directive, already upper-cased, with its value brought into
  // the setting's bounds (warned). Unknown directives and values that are
  // not numbers set nothing.
  Setting decodeDirective(const std::string& up) {
    struct Key {
      const char* Text;
      int Kind;
    };
    // The equals sign belongs to the key, so ".BEATDIV=" cannot match the start of
    // ".BEATDIVISION=4". Three spellings share kind 4.
    static const Key keys[] = {{".DOTMODE=", 0},  {".LOOP=", 1},          {".BARSIZE=", 2},
                               {".LINESIZE=", 3}, {".BEATDIV=", 4},       {".BEATDIVISION=", 4},
                               {".CLICKS=", 4},   {".EACHNOTE=", 5}};
    for (const Key& key : keys) {
      const size_t n = std::char_traits<char>::length(key.Text);
      if (up.compare(0, n, key.Text) != 0) continue;
      const std::string text = TRIMCR(up.substr(n, 10));
      int32_t v = 0;
      if (!TRYSTRTOINT32(text, v)) {
        warn("the value is not a number, the setting is kept");
        return {};
      }
      // Keeps the 16-bit casts in apply free of loss.
      if (v < -32768 || v > 32767) {
        warn("the value is out of range, the setting is kept");
        return {};
      }
      // Moves the value to the nearest bound and warns: ".LINESIZE=40" takes 16.
      auto bound = [this, &v](int32_t low, int32_t high, const char* what) {
        if (v >= low && v <= high) return;
        v = std::clamp(v, low, high);
        warn(std::string(what) + " must be " + std::to_string(low) + ".." + std::to_string(high) +
             ", " + std::to_string(v) + " is taken");
      };
      switch (key.Kind) {
        case 1: bound(0, 32767, "passes"); break;
        case 2:
          // Rejected rather than raised to 1. BarSize and BeatDiv are multiplied into a divisor,
          // so neither may ever become 0.
          if (v < 1) {
            warn("a bar needs at least one beat, the setting is kept");
            return {};
          }
          bound(1, kMaxBarSize, "beats per bar");
          break;
        case 3: bound(1, kMaxLineSize, "bars per row"); break;
        case 4:
          if (v < 1 || v > kMaxBeatDiv) {
            warn("notes per beat must be 1..1440, the setting is kept");
            return {};
          }
          break;
        // At least one reading, so that Repeat, which is one less, cannot go negative.
        case 5: v = std::max(v, 1); break;
      }
      return {key.Kind, v};
    }
    return {};
  }

  // Kind -1 falls through to the default, so the unused slots of a settings step change nothing.
  void apply(const Setting& s) {
    switch (s.Kind) {
      case 0: Tune.DotMode = int16_t(s.Value); break;
      case 1: Tune.Loop = int16_t(s.Value); break;
      case 2: Tune.BarSize = int16_t(s.Value); break;
      case 3: Tune.LineSize = int16_t(s.Value); break;
      case 4: Tune.BeatDiv = int16_t(s.Value); break;
      case 5: St.Repeat = s.Value - 1; break;
      default: break;
    }
  }

  // What one line of the text says, read from its text once; every later
  // reading (a repeat, a later pass) applies it to the state without the
  // text, so that it costs no more than what it yields.
  struct LineRead {
    enum Kind : uint8_t { Nothing, Fade, Holds, Record, Directive };
    Kind What = Nothing;
    int32_t HoldCount = 0;  // Holds: "--" 2, "---" 3
    // Record and Directive: what every reading sets first.
    std::string Marks;
    int16_t ParamA = -1, ParamB = -1, ParamC = 0, ParamD = 0;
    // Record: a hold or rest (Note 1 or 0), or a note line.
    bool NoteLine = false;
    int32_t HoldRest = 0;
    int32_t Stroke = 0;
    // Keeping "not given" apart from flat and sharp lets a line without a flag leave the
    // preference of earlier lines in force.
    int32_t Sharp = -1;   // -1 kept, 0 flat, 1 sharp
    int32_t Stem = -1;    // -1 kept, else the stem code
    int32_t Finger = 0;
    int32_t String = -1;  // -1 the string in force
    int32_t Fret = 0;
    // Directive: its decoded setting (Kind -1: it sets nothing).
    Setting Sets;
  };

  // The marks a note keeps at most; longer ones are left out (warned), so
  // that no line makes every note it yields that long.
  static constexpr size_t kMaxMarks = 1000;

  // Reads one line, already trimmed, from its text: false when the line
  // ends the parse (Error set). Decoding a directive warns here, once.
  bool readText(const std::string& text, LineRead& r) {
    // Grows only while text is decoded, once per line, however many repeats and passes follow.
    Tune.TextBytesRead += int64_t(text.size());
    // Must come before the comment test below, which would otherwise drop the marker because of
    // its "#".
    if (contains(text, "# FADE-OUT")) {
      r.What = LineRead::Fade;
      return true;
    }
    // Compared with the whole line, so these two forms take no marks or parameters. A single "-"
    // is recognised further down, after both have been cut off.
    if (text == "--" || text == "---") {
      r.What = LineRead::Holds;
      r.HoldCount = int32_t(text.size());
      return true;
    }
    if (text.empty() || text[0] == '#' || text[0] == '<') return true;
    std::string line = text;
    // The marks are cut out first, so a "$", "-", "/" or "@" inside the brackets is not taken for
    // note syntax. They are kept with their brackets, and an empty "[]" is just removed.
    const size_t a = line.find('[');
    if (a != std::string::npos) {
      const size_t b = line.find(']', a + 1);
      if (b != std::string::npos) {
        if (b - a > 1) {
          if (b - a + 1 <= kMaxMarks)
            r.Marks = line.substr(a, b - a + 1);
          else
            warn("marks of more than " + std::to_string(kMaxMarks) + " characters are left out");
        }
        line.erase(a, b - a + 1);
      }
    }
    // Up to four values follow the "$". "$3,,5" sets ParamA to 3, ParamB to -1 for the empty value
    // and ParamC to 5, while ParamD keeps its 0.
    const size_t dollar = line.find('$');
    if (dollar != std::string::npos) {
      std::string rest = line.substr(dollar + 1, 100);
      int16_t* params[] = {&r.ParamA, &r.ParamB, &r.ParamC, &r.ParamD};
      for (int k = 0; k < 4; ++k) {
        std::string value;
        // The fourth value takes everything that is left, so a further comma makes it -1.
        const size_t comma = k < 3 ? rest.find(',') : std::string::npos;
        bool last = comma == std::string::npos;
        if (last) {
          value = rest;
        } else {
          value = rest.substr(0, comma);
          rest.erase(0, comma + 1);
        }
        *params[k] = paramValue(TRIMCR(value));
        if (last) break;
      }
      line.erase(dollar);
    }
    line = TRIMCR(line);
    if (line == "-" || line == "*") {
      r.What = LineRead::Record;
      r.HoldRest = line == "-" ? 1 : 0;
      return true;
    }
    if (!line.empty() && line[0] == '.') {
      r.What = LineRead::Directive;
      r.Sets = decodeDirective(UPPERCASEA(line));
      return true;
    }
    r.What = LineRead::Record;
    r.NoteLine = true;
    return noteLine(line, r);
  }

  // Peels the line from the outside in: stroke letter, flags, finger, string, fret. "2-7/S @3 U"
  // gives stroke 1, then sharp, finger 3, string 2 and fret 7. What is left at the end must be a
  // plain fret number.
  bool noteLine(std::string line, LineRead& r) {
    {
      // Up and down strokes are matched in either case, but H and h, P and p, T and t are
      // different codes. If several match, the last test wins.
      const std::string up = UPPERCASEA(line);
      if (contains(up, " U")) r.Stroke = 1;
      if (contains(up, " D")) r.Stroke = 2;
      if (contains(line, " H")) r.Stroke = 3;
      if (contains(line, " P")) r.Stroke = 4;
      if (contains(line, " h")) r.Stroke = 5;
      if (contains(line, " p")) r.Stroke = 6;
      if (contains(line, " T")) r.Stroke = 7;
      if (contains(line, " t")) r.Stroke = 8;
    }
    if (r.Stroke != 0) {
      // Removes just one character, so the stroke letter has to be the last one on the line.
      line.pop_back();
      line = TRIMCR(line);
    }
    if (line.find('/') != std::string::npos) {
      const std::string up = UPPERCASEA(line);
      if (contains(up, "/F")) r.Sharp = 0;
      if (contains(up, "/S")) r.Sharp = 1;
      if (contains(up, "/U")) r.Stem = 1;
      if (contains(up, "/D")) r.Stem = 2;
      if (contains(up, "/W")) r.Stem = 0;
      if (contains(up, "/Q")) r.Stem = 4;
    }
    const size_t at = line.find('@');
    if (at != std::string::npos) {
      // One digit only, and 0 when none follows. The rest of the line goes too, which is why the
      // flags are read before this.
      r.Finger = at + 1 < line.size() && isDigit(line[at + 1]) ? line[at + 1] - '0' : 0;
      line.erase(at);
    }
    // The flags were read: they take no part in the string and fret.
    const size_t slash = line.find('/');
    if (slash != std::string::npos) line.erase(slash);
    // The search starts at the second character, so a leading minus is not a separator: "-3"
    // reaches the fret test whole and fails there as negative.
    const size_t dash = line.size() > 1 ? line.find('-', 1) : std::string::npos;
    if (dash != std::string::npos) {
      int32_t s = 0;
      // String 0 is accepted and silences the lines that follow, see processLine.
      if (!TRYSTRTOINT32(TRIMCR(line.substr(0, dash)), s) || s < 0 || s > 6)
        return fail("the string is not a number from 0 to 6");
      r.String = s;
      line.erase(0, dash + 1);
    }
    int32_t fret = 0;
    if (!TRYSTRTOINT32(TRIMCR(line), fret) || fret < 0 || fret > kMaxFret)
      return fail("the fret is not a number from 0 to 24");
    r.Fret = fret;
    return true;
  }

  // A reading of a hold, rest or note line into the state (the text's
  // reading of it).
  void applyRecord(const LineRead& r) {
    // A hold or rest replaces only the note. Finger, stem, stroke and staff step stay those of the
    // last note line.
    if (!r.NoteLine) {
      St.Note = r.HoldRest;
      return;
    }
    St.Stroke = r.Stroke;
    if (r.Sharp >= 0) St.Sharp = r.Sharp == 1;
    if (r.Stem >= 0) St.Stem = r.Stem;
    St.Finger = r.Finger;
    if (r.String >= 0) St.String = r.String;
    St.Fret = r.Fret;
    St.Note = TUNINGNOTE(St.String) + r.Fret;
    // Staff spelling.
    static const int32_t whiteStep[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
    static const int32_t sharpStep[12] = {-1, 0, -1, 1, -1, -1, 3, -1, 4, -1, 5, -1};
    static const int32_t flatStep[12] = {-1, 1, -1, 2, -1, -1, 4, -1, 5, -1, 6, -1};
    const int32_t p = St.Note % 12;
    int32_t step = 0, sign = 0;
    if (whiteStep[p] >= 0) {
      step = whiteStep[p];
    } else if (St.Sharp) {
      step = sharpStep[p];
      sign = 1;
    } else {
      step = flatStep[p];
      sign = -1;
    }
    St.Step = step + 7 * (St.Note / 12);
    // One entry per letter, shared by all octaves, and changed through the reference below.
    int32_t& m = St.Memory[size_t(St.Step % 7)];
    // Writes an accidental only when it changes what is in force. The first sharp on a letter
    // gives Sign 1, the same sharp again gives 0, and a plain note after it gives 8, the natural,
    // and clears the memory.
    if (sign != 0 || m == 0) {
      if (m == sign) {
        St.Sign = 0;
      } else {
        m = sign;
        St.Sign = sign;
      }
    } else {
      St.Sign = 8;
      m = 0;
    }
  }

  bool appendRecord() {
    TNoteRec rec;
    rec.String = uint8_t(St.String);
    rec.Fret = uint8_t(St.Fret);
    rec.Note = uint8_t(St.Note);
    rec.Note7 = uint8_t(St.Step);
    rec.Finger = uint8_t(St.Finger);
    rec.Shaft = uint8_t(St.Stem);
    rec.UD = uint8_t(St.Stroke);
    rec.ParamA = St.ParamA;
    rec.ParamB = St.ParamB;
    rec.ParamC = St.ParamC;
    rec.ParamD = St.ParamD;
    // The shift by 8 keeps the sign within a byte: 7 is flat, 8 no accidental, 9 sharp and 16
    // natural.
    rec.Acc = uint8_t(St.Sign + 8);
    rec.Fade = 0;
    // "[%]" repeats the marks of the record before. As the copy is stored in full, a chain of such
    // lines carries the same marks on; on the first note it gives none.
    if (St.Marks == "[%]") {
      rec.Marks = Tune.NoteCount > 0 ? Tune.Notes[size_t(Tune.NoteCount - 1)].Marks : std::string();
    } else {
      rec.Marks = St.Marks;
    }
    // Values below 10 are rests and holds, not pitches. A hold after another record keeps its
    // staff step and accidental; a rest, or a hold that opens the tune, loses them too.
    if (rec.Note < 10) {
      if (rec.Note == 1 && Tune.NoteCount > 0) {
        rec.String = 0;
        rec.Fret = 0;
      } else {
        rec.String = 0;
        rec.Fret = 0;
        rec.Note7 = 0;
        rec.Acc = 0;
      }
    }
    if (!Tune.append(rec)) return fail("more than 32,767 notes");
    // Accidentals last until the end of the bar. With 2 beats of 4 notes the memory is emptied
    // after the 8th, 16th and 24th record. It uses the settings in force at this point of the
    // text.
    if (Tune.NoteCount % (int32_t(Tune.BarSize) * Tune.BeatDiv) == 0) St.Memory.fill(0);
    return true;
  }

  // Every reading begins so: no parameters, no marks.
  void resetReading() {
    St.ParamA = -1;
    St.ParamB = -1;
    St.ParamC = 0;
    St.ParamD = 0;
    St.Marks.clear();
  }

  // One reading of a line that was read.
  Yield processLine(const LineRead& r) {
    switch (r.What) {
      case LineRead::Nothing: return Yield::Nothing;
      case LineRead::Fade:
        // Only the first marker counts. One is added so that a marker before the first note still
        // differs from 0, which means no marker.
        if (Tune.FadeStart == 0) Tune.FadeStart = Tune.NoteCount + 1;
        return Yield::Nothing;
      case LineRead::Holds:
        for (int32_t k = 0; k < r.HoldCount; ++k) {
          resetReading();
          St.Note = 1;
          // Each hold is a record of its own, so "---" takes three places in the bar.
          if (St.String != 0 && !appendRecord()) return Yield::Failed;
        }
        return St.String != 0 ? Yield::Record : Yield::Nothing;
      case LineRead::Directive:
        resetReading();
        apply(r.Sets);
        return Yield::Nothing;
      case LineRead::Record:
        St.ParamA = r.ParamA;
        St.ParamB = r.ParamB;
        St.ParamC = r.ParamC;
        St.ParamD = r.ParamD;
        St.Marks = r.Marks;
        // The state is updated before the string is tested, since this very line may switch to
        // string 0 or away from it.
        applyRecord(r);
        if (St.String == 0) return Yield::Nothing;
        return appendRecord() ? Yield::Record : Yield::Failed;
    }
    return Yield::Nothing;
  }

  // What a later pass does: a line read again (a note line, hold or rest),
  // or the settings of a run of directives, the last value of each.
  struct Op {
    size_t Line = 0;
    bool Settings = false;
    std::array<Setting, 6> Values{};  // by kind, Kind -1 where the run sets none
  };
  // Built by the first pass: empty lines, comments, the fade-out marker and
  // directives that set nothing do nothing on a later pass and are left
  // out, so that later passes walk in proportion to what they yield.
  std::vector<Op> Program;
  // The reading of every line, made by the first pass.
  std::vector<LineRead> Reads;

  // Processes line i r + 1 times (r the repeat count), stopping at the
  // first time it yields nothing.
  bool repeatLine(const std::vector<std::string>& lines, size_t i, bool& appended) {
    LineNo = int32_t(i + 1);
    Line = &lines[i];
    ++Tune.LinesWalked;
    // ".EACHNOTE=3" has set Repeat to 2, so each later line is read three times.
    const int32_t r = St.Repeat;
    for (int32_t k = 0; k <= r; ++k) {
      const Yield y = processLine(Reads[i]);
      if (y == Yield::Failed) return false;
      // A line that yields nothing yields nothing again.
      if (y == Yield::Nothing) break;
      appended = true;
    }
    return true;
  }

  // The first pass: trims the lines, reads every one and builds Program.
  // false when the parse ends; appended tells whether it added a record.
  bool firstPass(std::vector<std::string>& lines, bool& appended) {
    appended = false;
    Program.clear();
    Reads.assign(lines.size(), LineRead{});
    for (size_t i = 0; i < lines.size(); ++i) {
      // Trimmed in place, so the caller's list changes too.
      lines[i] = TRIMCR(lines[i]);
      LineNo = int32_t(i + 1);
      Line = &lines[i];
      if (!readText(lines[i], Reads[i])) return false;
      // Applied at once, before the next line is read, because its effect depends on the settings
      // and state reached here.
      if (!repeatLine(lines, i, appended)) return false;
      const LineRead& r = Reads[i];
      if (r.What == LineRead::Directive) {
        if (r.Sets.Kind < 0) continue;
        // Neighbouring directives share one step. Comments and empty lines between them do not
        // split the run, because they add nothing to Program.
        if (Program.empty() || !Program.back().Settings) {
          Program.push_back({});
          Program.back().Settings = true;
        }
        // A later value of the same kind replaces the earlier one. The order between kinds does
        // not matter, as each sets a different field.
        Program.back().Values[size_t(r.Sets.Kind)] = r.Sets;
      } else if (r.What == LineRead::Holds || r.What == LineRead::Record) {
        // Lines that yielded no record because of string 0 are kept as well, since a later pass
        // still needs the string change they may carry.
        Program.push_back({i, false, {}});
      }
    }
    return true;
  }

  // A later pass over Program.
  bool laterPass(const std::vector<std::string>& lines, bool& appended) {
    appended = false;
    for (const Op& op : Program) {
      if (op.Settings) {
        ++Tune.LinesWalked;
        for (const Setting& s : op.Values) apply(s);
      } else if (!repeatLine(lines, op.Line, appended)) {
        return false;
      }
    }
    return true;
  }
};

// ------------------------------------------------------------ TKxvTune

TKxvTune::TKxvTune(TComponent* owner) : TComponent(owner), ImageCache(new TXMLNode()) {}

TKxvTune::~TKxvTune() {
  // The cache belongs to the tune, whereas THETUNE is only a pointer to it and is dropped here so
  // that it does not dangle.
  delete ImageCache;
  if (THETUNE == this) THETUNE = nullptr;
}

// ImageCache is left alone, so a tune loaded again under its old id finds its sizes. BarSize and
// BeatDiv are 0 afterwards and must be set before the parser appends a record, which divides by
// their product.
void TKxvTune::CLEAR() {
  BarW.clear();
  BarH = 0;
  FadeStart = 0;
  TuneID = 0;
  NoteCount = BarCount = BarFrom = BarTo = LineSize = Loop = BeatDiv = CueBeats = RestartPos = 0;
  BarSize = DotMode = Capacity = TranspOffset = TranspStep = 0;
  Description.clear();
  Notes.clear();
}

// The count is added to the capacity; it is not a total. With 0 or less the array grows by 50, and
// only when fewer than five places are free.
void TKxvTune::ALLOCATENOTES(int32_t count) {
  if (count <= 0) {
    if (NoteCount < Capacity - 4) return;
    count = 50;
  }
  // Keeps Capacity within 16 bits: from 32,760 a request for 50 adds just 7, and at the limit
  // nothing more is added.
  count = std::min(count, kMaxNotes - int32_t(Capacity));
  if (count <= 0) return;
  Capacity = int16_t(Capacity + count);
  Notes.resize(size_t(Capacity));
}

bool TKxvTune::append(const TNoteRec& rec) {
  ALLOCATENOTES(0);
  if (NoteCount >= kMaxNotes) return false;
  if (size_t(NoteCount) >= Notes.size()) Notes.resize(size_t(NoteCount) + 1);
  Notes[size_t(NoteCount)] = rec;
  ++NoteCount;
  return true;
}

// Changes the caller's lines: the description block is taken out and the rest trimmed. On failure
// it returns false and keeps the notes read so far, but with no bars.
bool TKxvTune::STRINGLISTTODATA(std::vector<std::string>& lines, int32_t id, std::string* error) {
  CLEAR();
  ALLOCATENOTES(int32_t(std::min<size_t>(lines.size() * 8, size_t(kMaxNotes))));
  KxvTextParser parser(*this);
  LinesWalked = 0;
  TextBytesRead = 0;
  Description.clear();
  TuneID = id;
  // These defaults have to stand before the first pass, because appendRecord divides by BarSize
  // times BeatDiv.
  BeatDiv = 4;
  BarSize = 2;
  LineSize = 4;
  Loop = 0;
  // The description: the first "<html>" block, taken out of the lines.
  {
    std::string text;
    // Joined into one text because the block may run over several lines.
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text += "\r\n";
      text += lines[i];
    }
    // Positions found in the lowered copy are used to cut the original, so lowering must not
    // change the length.
    const std::string lower = LOWERCASEA(text);
    const size_t open = findTag(lower, "<html>", 0);
    const size_t close = open == std::string::npos ? open : findTag(lower, "</html>", open + 6);
    if (close != std::string::npos) {
      Description = text.substr(open + 6, close - open - 6);
      text.erase(open, close + 7 - open);
      // Line numbers in later messages count the lines that remain after the block is gone.
      lines = SPLITLINES(text);
    }
  }
  bool ok = true;
  bool appended = false;
  ok = parser.firstPass(lines, appended);
  // Loop counts all passes including the first, so 0 and 1 both mean one pass and 3 means two
  // more. It is read anew each time, and a pass that adds nothing ends the loop.
  for (int32_t p = 1; ok && appended && p < Loop; ++p) ok = parser.laterPass(lines, appended);
  if (!ok) {
    Notes.resize(size_t(NoteCount));
    Capacity = NoteCount;
    BarCount = 0;
    INITBARW();
    _WARNING("STRINGLISTTODATA " + std::to_string(id) + ": " + parser.Error);
    if (error) *error = parser.Error;
    return false;
  }
  // Calculated in 32 bits, as 32 beats of 1440 notes make 46,080, too many for a 16-bit field. The
  // final settings divide the whole tune, including notes read before a directive changed them.
  const int32_t perBar = int32_t(BarSize) * BeatDiv;
  // Rounds up: 20 notes at 8 per bar make 3 bars, the last one only part filled.
  BarCount = int16_t(NoteCount / perBar + (NoteCount % perBar ? 1 : 0));
  for (int32_t i = 0; i < NoteCount; i += perBar) Notes[size_t(i)].BarInf = uint16_t(i / perBar + 1);
  BarFrom = 0;
  // Inclusive, and therefore -1 for a tune without notes.
  BarTo = int16_t(BarCount - 1);
  Notes.resize(size_t(NoteCount));
  Capacity = NoteCount;
  INITBARW();
  // Fade rises evenly to 100 on the last note. With FadeStart 11 and 20 notes, index 11 gets 1 *
  // 100 / 9 = 11 and index 19 gets 100. The marker is placed in the first pass, so the rise
  // stretches over all later passes.
  if (FadeStart >= 2 && FadeStart < NoteCount - 2) {
    for (int32_t k = FadeStart; k < NoteCount; ++k)
      Notes[size_t(k)].Fade = uint8_t((k - FadeStart + 1) * 100 / (NoteCount - FadeStart));
  }
  if (error) error->clear();
  return true;
}

// A width of 0 means not known yet and makes GETBARIMGW ask the cache. Must run whenever BarCount
// has changed.
void TKxvTune::INITBARW() { BarW.assign(size_t(std::max<int32_t>(BarCount, 0)) + 1, 0); }

int32_t TKxvTune::MAXFRET() const {
  int32_t m = 0;
  for (int32_t i = 0; i < NoteCount && size_t(i) < Notes.size(); ++i) m = std::max<int32_t>(m, Notes[size_t(i)].Fret);
  return m;
}

std::string TKxvTune::TUNEINFO(bool notes) const {
  std::string out;
  auto line = [&out](const char* name, int64_t v) {
    out += name;
    out += std::to_string(v);
    out += "\r\n";
  };
  line("TuneID=", TuneID);
  line("NoteCount=", NoteCount);
  line("BarCount=", BarCount);
  line("BarFrom=", BarFrom);
  line("BarTo=", BarTo);
  line("LineSize=", LineSize);
  line("Loop=", Loop);
  line("BeatDiv=", BeatDiv);
  line("CueBeats=", CueBeats);
  line("RestartPos=", RestartPos);
  line("BarSize=", BarSize);
  line("TranspOffset=", TranspOffset);
  line("TranspStep=", TranspStep);
  if (!notes) return out;
  for (int32_t i = 0; i < NoteCount && size_t(i) < Notes.size(); ++i) {
    const TNoteRec& n = Notes[size_t(i)];
    out += "------- " + std::to_string(i) + " -------\r\n";
    line("Note   : ", n.Note);
    line("String : ", n.String);
    line("Fret   : ", n.Fret);
    line("Finger : ", n.Finger);
    line("BarInf : ", n.BarInf);
    line("Note7  : ", n.Note7);
    line("Acc    : ", n.Acc);
    line("Shaft  : ", n.Shaft);
    line("UD     : ", n.UD);
  }
  return out;
}

// ------------------------------------------------------------ random phrases

namespace {

struct LickEntry {
  int32_t String = 0, Fret = 0, Finger = 0, Note = 0, Used = 0;
};

// A stable exchange sort.
template <typename Less>
void exchangeSort(std::vector<LickEntry>& list, Less less) {
  for (size_t pass = 0; pass + 1 < list.size(); ++pass) {
    bool swapped = false;
    for (size_t i = 0; i + 1 < list.size() - pass; ++i) {
      // Swaps only when the right entry is strictly smaller, so equal entries keep their order;
      // "less" must be false for equal ones.
      if (less(list[i + 1], list[i])) {
        std::swap(list[i], list[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

}  // namespace

// Draws 8 notes per bar from a four-fret position, sorts them by pitch, optionally shuffles and
// mirrors them, then writes the phrase at successive fret positions.
void TKxvTune::CREATERANDOMLICK(int32_t bars, int32_t fretLow, int32_t fretTop, int32_t fretBottom,
                                int32_t stringLow, int32_t stringHigh, int32_t repeats, int32_t lineSize,
                                bool mirror, bool shuffle) {
  CLEAR();
  ALLOCATENOTES(500);
  std::vector<LickEntry> pool;
  for (int32_t s = stringHigh; s >= stringLow && pool.size() < 100; --s) {
    // Strings whose tuning note is 0 give no notes.
    if (TUNINGNOTE(s) == 0) continue;
    for (int32_t f = fretLow; f <= fretLow + 3 && pool.size() < 100; ++f)
      pool.push_back({s, f, f - fretLow + 1, TUNINGNOTE(s) + f, 0});
  }
  std::vector<LickEntry> phrase;
  for (int32_t k = 0; k < 8 * bars && !pool.empty(); ++k) {
    exchangeSort(pool, [](const LickEntry& a, const LickEntry& b) { return a.Used < b.Used; });
    int32_t m = 0;
    while (size_t(m) < pool.size() && pool[size_t(m)].Used == pool[0].Used) ++m;
    // Draws among the least used entries, leaving out the last of them. With 24 unused ones the
    // draw is over 23. With 4 left m is 3, too few for variety, so it widens to the first eight of
    // the pool, used ones included.
    m = std::max(m - 1, 1);
    const int32_t pick = m >= 4 ? RANDOM(m) : RANDOM(std::min<int32_t>(8, int32_t(pool.size())));
    LickEntry copy = pool[size_t(pick)];
    copy.Used = 0;
    phrase.push_back(copy);
    ++pool[size_t(pick)].Used;
  }
  exchangeSort(phrase, [](const LickEntry& a, const LickEntry& b) { return a.Note < b.Note; });
  if (shuffle) {
    // The first index can reach 5 and its partner is at least one higher, so seven notes always
    // leave a valid partner. With six, the inner loop could never end.
    if (phrase.size() < 7) {
      _WARNING("CREATERANDOMLICK: a phrase of " + std::to_string(phrase.size()) +
               " notes is too short to shuffle");
    } else {
      for (int t = 0; t < 3; ++t) {
        // Starts at 1, so the lowest note stays first.
        const int32_t i = 1 + RANDOM(5);
        int32_t j = 0;
        do {
          j = i + 1 + RANDOM(3);
        } while (size_t(j) >= phrase.size());
        std::swap(phrase[size_t(i)], phrase[size_t(j)]);
      }
    }
  }
  if (mirror) {
    // The size is taken before the phrase grows. The top note is doubled: 1 2 3 becomes 1 2 3 3 2
    // 1.
    const size_t n = phrase.size();
    for (size_t k = n; k > 0; --k) phrase.push_back(phrase[k - 1]);
  }
  Loop = 0;
  CueBeats = 0;
  RestartPos = 0;
  TuneID = RandomPhraseCounter++;
  BeatDiv = 4;
  LineSize = 4;
  BarSize = 2;
  // Moves the phrase along the neck: note and fret shift together, string and finger stay.
  auto place = [this, &phrase](int32_t shift) {
    for (const LickEntry& e : phrase) {
      TNoteRec rec;
      rec.Note = uint8_t(e.Note + shift);
      rec.String = uint8_t(e.String);
      rec.Fret = uint8_t(e.Fret + shift);
      rec.Finger = uint8_t(e.Finger);
      // The 8 is BeatDiv 4 times BarSize 2 set above, as it is in BarCount below; they have to
      // change together.
      if (NoteCount % 8 == 0) rec.BarInf = uint16_t(NoteCount / 8 + 1);
      if (!append(rec)) return false;
    }
    return true;
  };
  bool room = true;
  // Up to fretTop, then back without repeating it. From 5 to 7 and down to 5 the shifts are 0, 1,
  // 2, 1, 0. A full note array ends all three loops.
  for (int32_t r = 0; r < repeats && room; ++r) {
    for (int32_t p = fretLow; p <= fretTop && room; ++p) room = place(p - fretLow);
    for (int32_t p = fretTop - 1; p >= fretBottom && room; --p) room = place(p - fretLow);
  }
  LineSize = int16_t(lineSize < 2 ? 4 : lineSize);
  // Exact, as each phrase is a multiple of 8 notes; only when the note limit cuts a phrase short
  // is a partial last bar left uncounted.
  BarCount = int16_t(NoteCount / 8);
  BarFrom = 0;
  BarTo = int16_t(BarCount - 1);
  Notes.resize(size_t(NoteCount));
  Capacity = NoteCount;
  INITBARW();
}

// ------------------------------------------------------------ score HTML

int32_t TKxvTune::ROWBARS(int32_t rowBars) const {
  // A positive argument overrides the tune's own row length, and the result is at least 1, so
  // callers can divide by it.
  if (rowBars > 0) return rowBars;
  return LineSize > 0 ? LineSize : 1;
}

std::string TKxvTune::IMGTAG(int32_t bar, bool staff, bool tab, int32_t rowBars) {
  if (bar < 0 || bar >= BarCount) return {};
  if (LineSize == 0) LineSize = 1;
  const int32_t row = ROWBARS(rowBars);
  std::string flags = std::to_string(TuneID) + ";";
  if (bar >= BarFrom && bar <= BarTo) flags += "Enabled;";
  if (bar == BarFrom) flags += "First;";
  if (bar == BarTo) flags += "Last;";
  // The bar just behind the enabled range, which is not enabled itself.
  if (bar == BarTo + 1) flags += "Hang;";
  if (staff) flags += "Staff;";
  if (bar % row == 0) flags += "BOL;";
  if (LOWERCASEA(CLTHEMENAME).find("dark") != std::string::npos) flags += "Dark;";
  // The last bar ends its row even when the row is not full.
  if (bar % row == row - 1 || bar == BarCount - 1) flags += "EOL;";
  // Without the staff the tab is always shown, so no bar picture asks for neither.
  if (tab || !staff) flags += "Tab;";
  if (CAPO != 0) flags += "Capo:" + std::to_string(CAPO) + ";";
  flags += "TranspOffset:" + std::to_string(TranspOffset) + ";";
  flags += "TranspStep:" + std::to_string(TranspStep) + ";";
  const std::string id = "bar" + std::to_string(bar);
  return "<a name=\"" + id + "\" id=\"" + id + "\"></a><img src=\"paint:kxv.Bar:" +
         std::to_string(bar) + ";" + flags + "ScoreImg;" + (TuneID > 10000 ? "NoCache;" : "") +
         "\" border=0 alt=\"Bar#" + std::to_string(bar) + "\" id=\"" + id + "\" trans-p>";
}

std::string TKxvTune::SCOREHTMLTABLE(bool staff, bool tab, int32_t rowBars) {
  // Handed on to IMGTAG as well, so that the row start and row end flags match the table rows.
  const int32_t lineSize = ROWBARS(rowBars);
  const std::string padding = BARPADDINGWIDTH > 0 ? BARPADDINGTD : std::string();
  std::vector<std::string> lines{"<table cellpadding=0 cellspacing=0>"};
  bool rowOpen = false;
  for (int32_t i = 0; i < BarCount; ++i) {
    if (i % lineSize == 0) {
      // A row is closed when the next one begins, and the last one after the loop. A tune without
      // bars gives an empty table.
      if (rowOpen) lines.push_back(padding + "</tr>");
      lines.push_back("<tr>" + padding);
      rowOpen = true;
    }
    lines.push_back("<td><a name=\"bar" + std::to_string(i) + "\"></a>" + IMGTAG(i, staff, tab, lineSize) +
                    "</td>");
  }
  if (rowOpen) lines.push_back(padding + "</tr>");
  lines.push_back("</table>");
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// ------------------------------------------------------------ picture sizes

TXMLNode* TKxvTune::cacheNode() { return ImageCache->FINDNODE("T" + std::to_string(TuneID), true); }

// Stored twice: in BarW for quick reading, and in the cache, where it survives CLEAR and INITBARW.
void TKxvTune::SETBARIMGW(int32_t bar, int32_t width) {
  if (bar >= 0 && size_t(bar) < BarW.size()) BarW[size_t(bar)] = width;
  if (bar >= 0) cacheNode()->FINDNODE("W" + std::to_string(bar), true)->SETVALUE(std::to_string(width));
}

int32_t TKxvTune::GETBARIMGW(int32_t bar) {
  if (bar < 0 || size_t(bar) >= BarW.size()) return 0;
  if (BarW[size_t(bar)] == 0) {
    TXMLNode* node = cacheNode();
    // One cached width is enough to load those of all bars at once; bars missing from the cache
    // get 0 and are looked up again when asked for.
    if (node->FINDCHILD("W" + std::to_string(bar)))
      for (size_t b = 0; b < BarW.size(); ++b)
        BarW[b] = node->IVAL("W" + std::to_string(b), 0);
  }
  return BarW[size_t(bar)];
}

// One height serves all bars of the tune, so it sits on the tune's cache node itself.
void TKxvTune::SETBARIMGH(int32_t height) {
  BarH = height;
  cacheNode()->Tag = height;
}

int32_t TKxvTune::GETBARIMGH() {
  // 0 stands for not known, so the cache is asked again until a height has been set.
  if (BarH == 0) BarH = int32_t(cacheNode()->Tag);
  return BarH;
}
