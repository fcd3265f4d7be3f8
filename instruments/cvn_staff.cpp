/*
 * Builds the program's table of staff glyphs into a depot that holds at most one sprite per staff
 * object kind. CVNSTAFFINIT creates the depot, whose constructor walks STAFFGLYPHS once per glyph
 * group. A glyph flagged as mask-made is first written out as a header text and then parsed back
 * by ADDSPRITEMASK, while the others pass their geometry directly; both ways end in
 * ADDSTANDARDSPRITE, which alone fills a slot. The depot owns its sprites, so the pointers it
 * hands out are valid only until FREESPRITES. CVNSTAFFDONE frees both globals and leaves them
 * null, so that the pair can be made again.
 */
#include "instruments/cvn_staff.h"

#include <cstdlib>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"

// Both are null until CVNSTAFFINIT has run and again after CVNSTAFFDONE, so code that can run
// outside that span must test them. They are owning raw pointers, deleted only in CVNSTAFFDONE.
TSpriteDepot* SPRITEDEPOT = nullptr;
TSpriteFactory* SPRITEFACTORY = nullptr;

// The index is the group size, which is why two empty entries lead. Within a size, the position of
// a name matches the position of its kind after the soGroup_N_begin marker: for size 3, item 4 is
// "Gr11t", and soGroup_3_begin + 1 + 4 is soGroup_r11t. A name added here needs its kind at the
// same place in the enum, or the later names of that size shift against their kinds.
const std::array<std::vector<std::string>, 8> NEWGROUPNAMES = {{
    {},
    {},
    {"G11", "G11h", "G1d2", "G21d", "G01t", "G10t", "G0r1t", "G1r0t", "G22", "G33"},
    {"G111", "G122", "G221", "G212", "Gr11t", "G111t", "G000t", "G222", "G222t", "Gr22t", "G333t",
     "Ghhht", "Gr00t"},
    {"G1111", "G2222", "G3333"},
    {"G5x1", "G5x2"},
    {"G6x1", "G6x1t", "G6x2", "G6x2t"},
    {"G7x1", "G7x2"},
}};

// Kind, name, group, width, height, anchor x, anchor y, made from a mask text.
// A mask-made glyph of size 0 x 0 is one whose size the program does not
// know; the 1 x 1 glyphs and the space and bar line have no mask.
const std::vector<TStaffGlyph> STAFFGLYPHS = {
    {soNatural, "Natural", sgStandard, 6, 30, 3, 14, true},
    {soFlat, "Flat", sgStandard, 0, 0, 0, 0, true},
    {soDoubleFlat, "DoubleFlat", sgStandard, 0, 0, 0, 0, true},
    {soSharp, "Sharp", sgStandard, 0, 0, 0, 0, true},
    {soDoubleSharp, "DoubleSharp", sgStandard, 0, 0, 0, 0, true},
    {soRest4, "Rest4", sgStandard, 0, 0, 0, 0, true},
    {soRest2, "Rest2", sgStandard, 0, 0, 0, 0, true},
    {soRest1, "Rest1", sgStandard, 0, 0, 0, 0, true},
    {soRest1_2, "Rest1_2", sgStandard, 0, 0, 0, 0, true},
    {soRest1_4, "Rest1_4", sgStandard, 0, 0, 0, 0, true},
    {soRest1_8, "Rest1_8", sgStandard, 0, 0, 0, 0, true},
    {soRest1_16, "Rest1_16", sgStandard, 0, 0, 0, 0, true},
    {soRest1_32, "Rest1_32", sgStandard, 0, 0, 0, 0, true},
    {soNoteEmpty, "NoteEmpty", sgStandard, 0, 0, 0, 0, true},
    {soNoteFull, "NoteFull", sgStandard, 0, 0, 0, 0, true},
    {soNote4, "Note4", sgStandard, 0, 0, 0, 0, true},
    {soNote2, "Note2", sgStandard, 0, 0, 0, 0, true},
    {soNote2d, "Note2d", sgStandard, 0, 0, 0, 0, true},
    {soNote1, "Note1", sgStandard, 0, 0, 0, 0, true},
    {soNote1d, "Note1d", sgStandard, 0, 0, 0, 0, true},
    {soNote1_2, "Note1_2", sgStandard, 0, 0, 0, 0, true},
    {soNote1_2d, "Note1_2d", sgStandard, 0, 0, 0, 0, true},
    {soNote1_4, "Note1_4", sgStandard, 20, 35, 5, 30, true},
    {soNote1_4d, "Note1_4d", sgStandard, 0, 0, 0, 0, true},
    {soNote1_8, "Note1_8", sgStandard, 0, 0, 0, 0, true},
    {soNote1_8d, "Note1_8d", sgStandard, 0, 0, 0, 0, true},
    {soNote1_16, "Note1_16", sgStandard, 0, 0, 0, 0, true},
    {soNote1_32, "Note1_32", sgStandard, 0, 0, 0, 0, true},
    {soFlag1, "Flag1", sgStandard, 0, 0, 0, 0, true},
    {soFlag1d, "Flag1d", sgStandard, 0, 0, 0, 0, true},
    {soFlag2, "Flag2", sgStandard, 0, 0, 0, 0, true},
    {soFlag2d, "Flag2d", sgStandard, 0, 0, 0, 0, true},
    {soFlag3, "Flag3", sgStandard, 0, 0, 0, 0, true},
    {soFlag3d, "Flag3d", sgStandard, 0, 0, 0, 0, true},
    {soFlag4, "Flag4", sgStandard, 0, 0, 0, 0, true},
    {soFlag5, "Flag5", sgStandard, 0, 0, 0, 0, true},
    {soChiaveSol, "ChiaveSol", sgStandard, 16, 47, 0, 29, true},
    {soChiaveSol2, "ChiaveSol2", sgStandard, 0, 0, 0, 0, true},
    {soChiaveSol3, "ChiaveSol3", sgStandard, 0, 0, 0, 0, true},
    {soChiaveFa, "ChiaveFa", sgStandard, 0, 0, 0, 0, true},
    {soChiaveDo, "ChiaveDo", sgStandard, 0, 0, 0, 0, true},
    {soTempoC, "TempoC", sgStandard, 0, 0, 0, 0, true},
    {soTempoHalfC, "TempoHalfC", sgStandard, 0, 0, 0, 0, true},
    {soTwoDots, "TwoDots", sgStandard, 0, 0, 0, 0, true},
    {soHold, "Hold", sgStandard, 0, 0, 0, 0, true},
    {so8va, "8va", sgStandard, 0, 0, 0, 0, true},
    {soSmall8, "Small8", sgStandard, 0, 0, 0, 0, true},
    {soCross, "Cross", sgStandard, 0, 0, 0, 0, true},
    {soRepeat, "Repeat", sgStandard, 0, 0, 0, 0, true},
    {soRepeat2, "Repeat2", sgStandard, 0, 0, 0, 0, true},
    {soStrum, "Strum", sgStandard, 0, 0, 0, 0, true},
    {soStrum2, "Strum2", sgStandard, 0, 0, 0, 0, true},
    {soHammer, "Hammer", sgStandard, 0, 0, 0, 0, true},
    {soPull, "Pull", sgStandard, 0, 0, 0, 0, true},
    {soSlantedLine15, "SL15", sgStandard, 0, 0, 0, 0, true},
    {soSlantedLine18, "SL18", sgStandard, 0, 0, 0, 0, true},
    {soSlantedLine21, "SL21", sgStandard, 0, 0, 0, 0, true},
    {soSlantedLine24, "SL24", sgStandard, 0, 0, 0, 0, true},
    {soDot, "Dot", sgStandard, 3, 3, 1, 1, true},
    {soDot2, "Dot2", sgStandard, 0, 0, 0, 0, true},
    {soRestDot, "RDot", sgStandard, 0, 0, 0, 0, true},
    {soGroupFrame, "GF", sgStandard, 1, 1, 0, 0, false},
    {soSpace, "Space", sgStandard, 10, 100, 5, 50, false},
    {soBarLine, "BarLine", sgStandard, 7, 100, 1, 50, false},
    {soBarSpaceLine, "BarSpaceLine", sgStandard, 0, 0, 0, 0, true},
    {soBarSpaceLine2, "BarSpaceLine2", sgStandard, 0, 0, 0, 0, true},
    {soBarSpaceLine3, "BarSpaceLine3", sgStandard, 0, 0, 0, 0, true},
    {soDoubleLine, "BarDoubleLine", sgStandard, 0, 0, 0, 0, true},
    {soBarID, "BarID", sgStandard, 0, 0, 0, 0, true},
    {soBarNumber, "BarNUm", sgStandard, 1, 1, 0, 0, false},
    {soBarDrums, "BarDrums", sgStandard, 0, 0, 0, 0, true},
    {soKey, "K", sgStandard, 1, 1, 0, 0, false},
    {soKeyGb, "KGb", sgStandard, 1, 1, 0, 0, false},
    {soKeyDb, "KDb", sgStandard, 1, 1, 0, 0, false},
    {soKeyAb, "KAb", sgStandard, 1, 1, 0, 0, false},
    {soKeyEb, "KEb", sgStandard, 1, 1, 0, 0, false},
    {soKeyBb, "KBb", sgStandard, 1, 1, 0, 0, false},
    {soKeyF, "KF", sgStandard, 1, 1, 0, 0, false},
    {soKeyC, "KC", sgStandard, 1, 1, 0, 0, false},
    {soKeyG, "Kg", sgStandard, 1, 1, 0, 0, false},
    {soKeyD, "KD", sgStandard, 1, 1, 0, 0, false},
    {soKeyA, "KA", sgStandard, 1, 1, 0, 0, false},
    {soKeyE, "KE", sgStandard, 1, 1, 0, 0, false},
    {soKeyB, "KB", sgStandard, 1, 1, 0, 0, false},
    {soKeyFs, "KFs", sgStandard, 1, 1, 0, 0, false},
    {soKeyCs, "KCs", sgStandard, 1, 1, 0, 0, false},
    {soKeyGs, "KGs", sgStandard, 1, 1, 0, 0, false},
    {soKeyDs, "KDs", sgStandard, 1, 1, 0, 0, false},
    {soKeyAs, "KAs", sgStandard, 1, 1, 0, 0, false},
    {soN0, "N0", sgNumber, 7, 9, 3, 4, true},
    {soN1, "N1", sgNumber, 0, 0, 0, 0, true},
    {soN2, "N2", sgNumber, 0, 0, 0, 0, true},
    {soN3, "N3", sgNumber, 0, 0, 0, 0, true},
    {soN4, "N4", sgNumber, 0, 0, 0, 0, true},
    {soN5, "N5", sgNumber, 0, 0, 0, 0, true},
    {soN6, "N6", sgNumber, 0, 0, 0, 0, true},
    {soN7, "N7", sgNumber, 0, 0, 0, 0, true},
    {soN8, "N8", sgNumber, 0, 0, 0, 0, true},
    {soN9, "N9", sgNumber, 0, 0, 0, 0, true},
    {soN10, "N10", sgNumber, 14, 9, 7, 4, true},
    {soN11, "N11", sgNumber, 0, 0, 0, 0, true},
    {soN12, "N12", sgNumber, 0, 0, 0, 0, true},
    {soN13, "N13", sgNumber, 0, 0, 0, 0, true},
    {soN14, "N14", sgNumber, 0, 0, 0, 0, true},
    {soN15, "N15", sgNumber, 0, 0, 0, 0, true},
    {soN16, "N16", sgNumber, 0, 0, 0, 0, true},
    {soN17, "N17", sgNumber, 0, 0, 0, 0, true},
    {soN18, "N18", sgNumber, 0, 0, 0, 0, true},
    {soN19, "N19", sgNumber, 0, 0, 0, 0, true},
    {soN20, "N20", sgNumber, 0, 0, 0, 0, true},
    {soN21, "N21", sgNumber, 0, 0, 0, 0, true},
    {soN22, "N22", sgNumber, 0, 0, 0, 0, true},
    {soN23, "N23", sgNumber, 0, 0, 0, 0, true},
    {soN24, "N24", sgNumber, 0, 0, 0, 0, true},
    {soBN01, "BN01", sgNumber, 0, 0, 0, 0, true},
    {soBN02, "BN02", sgNumber, 0, 0, 0, 0, true},
    {soBN03, "BN03", sgNumber, 0, 0, 0, 0, true},
    {soBN04, "BN04", sgNumber, 0, 0, 0, 0, true},
    {soBN05, "BN05", sgNumber, 0, 0, 0, 0, true},
    {soBN06, "BN06", sgNumber, 0, 0, 0, 0, true},
    {soBN07, "BN07", sgNumber, 0, 0, 0, 0, true},
    {soBN08, "BN08", sgNumber, 0, 0, 0, 0, true},
    {soBN09, "BN09", sgNumber, 0, 0, 0, 0, true},
    {soBN10, "BN10", sgNumber, 0, 0, 0, 0, true},
    {soBN11, "BN11", sgNumber, 0, 0, 0, 0, true},
    {soBN12, "BN12", sgNumber, 20, 14, 10, 7, true},
    {soFLx1, "Num10pt1", sgFinger, 0, 0, 0, 0, true},
    {soFLx2, "Num10pt2", sgFinger, 0, 0, 0, 0, true},
    {soFLx3, "Num10pt3", sgFinger, 0, 0, 0, 0, true},
    {soFLx4, "Num10pt4", sgFinger, 0, 0, 0, 0, true},
    {soFLxThumb, "fn_thumb", sgFinger, 9, 9, 4, 4, true},
    {soFLxBarre, "fn_barre", sgFinger, 0, 0, 0, 0, true},
    {soFLxTap, "fn_tap", sgFinger, 0, 0, 0, 0, true},
    {soFRxDn, "RX_DN", sgFinger, 0, 0, 0, 0, true},
    {soFRxUp, "RX_UP", sgFinger, 0, 0, 0, 0, true},
    {soFRxP, "PIMA_P", sgFinger, 0, 0, 0, 0, true},
    {soFRxI, "PIMA_I", sgFinger, 0, 0, 0, 0, true},
    {soFRxM, "PIMA_M", sgFinger, 12, 7, 6, 7, true},
    {soFRxA, "PIMA_A", sgFinger, 0, 0, 0, 0, true},
    {soFRxE, "PIMA_E", sgFinger, 0, 0, 0, 0, true},
    {soFRxTap, "RX_Tap", sgFinger, 0, 0, 0, 0, true},
    {soArrLx, "ALX", sgStandard, 0, 0, 0, 0, true},
    {soArrRx, "ARX", sgStandard, 0, 0, 0, 0, true},
    {soArrUp, "ARU", sgStandard, 0, 0, 0, 0, true},
    {soArrDn, "ARD", sgStandard, 0, 0, 0, 0, true},
    {soLineUp, "LnUp", sgStandard, 1, 1, 0, 0, false},
    {soLineDn, "LnDn", sgStandard, 1, 1, 0, 0, false},
    {soTieUp, "TieUp", sgStandard, 1, 1, 0, 0, false},
    {soTieDn, "TieDn", sgStandard, 1, 1, 0, 0, false},
    {soLegatoUp, "LegUp", sgStandard, 1, 1, 0, 0, false},
    {soLegatoDn, "LegDn", sgStandard, 1, 1, 0, 0, false},
    {soDotsUp, "DotsUp", sgStandard, 1, 1, 0, 0, false},
    {soDotsDn, "DotsDn", sgStandard, 1, 1, 0, 0, false},
    {soStaccatoAbove, "StacUp", sgStandard, 0, 0, 0, 0, true},
    {soStaccatoBelow, "StacDn", sgStandard, 0, 0, 0, 0, true},
    {soAccentAbove, "ActUp", sgStandard, 0, 0, 0, 0, true},
    {soAccentBelow, "ActDn", sgStandard, 0, 0, 0, 0, true},
    {soMarcato, "Marcato", sgStandard, 0, 0, 0, 0, true},
    {soGhost, "Ghost", sgStandard, 0, 0, 0, 0, true},
    {soBracketL, "BktL", sgStandard, 0, 0, 0, 0, true},
    {soBracketR, "BktR", sgStandard, 0, 0, 0, 0, true},
};

// Writes only a header, without a ":", so ADDSPRITEMASK takes the whole text as the header. The
// Natural entry gives "Natural=6x30,3.14" and the Flat entry gives "Flat=0x0". The format must
// stay in step with the parser in ADDSPRITEMASK.
std::string STAFFGLYPHMASK(const TStaffGlyph& glyph) {
  if (!glyph.Mask) return std::string();
  std::string header = std::string(glyph.Name) + "=" + INTTOSTR(glyph.Width) + "x" +
                       INTTOSTR(glyph.Height);
  // Leaving out the anchor of a 0 x 0 glyph loses nothing: the parser then uses half the size,
  // which is 0 and 0, as in the table.
  if (glyph.Width != 0 || glyph.Height != 0)
    header += "," + INTTOSTR(glyph.AnchorX) + "." + INTTOSTR(glyph.AnchorY);
  return header;
}

namespace {

// The character whose UTF-16 code is code, in UTF-8.
std::string characterOf(int32_t code) {
  // The count constructor keeps one UTF-16 unit even when the code is 0, where a zero-terminated
  // text would come out empty. The cast keeps the low 16 bits of the code.
  return WIDETOUTF8(std::u16string(1, static_cast<char16_t>(code)));
}

// "W" "x" "H" into width and height; false when either is no number.
bool readSize(const std::string& text, int32_t& width, int32_t& height) {
  // Splits at the first "x", so "6x30" gives 6 and 30. The width may already be stored when the
  // height turns out unreadable, so a caller must test the answer before using either value.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return TRYSTRTOINT32(text.substr(0, x), width) && TRYSTRTOINT32(text.substr(x + 1), height);
}

}  // namespace

// The three calls cover separate groups of the table. Calling one of them again adds nothing while
// its slots are filled, because a slot keeps its first sprite; after FREESPRITES it fills its
// group anew.
TSpriteDepot::TSpriteDepot() {
  ADDSTANDARDSPRITES();
  ADDNUMBERSPRITES();
  ADDFINGERLXSPRITES();
}

TSpriteDepot::~TSpriteDepot() { FREESPRITES(); }

namespace {

// Goes through the whole table for each group and adds the matching entries in table order. An
// entry without a mask passes an empty text as its mask, so the Mask of such a sprite is empty,
// while a mask-made one carries its header there.
void addGroup(TSpriteDepot& depot, TStaffGlyphGroup group) {
  for (const TStaffGlyph& glyph : STAFFGLYPHS) {
    if (glyph.Group != group) continue;
    if (glyph.Mask)
      depot.ADDSPRITEMASK(glyph.Kind, STAFFGLYPHMASK(glyph));
    else if (group == sgNumber)
      depot.ADDNUMBERSPRITE(glyph.Kind, glyph.Name, glyph.Width, glyph.Height, glyph.AnchorX,
                            glyph.AnchorY, std::string());
    else
      depot.ADDSTANDARDSPRITE(glyph.Kind, glyph.Name, glyph.Width, glyph.Height, glyph.AnchorX,
                              glyph.AnchorY, std::string());
  }
}

}  // namespace

void TSpriteDepot::ADDSTANDARDSPRITES() { addGroup(*this, sgStandard); }
void TSpriteDepot::ADDNUMBERSPRITES() { addGroup(*this, sgNumber); }
void TSpriteDepot::ADDFINGERLXSPRITES() { addGroup(*this, sgFinger); }

// The only place that fills a slot. The depot keeps ownership, so the caller must not delete the
// sprite it gets back.
TStaffSprite* TSpriteDepot::ADDSTANDARDSPRITE(TStaffObjectKind kind, const std::string& name,
                                              int32_t width, int32_t height, int32_t anchorX,
                                              int32_t anchorY, const std::string& mask) {
  // The range tests must come before the slot test, since they keep the index inside the array. An
  // occupied slot is refused rather than replaced, so pointers already given out for that kind
  // stay valid.
  if (kind < 0 || kind >= STAFFOBJECTKINDCOUNT || slots_[kind]) return nullptr;
  auto sprite = std::make_unique<TStaffSprite>();
  sprite->Width = width;
  sprite->Height = height;
  sprite->AnchorX = anchorX;
  sprite->AnchorY = anchorY;
  sprite->Kind = kind;
  sprite->Mask = mask;
  sprite->Name = name;
  // The Natural glyph with anchor x 3 gets the character with code 3. ChiaveSol is 16 wide with
  // anchor x 0, so it gets code 8 from half its width. A 1 x 1 glyph with anchor 0 gets code 0, as
  // 1 / 2 is 0 in whole numbers.
  sprite->Code = characterOf(anchorX != 0 ? anchorX : width / 2);
  slots_[kind] = std::move(sprite);
  return slots_[kind].get();
}

TStaffSprite* TSpriteDepot::ADDNUMBERSPRITE(TStaffObjectKind kind, const std::string& name,
                                            int32_t width, int32_t height, int32_t anchorX,
                                            int32_t anchorY, const std::string& mask) {
  // Numbers share the slots and rules of the standard sprites; the sprite itself does not record
  // which group it came from.
  return ADDSTANDARDSPRITE(kind, name, width, height, anchorX, anchorY, mask);
}

// Parses in steps that each narrow the text: the header before ":", the name before "=", the size
// before "," and the anchor after it. From "Natural=6x30,3.14" come width 6, height 30 and a
// provisional anchor of 3 and 15, which the anchor part then replaces with 3 and 14. The "."
// separates two whole numbers and is no decimal point. A null answer has two causes: an unreadable
// header, which is logged here, and a kind that is taken or out of range, which ADDSTANDARDSPRITE
// refuses silently.
TStaffSprite* TSpriteDepot::ADDSPRITEMASK(TStaffObjectKind kind, const std::string& mask) {
  // Without a ":" find gives npos, and substr then takes the whole text as the header.
  const std::string header = mask.substr(0, mask.find(':'));
  const size_t equals = header.find('=');
  int32_t width = 0, height = 0;
  bool good = equals != std::string::npos;
  // The "=" must have been found before equals + 1 is used: npos + 1 wraps to 0 and would take the
  // whole header as the size.
  const std::string rest = good ? header.substr(equals + 1) : std::string();
  const size_t comma = rest.find(',');
  good = good && readSize(rest.substr(0, comma), width, height);
  // Has to follow readSize, since the middle comes from the size just read. Division drops the
  // half: a 7 x 9 glyph without an anchor gets 3 and 4.
  int32_t anchorX = width / 2, anchorY = height / 2;
  if (good && comma != std::string::npos) {
    const std::string anchor = rest.substr(comma + 1);
    const size_t dot = anchor.find('.');
    if (dot == std::string::npos) {
      // A lone number after the comma must still be readable, but its value is dropped and the
      // middle stays: "10x10,3" gives the anchor 5 and 5, while "10x10,a" fails the whole header.
      int32_t ignored = 0;
      good = TRYSTRTOINT32(anchor, ignored);
    } else {
      good = TRYSTRTOINT32(anchor.substr(0, dot), anchorX) &&
             TRYSTRTOINT32(anchor.substr(dot + 1), anchorY);
    }
  }
  if (!good) {
    _WARNING("Staff sprite mask header not readable: " + header);
    return nullptr;
  }
  // Passes on the full text, including what follows the ":", so the sprite's Mask keeps more than
  // the header parsed here.
  return ADDSTANDARDSPRITE(kind, header.substr(0, equals), width, height, anchorX, anchorY, mask);
}

// Empties the slots but keeps the array, so the depot can be filled again. Every sprite pointer
// obtained earlier is dangling afterwards.
void TSpriteDepot::FREESPRITES() {
  for (auto& slot : slots_) slot.reset();
}

// The range test lets callers pass a kind value read from elsewhere. The pointer is borrowed from
// the depot.
TStaffSprite* TSpriteDepot::SPRITE(TStaffObjectKind kind) const {
  if (kind < 0 || kind >= STAFFOBJECTKINDCOUNT) return nullptr;
  return slots_[kind].get();
}

int32_t TSpriteDepot::COUNT() const {
  int32_t n = 0;
  for (const auto& slot : slots_) n += slot ? 1 : 0;
  return n;
}

// Items must be made with new as plain TSpriteGarbage, because the struct has no virtual
// destructor and is deleted through that type. First moves along with each deletion, so the list
// ends empty and a second call does nothing.
void TSpriteFactory::FREEGARBAGE() {
  while (First) {
    // The link has to be read before the item that holds it is deleted.
    TSpriteGarbage* next = First->Next;
    delete First;
    First = next;
  }
  Count = 0;
}

// Deleting null does nothing and both pointers are cleared, so an early call, as in a test, can be
// followed by the one at exit without a double free.
void CVNSTAFFDONE() {
  delete SPRITEDEPOT;
  SPRITEDEPOT = nullptr;
  delete SPRITEFACTORY;
  SPRITEFACTORY = nullptr;
}

// Registration and creation are guarded separately. The static flag lets the classes and the exit
// step be registered once per process, whereas each global is made whenever it is null, so a call
// after CVNSTAFFDONE brings both back. It must not run from another unit's static initialiser,
// where STAFFGLYPHS may still be unbuilt and the depot would stay empty.
void CVNSTAFFINIT() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    // The first argument is the element name in the markup, which differs from the class name: a
    // "Chunk" element becomes a TStaffObjectChunk.
    ADDXMLCLASS("StaffObject", TXMLNode::CREATE<TStaffObject>);
    ADDXMLCLASS("Chunk", TXMLNode::CREATE<TStaffObjectChunk>);
    ADDXMLCLASS("StaffChord", TXMLNode::CREATE<TStaffChord>);
    ADDXMLCLASS("GuitarForm", TXMLNode::CREATE<TStaffGuitarChord>);
    std::atexit(CVNSTAFFDONE);
  }
  if (!SPRITEFACTORY) SPRITEFACTORY = new TSpriteFactory;
  if (!SPRITEDEPOT) SPRITEDEPOT = new TSpriteDepot;
}
