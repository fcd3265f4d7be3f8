/*
 * Turns MIDI note numbers into note names and fills lists with General MIDI names. A note's place
 * in its octave, note % 12, is looked up in a table of letter degrees, and that degree picks the
 * name from the row of the naming style. Both SETPATCHLIST forms draw on forEachEntry, which hands
 * each text and number to a callback, so the two kinds of list get the same entries in the same
 * order.
 */
#include "instruments/appmusic.h"

#include "platform/gui/gui_winctrls.h"

// The style value is the row index, so the rows must keep the order of TNoteType. MIDITONOTENAME
// replaces ntDefault before the lookup and so does not read row 0.
const char* const NOTENAMES[8][7] = {
    {"C", "D", "E", "F", "G", "A", "B"},         // ntDefault
    {"C", "D", "E", "F", "G", "A", "B"},         // ntCDE
    {"Do", "Re", "Mi", "Fa", "Sol", "La", "Si"},  // ntDoReMi
    {"Do", "Re", "Mi", "Fa", "So", "La", "Ti"},   // ntSoLaTi
    {"i", "ii", "iii", "iv", "v", "vi", "vii"},   // ntRomanLC
    {"I", "II", "III", "IV", "V", "VI", "VII"},   // ntRomanUC
    {"1", "2", "3", "4", "5", "6", "7"},          // ntInterval
    {"1", "2", "3", "4", "5", "6", "7"},          // ntDigit
};

// The index is the program number counted from 0, so "Violin" is 40. Inserting or moving a name
// would shift the numbers of those after it.
const char* const PATCHNAMES[128] = {
    "Grand Piano", "Bright Piano", "Electric Piano", "Honkytonk Piano",
    "Rhodes Piano", "Chorus Piano ", "Harpsichord", "Clavinet",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Hammond Organ", "Percuss. Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Guitar (nylon)", "Guitar (steel)", "Guitar (jazz)", "Guitar (electric)",
    "Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    "Bass (acoustic)", "Bass (finger)", "Bass (pick)", "Bass (fretless)",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contra Bass",
    "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Bottle Blow", "Shaku", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (saw tooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass+lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (poly synth)", "Pad 4 (choir)",
    "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (sound track)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (bright)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bagpipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Wood block",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// Index 0 is note 35: note 38 is found at 38 - 35 = 3, "Acoustic Snare".
const char* const DRUMNOTENAMES[DRUMNOTELAST - DRUMNOTEFIRST + 1] = {
    "Acoustic Bass Drum", "Bass Drum 1", "Side Stick", "Acoustic Snare",
    "Hand Clap", "ElectricSnare", "Low Floor Tom", "Closed Hi Hat",
    "High Floor Tom", "Pedal Hi Hat", "Low Tom", "Open Hi Hat",
    "Low Mid Tom", "High Mid Tom", "Crash Cymbal 1", "High Tom",
    "Ride Cymbal 1", "Chinese Cymbal", "Ride Bell", "Tambourine",
    "Splash Cymbal", "Cowbell", "Crash Cymbal 2", "Vibraslap",
    "Ride Cymbal 2", "High Bongo", "Low Bongo", "Mute High Conga",
    "Open High Conga", "Low Conga", "High Timbale", "Low Timbale",
    "High Agogo", "Low Agogo", "Cabasa", "Maracas",
    "Short Whistle", "Long Whistle", "Short Guiro", "Long Guiro",
    "Claves", "High Wood Block", "Low Wood Block", "Mute Cuica",
    "Open Cuica", "Mute Triangle", "Open Triangle",
};

// The list shows them in this order, not by number; it opens with Contra Bass, Cello, Viola and
// Violin (43 down to 40).
const int32_t SUSTAINEDPATCHES[50] = {
    43, 42, 41, 40, 48, 49, 44, 89, 50, 51,                          //
    16, 17, 18, 19, 20, 21, 22, 23, 52, 53, 56, 57, 58,              //
    60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75,  //
    76, 77, 78, 79, 88, 90, 91, 92, 93, 94, 95,
};

namespace {

// The letter degree of each chromatic degree, with flats and with sharps.
constexpr int32_t kFlatDegree[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
// Differs from the flat row only on the black degrees: degree 1 gives 0 here (C, for C#) and 1
// there (D, for Db).
constexpr int32_t kSharpDegree[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
// The letter degree of each white chromatic degree; -1 on the black ones.
constexpr int32_t kWhiteDegree[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};

// m must be 0 to 11; callers turn away negative notes first, because % keeps the sign and would
// give a negative index.
bool isBlack(int32_t m) { return kWhiteDegree[m] < 0; }

// Calls add(text, number) for every entry of the mode.
template <class Add>
void forEachEntry(TPLMode mode, const std::string& prefix, Add add) {
  auto range = [&](int32_t from, int32_t to) {
    // Both ends are included, so range(24, 31) adds eight entries.
    for (int32_t p = from; p <= to; ++p) add(prefix + PATCHNAMES[p], p);
  };
  // A mode outside the enumeration adds nothing, which leaves the caller's cleared list empty.
  switch (mode) {
    case plAll: range(0, 127); break;
    case plMelodic: range(0, 111); break;
    case plDrums:
      for (int32_t n = DRUMNOTEFIRST; n <= DRUMNOTELAST; ++n)
        add(prefix + DRUMNOTENAMES[n - DRUMNOTEFIRST], n);
      break;
    case plGuitars: range(24, 31); break;
    case plGuitarsNoHarmonics: range(24, 30); break;
    case plBasses: range(32, 39); break;
    case plSustained:
      for (int32_t p : SUSTAINEDPATCHES) add(prefix + PATCHNAMES[p], p);
      break;
  }
}

}  // namespace

std::string MIDITONOTENAME(int32_t note, bool sharp, bool withOctave, TNoteType noteType) {
  if (note < 0) return std::string();
  if (noteType == ntDefault) noteType = DEFNOTETYPE;
  // Keeps a number cast from outside the enumeration from reading past the table.
  if (noteType < ntDefault || noteType > ntDigit) noteType = DEFNOTETYPE;
  const int32_t m = note % 12;
  // Note 61 has m = 1: with sharps degree 0 and "#" make "C#", with flats degree 1 and "b" make
  // "Db". The octave is 61 / 12 - 1 = 4, giving "C#4" or "Db4".
  std::string name = NOTENAMES[noteType][sharp ? kSharpDegree[m] : kFlatDegree[m]];
  if (isBlack(m)) name += sharp ? "#" : "b";
  // Notes 0 to 11 fall in octave -1, so note 0 is "C-1".
  if (withOctave) name += std::to_string(note / 12 - 1);
  return name;
}

std::string GETNOTENAME(TNoteType noteType, int32_t note, bool sharp, bool withOctave) {
  return MIDITONOTENAME(note, sharp, withOctave, noteType);
}

std::string GETNOTENAME(int32_t note, bool sharp, bool withOctave) {
  // MIDITONOTENAME resolves ntDefault to DEFNOTETYPE.
  return MIDITONOTENAME(note, sharp, withOctave, ntDefault);
}

void NOTE12TO7(int32_t note, bool sharp, int32_t& degree, int32_t& accidental) {
  // Set first, so that a negative note and the white degrees leave with no accidental.
  accidental = 0;
  if (note < 0) {
    degree = -1;
    return;
  }
  // Note 70 has m = 10: sharp gives degree 5 with +1 (A#), flat gives degree 6 with -1 (Bb).
  const int32_t m = note % 12;
  if (!isBlack(m)) {
    degree = kWhiteDegree[m];
  } else if (sharp) {
    accidental = 1;
    degree = kSharpDegree[m];
  } else {
    accidental = -1;
    degree = kFlatDegree[m];
  }
}

void SETPATCHLIST(TPatchList& list, TPLMode mode, const std::string& prefix) {
  list.clear();
  // The text is taken by value, so it can be moved into the entry instead of copied again.
  forEachEntry(mode, prefix, [&](std::string text, int32_t number) {
    list.push_back({std::move(text), number});
  });
}

void SETPATCHLIST(TComboBox& list, TPLMode mode, const std::string& prefix) {
  list.Clear();
  forEachEntry(mode, prefix,
               [&](const std::string& text, int32_t number) { list.AddItem(text, number); });
}
