// CVN_AXETYPES: the base of the instrument views and the types that the
// fretboard view, its keyboards and the trainers share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instruments/cvn_axestrings.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_paintbox.h"

class TAxe;

// What produced a note event.
enum TAxeClickSource : int32_t {
  acsNone,
  acsMouseLeft,
  acsMouseRight,
  acsMouseMiddle,
  acsMouseOver,
  acsMouseOff,
  acsPR,
  acsMidiIn,
  acsMidiInNoteOn,
  acsMidiInNoteOff,
  acsPopupLeft,
  acsPopupRight,
  acsChangeInstrument
};

using TAxeShiftState = uint32_t;  // the mouse press's shift keys

// A note under the pointer, as the view reports it. Fields not set are 0.
struct TAxeNoteInfoRec {
  TAxeClickSource Source = acsNone;
  TAxeShiftState Shift = 0;
  int32_t Button = 0;
  bool Sharp = false;
  int32_t StringNo = 0;
  int32_t Fret = 0;
  int32_t Midi = 0;
  int32_t MidiShown = 0;
  int32_t MidiSounding = 0;
  int32_t Degree = 0;
  int32_t Accidental = 0;
  int32_t Direction = 0;
  int32_t Reserved1 = 0;
  int32_t Offset = 0;
  int32_t Reserved2 = 0, Reserved3 = 0;
  bool Below = false;
  int32_t StaffObject = 0;  // the staff object kind
  int64_t Tick = 0;
};

using TAxeNoteEvent = std::function<void(TAxe* sender, TAxeNoteInfoRec noteInfo)>;
using TAxeGetBitmap = std::function<TBitmap*(TObject* sender, const std::string& code)>;
using TNotifyEvent = std::function<void(TObject* sender)>;

// Nut on the left in fvNormal and fvLeftyFront; first string at the top in
// fvNormal and fvLefty. fvPiano is reported, never stored.
enum TFretboardView : int32_t { fvNormal, fvFront, fvLefty, fvLeftyFront, fvPiano };
enum TBridgeView : int32_t { bvNone, bvCompact, bvScale };
enum THoverMode : int32_t { hmNone, hmSilent, hmRing, hmNoteName };
enum TInstrumentMode : int32_t { imFretboard, imPiano, imWind, imVoice };
enum TFretboardDotShape : int32_t {
  fdNone,
  fdRoundAuto,
  fdRoundWhite,
  fdRoundBlack,
  fdRoundPearl,
  fdRectAuto,
  fdLPC,
  fdLPS,
  fdIbanezArtist,
  fdReserved,
  fdSmallEdge,
  fdCustom
};
enum TRedSquareDisplay : int32_t {
  rsNone,
  rsInvisible,
  rsRedLine,
  rsRedCorners,
  rsRedLinePaled1,
  rsRedLineGrayed1,
  rsRedLineGrayed2
};
inline constexpr std::array<const char*, 7> REDSQUAREDISPLAYID = {"N",    "I",    "RL",  "RC",
                                                                  "RLP1", "RLG1", "RLG2"};

// Width snapping of the keyboards.
enum TIntegralWidth : int32_t { iwNone, iwSmaller, iwBigger, iwNearest };

// The view's display choices.
struct TFretboardParams {
  std::array<std::array<TStringSkin, 2>, 12> Skins{};  // first and second string of a course
  TFretboardView View = fvNormal;
  TFretboardDotShape Dots = fdNone;
  bool Option = false;  // spare; read by nothing
  bool FretNumbers = false;
  std::string StringBends;
  bool RedSquareDragging = false;
  int32_t RedSquareLowFret = 0, RedSquareTopString = 0, RedSquareHighFret = 0,
          RedSquareBottomString = 0;
  TRedSquareDisplay RedSquareDisplay = rsNone;

  bool SHOWING() const {
    return RedSquareDisplay == rsRedLine || RedSquareDisplay == rsRedLineGrayed1 ||
           RedSquareDisplay == rsRedLineGrayed2;
  }
};

// The base of the instrument views: a paint box with a 32-bit off-screen
// bitmap, an optional child view and a list of arrows.
class TMvmAxe : public TPaintBox {
public:
  explicit TMvmAxe(TComponent* owner = nullptr);
  ~TMvmAxe() override;

  TMvmAxe* ChildView = nullptr;
  std::unique_ptr<TBitmap> Bitmap;
  // Lines of five numbers separated by the characters 1 to 6: key, two
  // values, one unread value, colour.
  std::unique_ptr<std::vector<std::string>> ArrowList;

  virtual void HOVERCHECK() {}
  // The tip of an arrow; (0, 0) for none.
  virtual void ARROWCALCPOS(int32_t key, int32_t a2, int32_t a3, int32_t& x, int32_t& y);
  // Each arrow of the list as a downward arrow on the bitmap's canvas, its
  // tip at the anchor.
  virtual void PAINTARROWS();
  void ARROWCLEAR(bool invalidate, bool noChild);
  // Called at the end of every paint.
  virtual void DOCAPTURE() {}
};
