// CVN_AXESTRINGS: the strings of a fretboard view.
//
// The string skins say how each kind of string looks, row by row. The
// string metrics place every string of the view on the screen, keep the
// bends that the marks and bend commands record, displace pressed and bent
// strings through a tree of segments per string, and find the string and
// fret under a point.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/system_types.h"

class TAxe;
class TCanvas;

// 0 no string; 1-6 Steel1-6, 8-10 Nylon1-3, 12-21 Wound1-10.
using TStringSkin = uint8_t;

inline constexpr int32_t STRINGSKINCOUNT = 24;
inline constexpr int32_t STRINGSKINROWS = 13;
inline constexpr int32_t STRINGSKINPHASES = 12;

struct TStringSkinRec {
  uint8_t Period = 0;     // pattern phases along the string; 0 = no skin
  uint8_t Thickness = 0;  // rows
  std::array<uint8_t, STRINGSKINROWS> Opacity{};
  std::array<uint8_t, STRINGSKINROWS> Shadow{};
  // Per row and phase: blue, green, red.
  std::array<std::array<std::array<uint8_t, 3>, STRINGSKINPHASES>, STRINGSKINROWS> Colors{};
};

extern std::array<TStringSkinRec, STRINGSKINCOUNT> SSD;

TStringSkin GETSTRINGSKINFROMDESCRIPTION(const std::string& text);
// The skin of string s of c strings whose instrument names none.
TStringSkin DEFAULTSTRINGSKIN(int32_t s, int32_t c);
// A sample of the named skin across rect, on a pale red ground.
void PAINTSTRINGSAMPLE(TCanvas& canvas, const TRect& rect, const std::string& text);

class TStringMetrics;

// A piece of a string between two positions: -2 behind the nut, -1 the nut,
// 0 the open string, 1.. the frets, 100 the bridge, 101 beyond it.
class TStringSegment {
public:
  explicit TStringSegment(TStringSegment* parent = nullptr) : Parent(parent) {}
  ~TStringSegment();
  TStringSegment(const TStringSegment&) = delete;
  TStringSegment& operator=(const TStringSegment&) = delete;

  TStringSegment* Parent = nullptr;
  TStringSegment* Prev = nullptr;  // leaf chain
  TStringSegment* Next = nullptr;
  int32_t LeftYOffset = 0, RightYOffset = 0;
  int32_t XFrom = 0, XTo = 0;
  int32_t LeftShadow = 2, RightShadow = 2;
  TStringSegment* LeftChild = nullptr;  // owned
  TStringSegment* RightChild = nullptr;
  int32_t Start = 0, End = 0;
  int32_t SplitOffset = 0;  // hundredths of a string distance

  void CLEAR();
  void SPLITSEGMENT(int32_t position, int32_t offset);
  void FINALIZEMETRICS(TAxe& view, TStringMetrics& string, int32_t leftOffset,
                       int32_t rightOffset);
  int32_t GETDYATX(int32_t x) const;
};

// One string.
class TStringMetrics {
public:
  TStringMetrics(TAxe* owner, int32_t number) : Owner(owner), Number(number) {}
  ~TStringMetrics();
  TStringMetrics(const TStringMetrics&) = delete;
  TStringMetrics& operator=(const TStringMetrics&) = delete;

  TAxe* Owner = nullptr;
  int32_t Number = 0;
  TStringSegment* Root = nullptr;  // owned; given back to the pool
  TStringSkin Skin1 = 0, Skin2 = 0;
  TStringMetrics* PrevString = nullptr;
  TStringMetrics* NextString = nullptr;
  TStringMetrics* Above = nullptr;
  TStringMetrics* Below = nullptr;
  int32_t Top = 0, Centre = 0, Bottom = 0;
  int32_t SecondTop = 0;
  int32_t LaneTop = 0, LaneBottom = 0;

  void CLEAR();
  void CLEARBENDS();
  void CALCY_TOPBTM();
  void INITSEGMENTS();
  void SPLITX(int32_t position, int32_t offset, bool checkRange);
  void FINALIZESEGMENTS();
  int32_t GETYATX(int32_t x) const;
  int32_t GETBENDOFFSETMAX() const;
  int32_t GETBENDOFFSETMIN() const;
  int32_t GETPIXELOFFSETFROMBENDOFFSET(int32_t offset) const;
  int32_t GETPIXELRANGEDN() const;
  int32_t GETPIXELRANGEUP() const;
  static TStringSegment* GETNEWSTRINGSEGMENT(TStringSegment* parent);
};

struct TStrgFret {
  int32_t Strg = -1;
  int32_t Fret = -1;
};

struct TStringBend {
  int32_t Fret = 0;
  int32_t Amount = 0;  // hundredths of the distance to the neighbour
};

struct TStringBends {
  int32_t Count = 0;
  std::array<TStringBend, 3> Bends{};
};

// The strings of one view.
class TStringsMetrics {
public:
  explicit TStringsMetrics(TAxe* owner) : Owner(owner) {}

  TAxe* Owner = nullptr;
  std::vector<std::unique_ptr<TStringMetrics>> Strings;
  std::array<TStringBends, 12> BendTable{};  // strings 1 to 12

  int32_t GETCOUNT() const { return static_cast<int32_t>(Strings.size()); }
  TStringMetrics* GETSTRINGMETRICS(int32_t i) const;
  void SETCOUNT(int32_t n);
  void CLEAR();
  void CLEARBENDS();
  void CALCMETRICS(bool guitarAsBass);
  TStrgFret XY2SF(int32_t x, int32_t y) const;
  void CLEARSTRINGBENDS();
  void ADDSTRINGBENDINFO(int32_t string, int32_t fret, int32_t amount);
  std::string GETSTRINGSBENDSSTRING() const;
};

// The segment pool; unit start and end.
void CVN_AXESTRINGS_INIT();
void CVN_AXESTRINGS_DONE();
