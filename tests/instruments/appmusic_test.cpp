/*
 * Checks how MIDI note numbers become names and scale degrees, and how the patch and drum tables
 * become lists to choose from. The naming tests run tables of cases through the functions and
 * compare two ways of asking for the same name. The list tests fill a plain list and a combo box
 * from the same modes and look at the count and at both ends. The tests share no fixture or state,
 * so they can run in any order.
 */
#include "instruments/appmusic.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/gui/gui_winctrls.h"

namespace {

TEST(NoteNames, Table) {
  // The octave is note / 12 - 1 in whole numbers: 59 / 12 is 4 and gives B3, 60 gives C4, 0 gives
  // C-1 and 127 gives G9. The sharp flag matters for the black keys: 70 is A#4 with it and Bb4
  // without. Negative notes give an empty name.
  struct Case {
    int note;
    bool sharp, octave;
    TNoteType type;
    const char* name;
  } cases[] = {
      {60, false, true, ntDefault, "C4"},     {60, false, false, ntDefault, "C"},
      {70, false, true, ntDefault, "Bb4"},    {70, true, true, ntDefault, "A#4"},
      {59, false, true, ntDefault, "B3"},     {0, false, true, ntDefault, "C-1"},
      {127, false, true, ntDefault, "G9"},    {61, false, true, ntCDE, "Db4"},
      {61, true, true, ntCDE, "C#4"},         {61, false, false, ntDoReMi, "Reb"},
      {61, true, false, ntRomanUC, "I#"},     {67, false, false, ntDoReMi, "Sol"},
      {71, false, true, ntSoLaTi, "Ti4"},     {64, false, false, ntRomanLC, "iii"},
      {66, true, false, ntInterval, "4#"},    {69, false, false, ntDigit, "6"},
      {-1, false, true, ntDefault, ""},       {-13, true, false, ntDoReMi, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MIDITONOTENAME(c.note, c.sharp, c.octave, c.type), c.name) << c.note;
    EXPECT_EQ(GETNOTENAME(c.type, c.note, c.sharp, c.octave), c.name) << c.note;
  }
}

TEST(NoteNames, DefaultStyleIsLetters) {
  for (int note = 0; note < 128; ++note) {
    EXPECT_EQ(GETNOTENAME(note, true, true), MIDITONOTENAME(note, true, true, ntCDE));
    EXPECT_EQ(GETNOTENAME(note, false, false), GETNOTENAME(ntCDE, note, false, false));
  }
}

TEST(NoteNames, LetterDegrees) {
  // Degrees run from 0 for C to 6 for B, without the octave, so 72 gives 0. A black key is reached
  // from below or above: 66 is degree 3 raised by 1 with sharps, degree 4 lowered by 1 with flats.
  struct Case {
    int note;
    bool sharp;
    int degree, accidental;
  } cases[] = {
      {66, true, 3, 1},   {66, false, 4, -1}, {64, true, 2, 0},  {64, false, 2, 0},
      {61, true, 0, 1},   {61, false, 1, -1}, {70, true, 5, 1},  {70, false, 6, -1},
      {71, false, 6, 0},  {72, true, 0, 0},   {-1, true, -1, 0}, {-1, false, -1, 0},
  };
  for (const Case& c : cases) {
    // 99 is no possible result, so an output left unwritten shows up, also for note -1, which must
    // give -1 and 0.
    int degree = 99, accidental = 99;
    NOTE12TO7(c.note, c.sharp, degree, accidental);
    EXPECT_EQ(degree, c.degree) << c.note << " sharp " << c.sharp;
    EXPECT_EQ(accidental, c.accidental) << c.note << " sharp " << c.sharp;
  }
}

TEST(PatchNames, Tables) {
  EXPECT_STREQ(PATCHNAMES[0], "Grand Piano");
  EXPECT_STREQ(PATCHNAMES[5], "Chorus Piano ");
  EXPECT_STREQ(PATCHNAMES[24], "Guitar (nylon)");
  EXPECT_STREQ(PATCHNAMES[127], "Gunshot");
  for (const char* name : PATCHNAMES) EXPECT_LE(std::string(name).size(), 26u) << name;
  for (const char* name : DRUMNOTENAMES) EXPECT_LE(std::string(name).size(), 21u) << name;
  std::set<int> sustained(std::begin(SUSTAINEDPATCHES), std::end(SUSTAINEDPATCHES));
  // A set drops duplicates, so a size of 50 proves that the patches are all different.
  EXPECT_EQ(sustained.size(), 50u);
}

TEST(PatchList, Modes) {
  // The number stored with a name is a patch number, but for plDrums it is the drum's note: 35 to
  // 81, which makes 81 - 35 + 1 = 47 entries.
  struct Case {
    TPLMode mode;
    size_t count;
    TPatchListEntry first, last;
  } cases[] = {
      {plAll, 128, {"Grand Piano", 0}, {"Gunshot", 127}},
      {plMelodic, 112, {"Grand Piano", 0}, {"Shanai", 111}},
      {plDrums, 47, {"Acoustic Bass Drum", 35}, {"Open Triangle", 81}},
      {plGuitars, 8, {"Guitar (nylon)", 24}, {"Guitar Harmonics", 31}},
      {plGuitarsNoHarmonics, 7, {"Guitar (nylon)", 24}, {"Distortion Guitar", 30}},
      {plBasses, 8, {"Bass (acoustic)", 32}, {"Synth Bass 2", 39}},
      {plSustained, 50, {"Contra Bass", 43}, {"Pad 8 (sweep)", 95}},
  };
  for (const Case& c : cases) {
    TPatchList list;
    SETPATCHLIST(list, c.mode, "");
    ASSERT_EQ(list.size(), c.count) << c.mode;
    EXPECT_EQ(list.front(), c.first) << c.mode;
    EXPECT_EQ(list.back(), c.last) << c.mode;
  }
}

TEST(PatchList, PrefixAndASecondCallReplaces) {
  TPatchList list;
  SETPATCHLIST(list, plMelodic, "");
  SETPATCHLIST(list, plDrums, "> ");
  ASSERT_EQ(list.size(), 47u);
  // Without replacing, the list would hold 112 + 47 entries. Index 2 carries note 35 + 2 = 37, and
  // the prefix touches the name alone.
  EXPECT_EQ(list[2], (TPatchListEntry{"> Side Stick", 37}));
}

TEST(PatchList, DropDownList) {
  TComboBox combo;
  combo.AddItem("old", 999);
  SETPATCHLIST(combo, plDrums, "");
  ASSERT_EQ(combo.ItemCount(), 47);
  EXPECT_EQ(combo.ItemText(0), "Acoustic Bass Drum");
  // Position and number differ, so a caller has to read the item's data: item 0 stands for 35 and
  // item 46 for 81.
  EXPECT_EQ(combo.ItemData(0), 35);
  EXPECT_EQ(combo.ItemText(46), "Open Triangle");
  EXPECT_EQ(combo.ItemData(46), 81);
  SETPATCHLIST(combo, plMelodic, "");
  ASSERT_EQ(combo.ItemCount(), 112);
  EXPECT_EQ(combo.ItemText(111), "Shanai");
  EXPECT_EQ(combo.ItemData(111), 111);
}

}  // namespace
