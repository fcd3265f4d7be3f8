// AppMusic: note names and the General MIDI name tables.
//
// Every text that shows a note to the user is made here from a MIDI note
// number. The module also maps a chromatic degree to a letter degree with an
// accidental, and fills lists with the General MIDI patch names or drum note
// names. All tables are constants; nothing here changes at run time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TComboBox;

// The naming style of a note, TNoteType, is the note spinner's.
#include "ui/cvn_spin5.h"

// The style that ntDefault stands for.
inline constexpr TNoteType DEFNOTETYPE = ntCDE;

// Seven names per style, indexed by the letter degree 0 to 6 (C to B).
extern const char* const NOTENAMES[8][7];
// The 128 General MIDI patch names in program order.
extern const char* const PATCHNAMES[128];
// The General MIDI percussion notes 35 to 81.
inline constexpr int32_t DRUMNOTEFIRST = 35;
inline constexpr int32_t DRUMNOTELAST = 81;
extern const char* const DRUMNOTENAMES[DRUMNOTELAST - DRUMNOTEFIRST + 1];
// The 50 sustaining patches of plSustained, in list order.
extern const int32_t SUSTAINEDPATCHES[50];

// The list modes of SETPATCHLIST.
enum TPLMode : int32_t {
  plAll,                 // patches 0 to 127
  plMelodic,             // patches 0 to 111
  plDrums,               // drum notes 35 to 81, valued by MIDI note
  plGuitars,             // patches 24 to 31
  plGuitarsNoHarmonics,  // patches 24 to 30
  plBasses,              // patches 32 to 39
  plSustained            // SUSTAINEDPATCHES
};

// The name of a note: the letter (or syllable, numeral) of its degree in
// the style, "#" (sharp) or "b" on the black degrees, and with withOctave
// the octave (note div 12) - 1. A note below 0 names nothing ("").
std::string MIDITONOTENAME(int32_t note, bool sharp, bool withOctave, TNoteType noteType);
std::string GETNOTENAME(TNoteType noteType, int32_t note, bool sharp, bool withOctave);
// In letters (ntDefault).
std::string GETNOTENAME(int32_t note, bool sharp, bool withOctave);

// The letter degree (0 = C .. 6 = B) and accidental (-1, 0, +1) of a note;
// a black degree is the letter below with +1 when sharp, else the letter
// above with -1. A note below 0 has degree -1 and accidental 0 (no note).
void NOTE12TO7(int32_t note, bool sharp, int32_t& degree, int32_t& accidental);

// One entry of a patch list: its text and the number it stands for (a
// patch number, or a MIDI drum note for plDrums).
struct TPatchListEntry {
  std::string Text;
  int32_t Number = 0;
  bool operator==(const TPatchListEntry&) const = default;
};
using TPatchList = std::vector<TPatchListEntry>;

// Replaces the list's content by the entries of the mode, each text being
// prefix + name.
void SETPATCHLIST(TPatchList& list, TPLMode mode, const std::string& prefix);
// The same into a drop-down list, each item carrying its number.
void SETPATCHLIST(TComboBox& list, TPLMode mode, const std::string& prefix);
