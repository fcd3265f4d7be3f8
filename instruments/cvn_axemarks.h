// CVN_AXEMARKS: the marks that trainers put on an instrument view.
//
// A mark string is a compact text that places coloured, shaped and labelled
// marks at string and fret positions (or on piano keys); it may also carry a
// fingering between "[" and "]", string bends ("V", "Z"), a free text
// between "{" and "}" and a scale overlay between the guillemets. TMarkInfo
// keeps the mark strings of a view in named sets and parses all of them into
// a fixed array of mark records each time one set changes, carrying the
// current properties from one set to the next.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/cvn_axefingers.h"
#include "ui/appcolors.h"

// How a mark's note is written.
enum TFretboardNotation : int32_t {
  fnDefault,   // letters
  fnLabel,     // the mark has its own label
  fnNoText,    // "_" or "o"
  fnCDE,       // "c"
  fnDoReMi,    // "d"
  fnU,         // "u", letters
  fnGerman,    // "h", letters with B written "H"
  fnS,         // "s", letters
  fnG,         // "g", letters
  fnDigit,     // "1": "1" to "7"
  fnRomanUC,   // "r": "I" to "VII"
  fnRomanLC    // "i": "i" to "vii"
};

// One mark.
struct TMarkRec {
  int32_t Kind = 0;  // 0 none, 1 circle, 2 and 4 square, 3 rounded square, 7 cross, 8 dot, 10 "?"
  TColor32 ColorB = 0;
  TColor32 ColorD = 0;  // the fill
  TColor32 ColorC = 0;
  int32_t X = 0, Y = 0;  // the centre in view pixels, written by the view
  uint8_t Alpha = 0;
  std::string Label;    // at most 7 bytes
  std::string SetName;  // at most 7 bytes
  TFretboardNotation Notation = fnDefault;
  int32_t Degree = 0;      // letter degree 0 (C) to 6
  int32_t Accidental = 0;  // -2 .. +2
  uint8_t Flags = 0;       // bit 0 larger text, bit 1 highlight frame
};
using PMarkRec = TMarkRec*;

inline constexpr uint8_t MARKFLAG_LARGERTEXT = 1;
inline constexpr uint8_t MARKFLAG_HIGHLIGHT = 2;
inline constexpr int32_t MARKRECCOUNT = 327;

// What the mark parser needs of the fretboard view that owns the marks.
class TMarkView {
 public:
  virtual ~TMarkView() = default;
  // The first fret that exists on the string.
  virtual int32_t FRET0(int32_t string) const = 0;
  virtual bool GETBANJO5() const = 0;
  // The MIDI note at a position.
  virtual int32_t SF2MIDI(int32_t string, int32_t fret) const = 0;
  virtual void SETFINGERING(const std::string& code) = 0;
  // A bend text: its letter "V" or "Z" and its arguments.
  virtual void SETBENDPARAMS(const std::string& text) = 0;
  // The free text of the mark strings.
  virtual void SETEXTRAMARKTEXT(const std::string& text) = 0;
  virtual TAxeFingers& FINGERS() = 0;
  // Records a pressed or bent string in the view's string metrics.
  virtual void ADDSTRINGBENDINFO(int32_t string, int32_t fret, int32_t amount) = 0;
};

class TMarkInfo {
 public:
  // view: the owning fretboard view, nullptr for a keyboard's own set.
  explicit TMarkInfo(TMarkView* view = nullptr);

  TMarkView* View = nullptr;
  // Layout, set by the owner when it loads an instrument.
  int32_t StringCount = 0;
  int32_t FirstFret = 0;
  int32_t LastFret = 0;
  bool KeyboardLayout = false;  // records numbered by MIDI key
  // Current properties.
  uint8_t Alpha = 255;
  TColor32 ColorB = C32BLACK, ColorC = C32BLACK, ColorD = C32WHITE;
  int32_t DefaultKind = 3;
  TFretboardNotation Notation = fnDefault;
  int32_t Offset = 0;
  bool Sharp = true;
  // Scale overlay.
  bool OverlayOn = false;
  int32_t OverlayKey = 0;
  bool OverlaySharp = false;
  int32_t OverlayScale = 0;
  std::string OverlayHighlight;
  // "M" + set name + "=" + marks, in the order the sets were first added.
  std::vector<std::string> Sets;
  std::string OverlayText;
  std::array<TMarkRec, MARKRECCOUNT> Marks{};

  void DEFAULTMARKPROPERTIES(TFretboardNotation notation);
  void ADDMARKS(const std::string& set, const std::string& marks);
  // True when a mark was removed. "*" clears every set.
  bool CLEAR(const std::string& set);
  void PARSEMARKS();
  void PARSEMARKSSTRING(const std::string& set, std::string_view marks);
  // The record of a position, nullptr outside the layout.
  PMarkRec GETMARK(int32_t string, int32_t fret);

 private:
  struct Current {
    bool hasPosition = false;
    int32_t string = 0, fret = 0;
    int32_t kind = 0;
    std::string label;
    uint8_t flags = 0;
  };
  bool validPosition(int32_t string, int32_t fret) const;
  int32_t noteAt(int32_t string, int32_t fret) const;
  void commit(Current& mark, const std::string& set);
  void readOverlay(std::string_view text);
  void applyOverlay(const std::string& set);
  void pressFingers();
};

// The text written in a mark.
std::string GETMARKTEXT(const TMarkRec& mark);
