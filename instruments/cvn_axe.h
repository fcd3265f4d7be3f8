// CVN_AXE: the fretboard view.
//
// TAxe shows one fretted string instrument of the catalogue: it loads the
// instrument, lays out the nut, the frets, the bridge and the strings for
// its size and orientation, keeps the marks, the fingering and the bends
// that the trainers hand over, and maps points to strings and frets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "instruments/cvn_axefingers.h"
#include "instruments/cvn_axemarks.h"
#include "instruments/cvn_axestrings.h"
#include "instruments/cvn_axetypes.h"
#include "ui/appbmp.h"
#include "ui/appcolors.h"

class TCvnInstrument;
class TAxe;
class TVirtualKeyboard;

// The pixel surface of one paint of a view: the mark box and font size of
// the view's layout, and the mark painter.
class TAxeScanLines : public TScanLines {
public:
  explicit TAxeScanLines(TBitmap* bitmap) : TScanLines(bitmap) {}
  TAxe* View = nullptr;
  int32_t MarkFontSize = 11;
  int32_t MarkBoxWidth = 0, MarkBoxHeight = 0;
  void CALCMETRICS(TAxe* view);
  // Paints one mark and answers its box.
  TRect PAINTMARK(const TMarkRec& mark);
};

// The wood textures, decoded once per run and shared by every view; keys
// are upper-cased file names without folder and extension.
TScanLines* TEXTURELOAD(const std::string& key, const std::string& path);
TScanLines* TEXTUREGET(const std::string& name);
// The woods the views start with, from the resource pack.
inline constexpr std::array<const char*, 11> AXEWOODS = {
    "maple01", "maple02", "beech01", "rosewood01", "wood03", "wood05",
    "walnut01", "cherry01", "wood04", "wood06", "dark01"};
void LOADAXEWOODS();
// Unit end: frees the texture cache.
void CVN_AXE_PAINT_DONE();

// Positions of frets 1 to 36 where fret 12 is 1000.
inline constexpr std::array<int32_t, 36> FRETPOSITIONS = {
    102,  201,  296,  387,  474,  559,  640,  717,  792,  864,  933,  1000,
    1064, 1126, 1185, 1242, 1296, 1349, 1399, 1448, 1495, 1540, 1583, 1625,
    1665, 1703, 1740, 1775, 1810, 1843, 1874, 1904, 1934, 1962, 1989, 2015};

// Indices of the fret coordinate table.
inline constexpr int32_t FC_NUT = 1;          // 2..25: frets 1..24
inline constexpr int32_t FC_BRIDGE = 30;
inline constexpr int32_t FC_LASTCOLUMN = 31;
inline constexpr int32_t FC_BAROFFSET = 33;   // + fret 1..30
inline constexpr int32_t FC_NOTEX = 64;       // + fret 0..24
inline constexpr int32_t FC_CELLMIDDLE = 89;  // + cell 0..24
inline constexpr int32_t FC_SIZE = 114;

inline constexpr int32_t AXEMAXSTRINGS = 12;
inline constexpr int32_t AXEMAXFRETS = 24;

struct TAxeFrontBand {
  int32_t Height = 24;
  int16_t FirstRow = 0, LastRow = 0;
};

struct TAxeBorder {
  int32_t Height = 10;
  TColor32 Color = C32WHITE;
  int32_t ShadowDepth = 9;
  TColor32 ShadowColor = C32GRAY60;
  int16_t FirstRow = 0, LastRow = 0;
};

struct TAxeBorderSide {
  TColor32 Shadow1 = 0, Shadow2 = 0;
  int32_t Width = 0;
};

class TAxe : public TMvmAxe, public TMarkView {
public:
  explicit TAxe(TComponent* owner = nullptr);
  ~TAxe() override;

  // ---- borders
  TAxeFrontBand FrontBand;
  TAxeBorder TopBorder, BottomBorder;
  bool GuitarAsBass = false;
  TColor32 BindingColor = C32STRAW;
  TBridgeView BridgeView = bvNone;
  // Heights above the board: beyond the bridge, at fret 1, at fret 12, behind
  // the nut, beyond the bridge's end.
  std::array<int32_t, 5> StringHeights = {8, 6, 8, 2, 2};
  std::unique_ptr<TAxeFingers> Fingers;
  // ---- change-instrument button
  bool ChangeInstrPressed = false;
  TRect ChangeInstrRect;
  int32_t ChangeInstrMode = 0;
  std::u16string ChangeInstrCaption;
  int32_t ChangeInstrState = 0;
  bool ChangeInstrOpenOnPress = false;
  int64_t ChangeInstrGuard = 0;
  int32_t ChangeInstrOptions = 1;
  int32_t ChangeInstrLayoutFlags = 0;
  int32_t UpdateCount = 0;
  TRect MarksRect;
  TAxeNoteEvent OnClick;
  TNotifyEvent OnPaint;
  TAxeGetBitmap OnBitmap;
  std::array<int32_t, AXEMAXSTRINGS> FirstFret{};
  // ---- hover
  int64_t HoverTick = 0;
  int32_t HoverString = -1, HoverFret = -1;
  TRect HoverRect;
  int32_t HoverMidi = 0;
  bool HoverPainted = false;
  int32_t HoverDirection = 0;
  TRect HoverArea;
  int32_t KeyboardAccidental = 0;
  TAxeNoteEvent OnHover;
  THoverMode HoverMode = hmNone;
  bool Painting = false;
  TAxeNoteInfoRec LastMouseDown;
  TAxeBorderSide BottomSide, TopSide;
  std::unique_ptr<TStringsMetrics> StringsMetrics;
  TFretboardParams Params;
  // ---- geometry
  int32_t BoardHeight = 0;
  TRect TopBinding, BottomBinding;
  TRect BoardRect;
  int32_t BodyFrom = 0, BodyTo = 0;
  std::array<int32_t, FC_SIZE> Coords{};
  // ---- red square
  int32_t RedSquareMinStrings = 0, RedSquareMinFrets = 0;
  TNotifyEvent OnRedSquareChange;
  bool RedSquareEnabled = false;
  int32_t RedSquareMinArea = 6, RedSquareMinRun = 6;
  // ---- instrument and marks
  TCvnInstrument* Instrument = nullptr;  // not owned
  TFretboardNotation MarkNotation = static_cast<TFretboardNotation>(3);
  std::string WoodName = "rosewood01";
  std::string ExtraMarkText;
  std::unique_ptr<TMarkInfo> MarkInfo;
  // ---- five-string banjo
  TRect BanjoCutRect, BanjoTransitionRect;
  int32_t BanjoCutCode = 0;
  bool Banjo = false;

  // ---- instrument
  void LOADINSTRUMENT(TCvnInstrument* instrument);
  void APPLYINSTRUMENT() { LOADINSTRUMENT(Instrument); }
  std::string INSTRID() const;
  int32_t GETTUNING(int32_t string, int32_t member) const;
  TInstrumentMode INSTRUMENTMODE() const;
  bool ISFRETBOARD() const { return Instrument && INSTRUMENTMODE() == imFretboard; }
  bool ISPIANO() const { return Instrument && INSTRUMENTMODE() != imFretboard; }
  bool ISWIND() const { return Instrument && INSTRUMENTMODE() == imWind; }
  bool ISVOICE() const { return Instrument && INSTRUMENTMODE() == imVoice; }
  bool ISMONO() const { return true; }
  bool ISFRETLESS() const;
  bool GETBANJO5() const override { return Banjo; }
  bool INBANJOHOLE(int32_t string, int32_t fret) const { return Banjo && string == 5 && fret < 5; }
  bool ISGUITAR() const;
  bool GETGUITARASBASS() const { return GuitarAsBass && ISGUITAR(); }
  bool DARKWOOD() const;
  bool BLACKWOOD() const { return false; }
  bool HASBINDING() const { return DARKWOOD(); }
  int32_t BINDINGHEIGHT() const { return HASBINDING() ? 1 : 0; }
  bool ISNUTLEFT() const;
  bool ISFIRSTSTRINGUP() const;
  // The counts the view lays out: at most 12 strings and 24 frets.
  int32_t GETSTRINGCOUNT() const;
  int32_t GETFRETCOUNT() const;
  int32_t SF2MIDI(int32_t string, int32_t fret) const override;
  int32_t SF2MIDI(TStrgFret sf) const { return SF2MIDI(sf.Strg, sf.Fret); }
  TStrgFret XY2SF(int32_t x, int32_t y) const { return StringsMetrics->XY2SF(x, y); }
  int32_t GETSTRINGY(int32_t string, int32_t fret) const;
  int32_t GETSTRINGY0(int32_t string) const { return GETSTRINGY(string, 0); }
  int32_t GETPIXACTIONFRETX(int32_t fret) const;
  int32_t GETPIXACTIONBRIDGE() const { return 2 * StringHeights[2] - StringHeights[1]; }

  // ---- coordinates
  int32_t NUTX() const { return Coords[FC_NUT]; }
  int32_t BRIDGEX() const { return Coords[FC_BRIDGE]; }
  int32_t FRETLINE(int32_t k) const { return Coords[static_cast<size_t>(FC_NUT + k)]; }
  int32_t NOTEX(int32_t f) const { return Coords[static_cast<size_t>(FC_NOTEX + f)]; }
  int32_t CELLMIDDLE(int32_t k) const { return Coords[static_cast<size_t>(FC_CELLMIDDLE + k)]; }

  // ---- view
  void SETVIEW(TFretboardView v);
  TFretboardView GETVIEW() const;
  void SETLEFTY(bool lefty);
  void SETFRONT(bool front);
  void SETBRIDGEVIEW(TBridgeView b);
  void SETDOTS(TFretboardDotShape shape);
  void INVALIDATEME();
  void BEGINUPDATE() { ++UpdateCount; }
  void ENDUPDATE();
  void CALCMETRICS();
  void CHANGEINSTRCALCMETRICS();
  void LOADUSERPREFERENCES();

  // ---- marks
  bool CLEARMARKS(const std::string& sets, bool flag, bool noRepaint);
  void SETMARKS(const std::string& sets, const std::string& marks, bool flag = false);
  // A literal mark string must not pick the (marks, flag) form.
  void SETMARKS(const std::string& sets, const char* marks, bool flag = false) {
    SETMARKS(sets, std::string(marks), flag);
  }
  void SETMARKS(const std::string& marks, bool flag) { SETMARKS(std::string(), marks, flag); }
  void SETFINGERING(const std::string& code) override;
  void SETBENDPARAMS(const std::string& text) override;
  void SETFPACTIVEBENDCOORD();

  // ---- what the mark set asks of the view
  int32_t FRET0(int32_t string) const override;
  void SETEXTRAMARKTEXT(const std::string& text) override { ExtraMarkText = text; }
  TAxeFingers& FINGERS() override { return *Fingers; }
  void ADDSTRINGBENDINFO(int32_t string, int32_t fret, int32_t amount) override {
    StringsMetrics->ADDSTRINGBENDINFO(string, fret, amount);
  }

  // The blank preference codes and flag word that the view starts with.
  std::string PrefHand, PrefView, PrefBridge;
  uint32_t PrefFlags = 0x215;

  // ---- painting (cvn_axe_paint.cpp)
  TAxeScanLines* Surface = nullptr;  // the surface of the paint in progress
  // TAxe.PAINT: the board into the bitmap, the bitmap onto the screen.
  void Paint() override;
  void BMP2CANVAS();
  void PAINTFRETBOARD(bool flag);
  void DRAWFRETNUMBERS(TCanvas& canvas, int32_t y);
  void PAINT_CHANGEINSTRBUTTON(TCanvas& canvas);
  // One colour per row, three bytes red, green, blue each.
  static std::string CALCBORDERSHADOW(TColor32 c1, TColor32 c2, int32_t n);
  TRect MarksPaintRect;  // the marks of the paint in progress

  // ---- mouse and hover (cvn_axe_mouse.cpp)
  void MYMOUSEDOWN(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MYMOUSEMOVE(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void MYMOUSEUP(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MouseLeave() override { CMMOUSELEAVE(); }
  void CMMOUSELEAVE();
  void ONMOUSELEAVE(TObject* sender);
  void HOVERCHECK() override;
  void LMUSER(int64_t code, int64_t value) override;
  void DOTUNINGACTION() {}
  void SETHOVERMODE(THoverMode mode);
  bool HOVER() const { return HoverMode != hmNone; }
  void HOVERSET(TStrgFret position);
  void HOVERCLEAR(bool flag, bool notify);
  void DOHOVER(int32_t midi, int32_t offset, TStrgFret position, bool below);
  bool ISOUTSIDEHOVERAREA(TStrgFret position) const;
  int32_t FINGERINGCONTROLCLICK(int32_t x, int32_t y, TMouseButton button);
  void NOTIFYFINGERINGCHANGED() {}

  // ---- long press
  bool PopupLeftEnabled = false, PopupRightEnabled = false;
  int32_t PopupDelayLeft = 600, PopupDelayRight = 600;
  TAxeNoteInfoRec PopupRecord;  // Tick: 0 none, 1 fired, above 1 the due tick
  void POPUPSTART(TAxeNoteInfoRec record);
  void POPUPGO();
  void POPUPCHECK(const TAxeNoteInfoRec& record);
  void POPUPCLEAR();

  // ---- red square
  int32_t RedSquareMaxHighFret = 0;
  TRect RedSquareRect;
  std::array<TRect, 8> RedSquareHandles{};
  int32_t RedSquareHandle = -1;  // under the mouse, or dragged
  bool RedSquareHandleHover = false;
  TPoint RedSquareDragOrigin, RedSquareLastPoint;
  std::array<int32_t, 4> RedSquareDragEdges{};  // low fret, top, high fret, bottom
  void SETREDSQUAREFRETLO(int32_t v);
  void SETREDSQUAREFRETRIGHT(int32_t v);
  void SETREDSQUAREFRETHI(int32_t v) { SETREDSQUAREFRETRIGHT(v); }
  void SETREDSQUARESTRGTOP(int32_t v);
  void SETREDSQUARESTRGBTM(int32_t v);
  void REDSQUARECALCPOS();
  int32_t GETREDSQUAREHOVERAREA(TPoint point) const;
  bool REDSQUARECLICK(TPoint point);
  bool REDSQUAREUPDATEDRAG(TPoint point);
  void REDSQUARESTOPDRAG();
  bool REDSQUAREVALID(int32_t low, int32_t top, int32_t high, int32_t bottom) const;
  int32_t REDSQUARECALCMAXRANGE(int32_t string1, int32_t fret1, int32_t string2, int32_t fret2,
                                int32_t& first, int32_t& last) const;
  int32_t REDSQUAREMIDIMIN() const;
  int32_t REDSQUAREMIDIMAX() const;

  // ---- fret range
  int32_t FretRangeMode = 0;  // 0 off, 1 on, 2 and 3 with greying
  int32_t FretRangeLow = 0, FretRangeHigh = 0;
  int32_t FretRangeMinWidth = 0, FretRangeMaxWidth = 0;
  int32_t FretRangeMinLow = 0, FretRangeMaxHigh = 0;
  int32_t FretRangeLastSide = 1;
  bool FretRangeCanDragFlag = false, FretRangeHandlesOnTop = false;
  int32_t FretRangeDragging = 0;
  int32_t FretRangeLowX = 0, FretRangeHighX = 0, FretRangeTopY = 0, FretRangeBottomY = 0;
  TRect FretRangeLowHandle, FretRangeHighHandle;
  TNotifyEvent OnFretRangeChange;
  void SETFRETRANGEFRETLO(int32_t v);
  void SETFRETRANGEFRETHI(int32_t v);
  bool GETFRETRANGEACTIVE() const { return FretRangeMode != 0; }
  bool GETFRETRANGECANDRAG() const { return FretRangeCanDragFlag && GETFRETRANGEACTIVE(); }
  int32_t FRETRANGEDELTA() const { return FretRangeHigh - FretRangeLow; }
  void FRETRANGEVALIDATE();
  int32_t FRETRANGELOCANDEC() const;
  int32_t FRETRANGELOCANINC() const;
  int32_t FRETRANGEHICANDEC() const;
  int32_t FRETRANGEHICANINC() const;
  void FRETRANGECALCPOS();
  int32_t GETFRETAREAEDGE(int32_t n) const;
  bool FRETRANGECLICKDRAG(TPoint point);
  bool FRETRANGEDODRAG(int32_t x);

  // ---- change-instrument button
  bool CHANGEINSTRUPDATE(int32_t x, int32_t y, int32_t phase);
  void CHANGEINSTROPEN(int32_t options, TObject* sender, int32_t value);

  // The hover ring: a 31 x 31 mask anchored at its centre.
  static const std::string& HOVERRINGMASK();

  // ---- the keyboard child (pianos, wind instruments, voices)
  TVirtualKeyboard* Keyboard = nullptr;  // owned; also the child view
  int32_t KeyboardLastKey = 0;
  void VK_ONKEYDOWN(TObject* sender, int32_t info, int32_t key, bool sharp);
  void VK_ONKEYOVER(TObject* sender, int32_t info, int32_t key, bool sharp);
  void VK_ONKEYUP(TObject* sender, int32_t info, int32_t key, bool sharp);

private:
  void NOTIFYINSTRUMENTCHANGE() {}
  void paintLayers(TAxeScanLines& sl);
  // MYMOUSEMOVE's steps, numbering them in step (0 to 10).
  void mouseMove(int32_t x, int32_t y, int32_t& step);
  void setCursorKeeping(TCursor cursor);
  void calcBanjoCut();
  void placeMarks();
  int32_t stringCount_ = 0, fretCount_ = 0;  // clamped
};

// A view owned by owner inside parent: filling a panel, else 200 high at the top.
TAxe* CREATEAXE(TComponent* owner, TControl* parent);

// For tests: called before the board's layers are painted; what it throws
// stands for a library's exception inside the layers.
void SETAXEPAINTFAULT(std::function<void()> fault);
