// CVN_KEYBOARD: the piano keyboard inside the instrument view.
//
// TVirtualKeyboard takes the fretboard view's place for pianos, wind
// instruments and voices: one rectangle per key of a MIDI range, painted in
// state colours with the host's marks and red square, the keys outside the
// instrument's playable range greyed, and the mouse turned into key events
// that the host makes note events of.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "instruments/cvn_axemarks.h"
#include "instruments/cvn_axetypes.h"
#include "ui/appbmp.h"
#include "ui/appcolors.h"

class TAxe;
class TAxeScanLines;

// One key of the keyboard.
struct TVirtualKeyRec {
  bool White = false;
  bool Black = false;
  bool Highlight = false;
  TRect KeyRect;
  TRect TopRect;   // above the black keys' bottom; a white key narrowed between its black neighbours
  TRect MarkRect;  // where the key's mark goes
  TColor32 PaintColor = 0;
};

inline constexpr int32_t VKEYFIRST = 12, VKEYLAST = 108;

class TVirtualKeyboard : public TMvmAxe {
public:
  using TOnKeyEvent =
      std::function<void(TObject* sender, int32_t info, int32_t key, bool sharp)>;
  using TOnMarkEvent =
      std::function<void(TCanvas& canvas, int32_t key, int32_t mark, const TRect& rect)>;
  using TOnKeyPaint = std::function<void(TObject* sender, int32_t key)>;

  // The host link and mark set follow the owner: a TAxe shares its own.
  explicit TVirtualKeyboard(TComponent* owner = nullptr);
  ~TVirtualKeyboard() override;
  void LOADED() override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  // Snaps the width to whole white keys (IntegralWidth) before the bounds apply.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void Paint() override;
  void HOVERCHECK() override;
  void ARROWCALCPOS(int32_t key, int32_t a2, int32_t a3, int32_t& x, int32_t& y) override;
  void MouseLeave() override;

  // ---- properties
  TIntegralWidth IntegralWidth = iwNone;
  int32_t KeyLow = 21, KeyHigh = 108;
  bool Hover = true;
  bool HoverOnLowlight = false;
  bool ShowNoteName = false, ShowNaturalOnly = false, NoteNameSharp = false;
  bool ShowDiatonic = false, NoteNameOnTop = false;
  int32_t DiatonicKey = 0;
  TOnKeyEvent OnKeyDown, OnKeyUp, OnKeyOver;
  TOnMarkEvent OnDrawMark;  // stored only

  // ---- geometry
  int32_t MarginLeft = 3, MarginTop = 3, MarginRight = 3, MarginBottom = 1;
  TRect KeyArea;
  int32_t KeyAreaWidth = 0, KeyAreaHeight = 0;
  int32_t BlackHeight = 0, BlackBottom = 0, BlackWidth = 0;
  // ---- instrument range
  int32_t RangeMin = 0, RangeMax = 0;
  int32_t EffMin = 0, EffMax = 0;
  int32_t Offset = 0;
  std::string KeyText;
  // ---- hover
  int32_t HoverKey = -1;
  int32_t HoverPainted = -1;
  bool MovedUp = false;
  TPoint LastMouse{-1, -1};
  TMouseButton LastButton = mbLeft;
  // ---- red-square drag
  int32_t BorderHover = 0;  // -1 left, 0 none, +1 right
  bool Dragging = false;
  int32_t DragKey = 0, DragAnchorX = 0;
  TRect GripLeft, GripRight;
  // ---- host link
  TAxe* Host = nullptr;
  TMarkInfo* MarkInfo = nullptr;
  // ---- the own red square, used without a host
  int32_t OwnRedLow = 21, OwnRedHigh = 108;
  int32_t OwnRedMidiMin = 21, OwnRedMidiMax = 108;
  bool OwnRedCanDrag = false;
  int32_t OwnRedMinSpan = 48;
  TRedSquareDisplay OwnRedDisplay = rsNone;
  // ---- visible-range trims
  int32_t TrimLow = 0, TrimHigh = 0;
  // ---- hooks
  TOnKeyPaint OnKeyPaint;
  TNotifyEvent OnRedSquareChange;
  // ---- colours
  TColor32 ColorBlack = C32BLACK, ColorWhite = C32WHITE;
  TColor32 ColorBlackHighlight = C32GRAY, ColorWhiteHighlight = C32SILVER;
  TColor32 ColorBlackOutside = C32GRAYE0, ColorWhiteOutside = C32GRAYF0;
  TColor32 ColorBlackHover = C32RED, ColorWhiteHover = C32RED;
  TColor32 ColorBlackGrayed = C32GRAY80, ColorWhiteGrayed = C32GRAYA0;

  std::array<TVirtualKeyRec, VKEYLAST - VKEYFIRST + 1> Keys{};

  static bool ISWHITE(int32_t k) {
    if (k < 0) return false;
    const int32_t m = k % 12;
    return m == 0 || m == 2 || m == 4 || m == 5 || m == 7 || m == 9 || m == 11;
  }
  static bool ISBLACK(int32_t k) { return k >= 0 && !ISWHITE(k); }
  // The record of a key; nullptr outside 12..108.
  TVirtualKeyRec* KEY(int32_t k);
  const TVirtualKeyRec* KEY(int32_t k) const;
  int32_t FIRSTKEY() const { return KeyLow + TrimLow; }
  int32_t LASTKEY() const { return KeyHigh - TrimHigh; }
  int32_t WHITECOUNT() const;

  void BUILDKEYDATA();
  void CALCKEYOVER(int32_t x, int32_t y);
  void SETRANGEMIN(int32_t v);
  void SETRANGEMAX(int32_t v);
  void RANGECLEAR();
  void RANGEUPDATE();
  bool KEYOUTSIDERANGE(int32_t k) const { return k < EffMin || k > EffMax; }
  void SETHIGHLIGHT(int32_t k, bool on);
  void CLEARHIGHLIGHTS();
  void SETKEYLOW(int32_t v);
  void SETKEYHIGH(int32_t v);
  void SETINTEGRALWIDTH(TIntegralWidth v);
  void SETSHOWDIATONIC(bool v);
  void SETDIATONICKEY(int32_t v);
  void SETNOTENAMEONTOP(bool v);
  void SETSHOWNOTENAME(bool v);
  void SETSHOWNATURALONLY(bool v);
  void SETNOTENAMESHARP(bool v);

  // ---- red square: the host's, else the own
  TRedSquareDisplay GETREDSQUAREDISPLAY() const;
  int32_t GETREDSQUAREMIDIMIN() const;
  int32_t GETREDSQUAREMIDIMAX() const;
  bool GETREDSQUARECANDRAG() const;
  int32_t GETREDSQUAREFRETLO() const;
  int32_t GETREDSQUAREFRETHI() const;
  int32_t GETREDSQUAREAREAMIN() const;
  void SETREDSQUAREFRETLO(int32_t v);
  void SETREDSQUAREFRETHI(int32_t v);
  bool ISGRAYOUTSIDEREDSQUARE(int32_t k) const;
  int32_t REDSQUAREBORDERHOVER(int32_t x, int32_t y) const;

  // ---- painting
  TColor32 KEYCOLOR(int32_t k) const;
  void PAINTBLACKKEY(TAxeScanLines& sl, int32_t k);
  void PAINTWHITEKEY(TAxeScanLines& sl, int32_t k);
  void PAINTREDSQUARE(TAxeScanLines& sl);
  void PAINTMARKS(TAxeScanLines& sl);
  void PAINTWINDNAME();
  // The text of a key's mark by the mark's notation.
  static std::string MARKTEXT(const TMarkRec& mark, int32_t key);

  // ---- mouse
  void MYMOUSEDOWN(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MYMOUSEUP(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MYMOUSEMOVE(TShiftState shift, int32_t x, int32_t y);
  void HOVERCLEAR();
  void MYMOUSEOUT();
  void REDSQUARESTOPDRAG();
  void UPDATEHOVERKEY();
  bool UPDATECURSOR(TCursor cursor);

  bool Painting = false;

private:
  void recomputeNames();
  std::unique_ptr<TMarkInfo> ownMarks_;
  TMouseEvent savedDown_, savedUp_;
  bool destroying_ = false;
};
