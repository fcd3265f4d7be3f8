// CVN_KEYBOARD2: the stand-alone piano keyboard.
//
// TVKeyboard2 is a small keyboard that pages and dialogs place wherever they
// need one: it draws its keys straight on its own canvas, shows marks on
// keys (one by one or from a keyboard mark string), highlights keys, limits
// the playable keys to a selection, reports presses, releases and hovering,
// and, with the mouse-over-play setting on, reports a key on which the mouse
// rests for a moment as played (button mbExtra1).
//
// Keyboard mark string: each marked key is the character whose code is its
// MIDI note (12..108), preceded by any number of flag characters 1..12:
//   1 shrink by a quarter, 2 to the left edge, 3 to the right edge,
//   4 shrink by a fifth, 5 cross, 6 red, 7 yellow, 8 lime, 9 white,
//   10 silver, 11 the selection starts here, 12 the selection ends here.
// Mark word: low byte the colour code (upper four bits a degree label),
// high byte the shape flags $01 fifth, $02 quarter, $10 left, $20 right,
// $40 cross.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "instruments/cvn_axetypes.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_timer.h"

// The mouse-over-play setting (0 off, 1 slow .. 3 fast); the program binds
// it to the local configuration at start-up. Unset, it reads 0.
void SETMOUSEOVERPLAYSOURCE(std::function<int32_t()> source);
int32_t MOUSEOVERPLAYSETTING();

struct TVKey2Rec {
  bool White = false;
  bool Black = false;
  bool Highlight = false;
  bool Lowlight = false;  // nothing sets it
  TRect KeyRect;
  TRect TopRect;  // above the black keys' bottom; white keys narrowed between black neighbours
  uint16_t Mark = 0;
  TRect MarkRect;
  TColor PaintColor = 0;  // the fill of the last paint
  int32_t KeyNumber = 0;
};

inline constexpr int32_t VKEY2FIRST = 12, VKEY2LAST = 108;

class TVKeyboard2 : public TPaintBox {
public:
  using TOnKeyEvent = std::function<void(TObject* sender, TMouseButton button, int32_t key)>;
  using TOnMarkEvent =
      std::function<void(TCanvas& canvas, int32_t key, int32_t mark, const TRect& rect)>;
  using TOnDrawEvent = std::function<void(TVKeyboard2* sender, int32_t key)>;

  explicit TVKeyboard2(TComponent* owner = nullptr);
  ~TVKeyboard2() override;
  // Snaps the width to whole white keys (IntegralWidth) after the alignment.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void MouseLeave() override;

  // ---- properties
  TIntegralWidth IntegralWidth = iwNone;
  int32_t KeyLow = 48, KeyHigh = 72;
  int32_t SelLow = 0, SelHigh = 0;
  TColor ColorBlack = 0x000000, ColorWhite = 0xFFFFFF;
  TColor HighColorBlack = 0x808080, HighColorWhite = 0xC0C0C0;
  TColor LowColorBlack = 0x808080, LowColorWhite = 0xC0C0C0;
  TColor HoverColorBlack = 0x0000FF, HoverColorWhite = 0x0000FF;
  TColor ColorMark = 0x0000FF;
  bool Hover = true;
  bool HoverOnLowlight = false;  // stored only
  bool ShowNoteName = false, ShowNaturalOnly = false, NoteNameSharp = false;
  bool ShowDiatonic = false, NoteNameOnTop = false;
  int32_t DiatonicKey = 0;
  TOnKeyEvent OnKeyDown, OnKeyUp, OnKeyOver, OnMoveOver;
  TOnMarkEvent OnDrawMark;
  TOnDrawEvent OnDrawKey;

  // ---- state
  int32_t BlackWidth = 0, BlackHeight = 0;
  int32_t MinTopWidth = 0;
  bool Painting = false;
  bool NamesWritten = false;
  int32_t UpdateCount = 0;
  int32_t HoverKey = -1;
  int32_t HoverPainted = -1;
  TPoint LastMouse{-1, -1};  // screen coordinates
  TMouseButton LastButton = mbLeft;
  // The last keyboard mark string given to SETMARKS2; emptied when a mark is
  // erased.
  std::string LastMarks2;
  // ---- move-over play
  TTimer* MoveOverTimer = nullptr;
  int32_t MoveOverDelay = 0;
  int64_t MoveOverStart = 0;  // 0: no play running
  int32_t MoveOverCandidate = 0;
  int32_t MoveOverPlayed = 0;

  std::array<TVKey2Rec, VKEY2LAST - VKEY2FIRST + 1> Keys{};

  static bool ISWHITE(int32_t k) {
    if (k < 0) return false;
    const int32_t m = k % 12;
    return m == 0 || m == 2 || m == 4 || m == 5 || m == 7 || m == 9 || m == 11;
  }
  // The record of a key; nullptr outside 12..108.
  TVKey2Rec* KEY(int32_t k);
  const TVKey2Rec* KEY(int32_t k) const;
  bool INRANGE(int32_t k) const { return k >= KeyLow && k <= KeyHigh && KEY(k); }

  void SETKEYLOW(int32_t v);
  void SETKEYHIGH(int32_t v);
  void SETSELLOW(int32_t v);
  void SETSELHIGH(int32_t v);
  int32_t GETMARK(int32_t k) const;
  void SETMARK(int32_t k, int32_t w);
  void CLEARMARKS();
  void SETMARKS2(const std::string& s);
  bool GETHIGHLIGHT(int32_t k) const;
  void SETHIGHLIGHT(int32_t k, bool on);
  bool GETLOWLIGHT(int32_t k) const;
  void BEGINUPDATE();
  void ENDUPDATE();
  void HOVERCLEAR();
  void HOVERCHECK();
  int32_t GETWHITEKEYCOUNT() const;
  void SETINTEGRALWIDTH(TIntegralWidth v);
  void APPLYINTEGRALWIDTH();
  void SETSHOWNOTENAME(bool v);
  void SETSHOWNATURALONLY(bool v);
  void SETNOTENAMESHARP(bool v);
  void SETSHOWDIATONIC(bool v);
  void SETDIATONICKEY(int32_t v);
  void SETNOTENAMEONTOP(bool v);

  void BUILDKEYDATA();
  void CALCKEYOVER(int32_t x, int32_t y);
  void PAINTKEY(int32_t k);
  void DRAWMARK(int32_t k);
  void CLEARMARK(int32_t k);
  void WRITENOTENAME(int32_t k, bool show, bool clearFirst);
  void WRITENOTENAMES();
  void CLEARNOTENAMES();
  // The fill of a mark word's colour code on a key.
  TColor MARKCOLOR(int32_t k, int32_t word) const;

  void MYMOUSEMOVE(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void MYMOUSEDOWN(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MYMOUSEUP(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);

  void MOVEOVERSTART(int32_t delay, TOnKeyEvent handler);
  void MOVEOVERTICK();
  void ONMOVEOVERTIMER();
  void MOVEOVERSTOP();

  void Paint() override;

private:
  void UPDATEHOVERKEY();
  void PAINTWHITEKEY(int32_t k);
  void PAINTBLACKKEY(int32_t k);
  TColor KEYCOLOR(int32_t k) const;
  bool NAMESHOWN(int32_t k) const;
  std::string NOTENAME(int32_t k) const;
  // Runs draw on the canvas: inside a paint as it is, outside on the back
  // buffer, showing the rectangle afterwards.
  void DRAWNOW(const TRect& r, const std::function<void()>& draw);
  bool destroying_ = false;
};
