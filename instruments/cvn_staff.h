// CVN_STAFF: the vocabulary of staff notation - the kinds of staff objects
// that the instrument views' note events carry, the clefs and their names -
// and the glyph depot built on it: one sprite per kind, made at start-up
// from mask texts. No glyph bitmaps ship with the program: the depot holds
// every glyph's name and the geometry the program knows, and nothing draws
// from it. The staff node classes and the tables below are registered and
// kept so that the kinds and names stay the same everywhere.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/appxml.h"

// The kinds of staff objects; the value of each is its position from 0.
enum TStaffObjectKind : int32_t {
  // accidentals
  soNatural, soFlat, soDoubleFlat, soSharp, soDoubleSharp,
  // rests
  soRest4, soRest2, soRest1, soRest1_2, soRest1_4, soRest1_8, soRest1_16, soRest1_32,
  // note heads and notes
  soNoteEmpty, soNoteFull, soNote4, soNote2, soNote2d, soNote1, soNote1d, soNote1_2, soNote1_2d,
  soNote1_4, soNote1_4d, soNote1_8, soNote1_8d, soNote1_16, soNote1_32,
  // flags
  soFlag1, soFlag1d, soFlag2, soFlag2d, soFlag3, soFlag3d, soFlag4, soFlag5,
  // clefs and signs
  soChiaveSol, soChiaveSol2, soChiaveSol3, soChiaveFa, soChiaveDo, soTempoC, soTempoHalfC,
  soTwoDots, soHold, so8va, soSmall8, soCross, soRepeat, soRepeat2, soStrum, soStrum2, soHammer,
  soPull, soStopParsing, soSlantedLine15, soSlantedLine18, soSlantedLine21, soSlantedLine24,
  soDot, soDot2, soRestDot, soGroupFrame, soRest, soBlank, soSpace,
  // bars
  soBar_Begin, soBarLine, soBarSpaceLine, soBarSpaceLine2, soBarSpaceLine3, soDoubleLine,
  soDoubleLeft, soDoubleRight, soDoubleDotLeft, soDoubleDotRight, soBar_End, soBarID,
  soBarNumber, soBarDrums,
  // key signatures
  soKeyArea, soKey_Beg, soKey, soKeyGb, soKeyDb, soKeyAb, soKeyEb, soKeyBb, soKeyF, soKeyC,
  soKeyG, soKeyD, soKeyA, soKeyE, soKeyB, soKeyFs, soKeyCs, soKeyGs, soKeyDs, soKeyAs, soKey_End,
  // rhythm groups
  soNewGroup_Begin,
  soGroup_2_begin, soGroup_11, soGroup_11h, soGroup_1d2, soGroup_21d, soGroup_01t, soGroup_10t,
  soGroup_0r1t, soGroup_1r0t, soGroup_22, soGroup_33, soGroup_2_end,
  soGroup_3_begin, soGroup_111, soGroup_122, soGroup_221, soGroup_212, soGroup_r11t,
  soGroup_111t, soGroup_000t, soGroup_222, soGroup_222t, soGroup_r22t, soGroup_333t,
  soGroup_hhht, soGroup_r00t, soGroup_3_end,
  soGroup_4_begin, soGroup_1111, soGroup_2222, soGroup_3333, soGroup_4_end,
  soGroup_5_begin, soGroup_5x1, soGroup_5x2, soGroup_5_end,
  soGroup_6_begin, soGroup_6x1, soGroup_6x1t, soGroup_6x2, soGroup_6x2t, soGroup_6_end,
  soGroup_7_begin, soGroup_7x1, soGroup_7x2, soGroup_7_end,
  soNewGroup_End,
  // numbers
  soN0, soN1, soN2, soN3, soN4, soN5, soN6, soN7, soN8, soN9, soN10, soN11, soN12, soN13, soN14,
  soN15, soN16, soN17, soN18, soN19, soN20, soN21, soN22, soN23, soN24,
  soBN01, soBN02, soBN03, soBN04, soBN05, soBN06, soBN07, soBN08, soBN09, soBN10, soBN11, soBN12,
  // left-hand fingering
  soFLx0, soFLx1, soFLx2, soFLx3, soFLx4, soFLx5, soFLxThumb, soFLxBarre, soFLxTap, soFLxEnd,
  // right-hand fingering
  soFRx0, soFRxDn, soFRxUp, soFRxP, soFRxI, soFRxM, soFRxA, soFRxE, soFRxTap, soFRxEnd,
  // arrows
  soArrLx, soArrRx, soArrUp, soArrDn,
  // lines
  soLines_Begin, soLineUp, soLineDn, soTieUp, soTieDn, soLegatoUp, soLegatoDn, soDotsUp,
  soDotsDn, soLines_End,
  // articulation and the rest
  soStaccatoAbove, soStaccatoBelow, soAccentAbove, soAccentBelow, soMarcato, soGhost,
  soBracketL, soBracketR, soChordName, soChordRepeat, soChordEmpty, soText, soScaleIndicator,
  soFingeringButton, soMMRef, soSwingRatio, soDefault, soNothing
};

inline constexpr int32_t STAFFOBJECTKINDCOUNT = soNothing + 1;

// The clefs; the instrument definitions use "Treble", "Treble8", "Bass" and
// "Bass8" as their clef codes.
enum TStaffType { stUnspecified, stTreble, stTreble8, stBass, stBass8, stGrand };

inline constexpr const char* STAFFTYPENAMES[] = {"Unspecified", "Treble", "Treble8",
                                                 "Bass",        "Bass8",  "Grand"};

// One glyph: its size and anchor in pixels, its kind, its mask text (header
// included), its name and the one-character code of its anchor.
class TStaffSprite {
public:
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t AnchorX = 0;
  int32_t AnchorY = 0;
  TStaffObjectKind Kind = soNothing;
  std::string Mask;
  std::string Name;
  // The character (UTF-8) whose code is AnchorX, or Width div 2 when AnchorX
  // is 0.
  std::string Code;
};

// One glyph per kind, owned; a kind without a glyph holds nullptr.
class TSpriteDepot {
public:
  // Fills the depot: ADDSTANDARDSPRITES, ADDNUMBERSPRITES,
  // ADDFINGERLXSPRITES, in this order.
  TSpriteDepot();
  ~TSpriteDepot();  // FREESPRITES
  TSpriteDepot(const TSpriteDepot&) = delete;
  TSpriteDepot& operator=(const TSpriteDepot&) = delete;

  void ADDSTANDARDSPRITES();
  void ADDNUMBERSPRITES();
  void ADDFINGERLXSPRITES();
  // Makes the sprite and stores it in the kind's slot. A kind keeps the
  // first sprite it gets: for a kind already set, or no kind, nothing is
  // made and the answer is nullptr.
  TStaffSprite* ADDSTANDARDSPRITE(TStaffObjectKind kind, const std::string& name, int32_t width,
                                  int32_t height, int32_t anchorX, int32_t anchorY,
                                  const std::string& mask);
  TStaffSprite* ADDNUMBERSPRITE(TStaffObjectKind kind, const std::string& name, int32_t width,
                                int32_t height, int32_t anchorX, int32_t anchorY,
                                const std::string& mask);
  // Reads name and geometry from the mask text's header ("Name=WxH" or
  // "Name=WxH,X.Y" before the first ":"; without an anchor, or without its
  // ".", the anchor is the middle) and adds the sprite with the whole text.
  // A header that does not read adds nothing: nullptr and one warning line.
  TStaffSprite* ADDSPRITEMASK(TStaffObjectKind kind, const std::string& mask);
  void FREESPRITES();

  // The kind's sprite, or nullptr (also for a value outside the kinds).
  TStaffSprite* SPRITE(TStaffObjectKind kind) const;
  // The number of kinds that hold a sprite.
  int32_t COUNT() const;

private:
  std::array<std::unique_ptr<TStaffSprite>, STAFFOBJECTKINDCOUNT> slots_;
};

// An item of the factory's garbage list; each links to the next.
struct TSpriteGarbage {
  TSpriteGarbage* Next = nullptr;
};

// The garbage list of the sprite factory: a count and the first item. The
// program adds nothing to it; FREEGARBAGE frees every item.
class TSpriteFactory {
public:
  TSpriteFactory() = default;
  ~TSpriteFactory() { FREEGARBAGE(); }
  TSpriteFactory(const TSpriteFactory&) = delete;
  TSpriteFactory& operator=(const TSpriteFactory&) = delete;

  int32_t Count = 0;
  TSpriteGarbage* First = nullptr;  // owned, with every item after it
  void FREEGARBAGE();
};

extern TSpriteDepot* SPRITEDEPOT;
extern TSpriteFactory* SPRITEFACTORY;

// The staff node classes: "StaffObject", "Chunk", "StaffChord" and
// "GuitarForm" elements are read into them.
class TStaffObject : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TStaffObject"; }
};
class TStaffObjectChunk : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TStaffObjectChunk"; }
};
class TStaffChord : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TStaffChord"; }
};
class TStaffGuitarChord : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TStaffGuitarChord"; }
};

// The order of the left-hand, right-hand and tablature parts of a fingering.
enum TLxRxPosition { lrxDefault, lrxRLT, lrxRTL, lrxTRL, lrxLRT, lrxLTR, lrxTLR };

inline constexpr const char* LXRXCODES[] = {"", "RLT", "RTL", "TRL", "LRT", "LTR", "TLR"};
inline constexpr const char* LXRXTITLES[] = {
    "Default (R-T-L)",    "Right > Left > TAB", "Right > TAB > Left", "TAB > Right > Left",
    "Left > Right > TAB", "Left > TAB > Right", "TAB > Left > Right"};

// The rhythm-group names by group size, 2 to 7 (entries 0 and 1 are
// empty), in the order of the rhythm-group kinds from soGroup_11 on.
extern const std::array<std::vector<std::string>, 8> NEWGROUPNAMES;

// The glyph groups of the depot.
enum TStaffGlyphGroup { sgStandard, sgNumber, sgFinger };

// One glyph of the depot's table: its kind, name and group, and how it is
// made - with Mask, from the mask text of its header ("Name=WxH,X.Y", or
// "Name=0x0" for a glyph whose size the program does not know); without,
// directly with the size and anchor given.
struct TStaffGlyph {
  TStaffObjectKind Kind;
  const char* Name;
  TStaffGlyphGroup Group;
  int32_t Width, Height, AnchorX, AnchorY;
  bool Mask;
};

// The 161 glyphs in kind order.
extern const std::vector<TStaffGlyph> STAFFGLYPHS;
// The mask text a glyph of the table is made from (empty for one without).
std::string STAFFGLYPHMASK(const TStaffGlyph& glyph);

// Start-up of the unit: makes SPRITEFACTORY and SPRITEDEPOT and registers
// the four node classes; the two are freed at exit. Once only; later calls
// do nothing.
void CVNSTAFFINIT();
// Frees the depot and the factory (the exit step; also for tests).
void CVNSTAFFDONE();
