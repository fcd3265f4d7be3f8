/*
 * Builds and lays out the view of one instrument: a drawn fretboard, or a virtual keyboard control
 * for the other kinds. LOADINSTRUMENT chooses the form, copies counts and skins into the view and,
 * for a fretboard, runs CALCMETRICS. That fills Coords and the row rectangles, then places strings
 * and marks, each step using the results of those before it. Mirroring for the nut side is done
 * once in Coords, so code that reads a column gets its final place. SETMARKS replaces the marks
 * and repeats only the string and mark steps.
 */
#include "instruments/cvn_axe.h"
#include "instruments/cvn_keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "instruments/cvn_instrument.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_winctrls.h"
#include "ui/appmouseleave.h"

namespace {

// Changes ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 characters,
// pass unchanged.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The skin of a description; an empty description names none.
TStringSkin skinOf(const std::string& text) {
  // Raised to upper case so that the spelling in the instrument's data may use either.
  return text.empty() ? 0 : GETSTRINGSKINFROMDESCRIPTION(upper(text));
}

}  // namespace

TAxe::TAxe(TComponent* owner) : TMvmAxe(owner) {
  std::string line = "TAxe.Create " + OBJ2STR(this);
  if (owner) {
    line += " by " + owner->Name() + "/" + owner->ClassName();
    if (TComponent* o2 = owner->Owner()) line += " by " + o2->Name() + "/" + o2->ClassName();
  }
  _DEBUG(line);
  LOADAXEWOODS();
  SetBounds(Left(), Top(), Width(), 100);
  MarkInfo = std::make_unique<TMarkInfo>(this);
  // Kept in a field because SETMARKS applies the same defaults again before each new set of marks.
  MarkNotation = static_cast<TFretboardNotation>(3);
  MarkInfo->DEFAULTMARKPROPERTIES(MarkNotation);
  Fingers = std::make_unique<TAxeFingers>(6, 24, OBJ2STR(this));
  StringsMetrics = std::make_unique<TStringsMetrics>(this);
  ChangeInstrOptions = 1;
  ChangeInstrCaption = u"Change instrument";
  // A placeholder size; CALCMETRICS gives the bitmap the view's size once a fretboard is laid out.
  Bitmap->SetSize(1, 1);
  RedSquareMinArea = 6;
  RedSquareMinRun = 6;
  RedSquareMinStrings = 0;
  RedSquareMinFrets = 0;
  // These are the control's public event slots, so assigning one of them later replaces the view's
  // own handling.
  OnMouseMove = [this](TObject* sender, TShiftState shift, int32_t x, int32_t y) {
    MYMOUSEMOVE(sender, shift, x, y);
  };
  OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    MYMOUSEDOWN(sender, button, shift, x, y);
  };
  OnMouseUp = [this](TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    MYMOUSEUP(sender, button, shift, x, y);
  };
  LOADUSERPREFERENCES();
}

void AXEPOPUPFORGET(TAxe* view);  // cvn_axe_mouse.cpp

// The order matters: the keyboard goes while MarkInfo still exists, the popup and mouse-leave code
// are told next, and the view's own parts are freed last.
TAxe::~TAxe() {
  delete Keyboard;  // it shares the mark set
  Keyboard = nullptr;
  ChildView = nullptr;
  AXEPOPUPFORGET(this);
  UNREGISTERMOUSELEAVE(this);
  StringsMetrics.reset();
  Fingers.reset();
  MarkInfo.reset();
}

// ------------------------------------------------------------ instrument

std::string TAxe::INSTRID() const { return Instrument ? Instrument->VAL("ID") : std::string(); }

// Gives 0 without an instrument or a tuning, so callers need no null check of their own.
int32_t TAxe::GETTUNING(int32_t string, int32_t member) const {
  if (!Instrument) return 0;
  TCvnInstrumentTuning* tuning = Instrument->GETTUNING();
  return tuning ? tuning->GETTUNING(string, member) : 0;
}

// The fretboard test comes first, and whatever is neither fretboard, wind nor voice counts as a
// piano, as does having no instrument.
TInstrumentMode TAxe::INSTRUMENTMODE() const {
  if (!Instrument) return imPiano;
  if (Instrument->ISFRETBOARD()) return imFretboard;
  if (Instrument->ISWIND()) return imWind;
  if (Instrument->ISVOICE()) return imVoice;
  return imPiano;
}

bool TAxe::ISFRETLESS() const { return Instrument && Instrument->FRETLESS(); }

// Needs exactly six strings as well as "guitar" in the id, in upper or lower case.
bool TAxe::ISGUITAR() const {
  return ISFRETBOARD() && GETSTRINGCOUNT() == 6 &&
         lower(INSTRID()).find("guitar") != std::string::npos;
}

// Every wood counts as dark unless its name contains "mapl" or "beec"; an empty name is dark too.
bool TAxe::DARKWOOD() const {
  const std::string w = lower(WoodName);
  return w.find("mapl") == std::string::npos && w.find("beec") == std::string::npos;
}

// Together with ISFIRSTSTRINGUP this splits the four views: fvNormal has nut left and first string
// up, fvLefty only the string up, fvLeftyFront only the nut left, fvFront neither.
bool TAxe::ISNUTLEFT() const {
  const TFretboardView v = Params.View;
  return v == fvNormal || v == fvLeftyFront;
}

bool TAxe::ISFIRSTSTRINGUP() const {
  const TFretboardView v = Params.View;
  return v == fvNormal || v == fvLefty;
}

int32_t TAxe::GETSTRINGCOUNT() const {
  if (ISFRETBOARD()) return stringCount_;
  return Instrument ? 1 : 0;
}

// With a keyboard, "fret" means a key number throughout the view, so the highest key stands in for
// the count.
int32_t TAxe::GETFRETCOUNT() const {
  if (ISFRETBOARD()) return fretCount_;
  return Keyboard ? Keyboard->KeyHigh : 1;
}

void TAxe::LOADINSTRUMENT(TCvnInstrument* instrument) {
  if (!instrument) return;
  BEGINUPDATE();
  // Set before the rest, because INSTRID, INSTRUMENTMODE and GETTUNING read it.
  Instrument = instrument;
  FirstFret = {};
  Banjo = INSTRID() == "Banjo_5";
  // The array is indexed by string - 1, so this is the fifth string.
  FirstFret[4] = Banjo ? 5 : 0;
  MarkInfo->KeyboardLayout = INSTRUMENTMODE() == imPiano;
  if (!ISFRETBOARD()) {
    Bitmap->SetSize(1, 1);
    // An existing keyboard is reused when one instrument without a fretboard follows another; only
    // the settings after this block are refreshed.
    if (!Keyboard) {
      Keyboard = new TVirtualKeyboard(this);
      Keyboard->LOADED();
      Keyboard->SetAlign(alClient);
      Keyboard->Host = this;
      Keyboard->OnKeyDown = [this](TObject* s, int32_t i, int32_t k, bool sh) { VK_ONKEYDOWN(s, i, k, sh); };
      Keyboard->OnKeyOver = [this](TObject* s, int32_t i, int32_t k, bool sh) { VK_ONKEYOVER(s, i, k, sh); };
      Keyboard->OnKeyUp = [this](TObject* s, int32_t i, int32_t k, bool sh) { VK_ONKEYUP(s, i, k, sh); };
      Keyboard->ColorBlackHover = C32GRAY70;
      Keyboard->ColorWhiteHover = C32GRAYF0;
      Keyboard->RANGEUPDATE();
      // The keyboard becomes a sibling of the view under the same parent, although the view
      // deletes it.
      Keyboard->SetParent(Parent());
      ChildView = Keyboard;
    }
    stringCount_ = 1;
    fretCount_ = 0;
    MarkInfo->StringCount = 1;
    MarkInfo->FirstFret = 0;
    MarkInfo->LastFret = 120;
    // The red square's low and high values are keys here.
    Params.RedSquareTopString = Params.RedSquareBottomString = 1;
    Params.RedSquareLowFret = Keyboard->KeyLow;
    Params.RedSquareHighFret = Keyboard->KeyHigh;
    // A piano clears any range limit; the others are limited to the tuning's MidiMin and MidiMax,
    // which count as 0 when there is no tuning.
    if (INSTRUMENTMODE() == imPiano) {
      Keyboard->RANGECLEAR();
      Keyboard->CLEARHIGHLIGHTS();
    } else {
      TCvnInstrumentTuning* tuning = Instrument->GETTUNING();
      Keyboard->SETRANGEMIN(tuning ? tuning->IVAL("MidiMin", 0) : 0);
      Keyboard->SETRANGEMAX(tuning ? tuning->IVAL("MidiMax", 0) : 0);
      Keyboard->Offset = tuning ? tuning->IVAL("Offset", 0) : 0;
      Keyboard->KeyText = tuning ? tuning->VAL("Key") : std::string();
    }
    Keyboard->SetVisible(true);
  } else {
    if (Keyboard) {
      // ChildView points at the same object, so both are cleared; INVALIDATEME would otherwise use
      // a freed control.
      delete Keyboard;
      Keyboard = nullptr;
      ChildView = nullptr;
    }
    const int32_t sc = Instrument->STRINGCOUNT(), fc = Instrument->FRETCOUNT();
    // The clamp keeps the loops below inside FirstFret and Params.Skins, which are indexed up to
    // AXEMAXSTRINGS.
    stringCount_ = std::clamp(sc, 0, AXEMAXSTRINGS);
    fretCount_ = std::clamp(fc, 0, AXEMAXFRETS);
    if (stringCount_ != sc || fretCount_ != fc)
      _WARNING("Instrument " + INSTRID() + " has " + std::to_string(sc) + " strings and " +
               std::to_string(fc) + " frets; the view shows at most 12 strings and 24 frets");
    TCvnInstrumentTuning* tuning = Instrument->GETTUNING();
    if (!tuning) _WARNING("Instrument " + INSTRID() + " has no tuning");
    TXMLNode* strings = tuning ? tuning->FINDNODE("Strings", true) : nullptr;
    TXMLNode* skins = Instrument->FINDNODE("Skins > Skin > Strings", true);
    Params.RedSquareTopString = 1;
    Params.RedSquareBottomString = stringCount_;
    Params.RedSquareLowFret = 0;
    Params.RedSquareHighFret = fretCount_;
    Fingers->StringCount = stringCount_;
    Fingers->FretCount = fretCount_;
    // Has to come before the loop, which writes through GETSTRINGMETRICS(i) without a null test.
    StringsMetrics->SETCOUNT(stringCount_);
    MarkInfo->StringCount = stringCount_;
    MarkInfo->FirstFret = 0;
    MarkInfo->LastFret = fretCount_;
    const bool courses = Instrument->STRINGCOURSES() >= 2;
    for (int32_t i = 1; i <= stringCount_; ++i) {
      const std::string s = "S" + std::to_string(i);
      FirstFret[static_cast<size_t>(i - 1)] = strings ? strings->IVAL(s + " > Fret0", 0) : 0;
      auto& pair = Params.Skins[static_cast<size_t>(i - 1)];
      pair[0] = skins ? skinOf(skins->VAL(s + " > S1")) : 0;
      // The second skin of a pair is read only for an instrument with at least two courses;
      // otherwise it is 0, no skin.
      pair[1] = courses && skins ? skinOf(skins->VAL(s + " > S2")) : 0;
      TStringMetrics* m = StringsMetrics->GETSTRINGMETRICS(i);
      m->Skin1 = pair[0];
      m->Skin2 = pair[1];
    }
    // Wipes what a previous instrument left: going from six strings to four empties the entries
    // from the fifth on.
    for (int32_t i = stringCount_ + 1; i <= AXEMAXSTRINGS; ++i)
      Params.Skins[static_cast<size_t>(i - 1)] = {};
    // Runs last, since the layout depends on the counts, skins and FirstFret set above.
    CALCMETRICS();
  }
  ENDUPDATE();
  // ENDUPDATE invalidates only the view itself; this call reaches the keyboard in piano mode.
  INVALIDATEME();
  NOTIFYINSTRUMENTCHANGE();
}

// 0 means no note: a place in the banjo's hole, or a string, fret or key out of range. On a
// fretboard the fret is added to the open note, so fret 5 on a string tuned to 64 gives 69; on a
// keyboard the fret already is the note.
int32_t TAxe::SF2MIDI(int32_t string, int32_t fret) const {
  if (INBANJOHOLE(string, fret)) return 0;
  if (ISFRETBOARD()) {
    if (string >= 1 && string <= GETSTRINGCOUNT() && fret >= 0 && fret <= GETFRETCOUNT())
      return fret + GETTUNING(string, 0);
    return 0;
  }
  if (Keyboard && fret >= Keyboard->KeyLow && fret <= Keyboard->KeyHigh) return fret;
  return 0;
}

int32_t TAxe::FRET0(int32_t string) const {
  if (string < 1 || string > AXEMAXSTRINGS) return 0;
  return FirstFret[static_cast<size_t>(string - 1)];
}

int32_t TAxe::GETSTRINGY(int32_t string, int32_t fret) const {
  const int32_t n = StringsMetrics->GETCOUNT();
  if (n == 0) return 0;
  const bool up = ISFIRSTSTRINGUP();
  // Strings beyond either end lie 20 pixels outside the outermost one: with the first string up,
  // string 0 is 20 above string 1. The recursion ends there because n is at least 1.
  if (string < 1) return GETSTRINGY(1, fret) + (up ? -20 : 20);
  if (string > n) return GETSTRINGY(n, fret) + (up ? 20 : -20);
  const TStringMetrics* s = StringsMetrics->GETSTRINGMETRICS(string);
  // These column codes, like frets out of range, use the string's centre; the other frets take its
  // height at the column where the note is drawn.
  if (fret == 0 || fret == -1 || fret == -2 || fret == 100 || fret == 101) return s->Centre;
  if (fret < 0 || fret > AXEMAXFRETS) return s->Centre;
  return s->GETYATX(NOTEX(fret));
}

int32_t TAxe::GETPIXACTIONFRETX(int32_t fret) const {
  const int32_t h1 = StringHeights[1], h12 = StringHeights[2];
  if (fret == 0 || fret == 1) return h1;
  if (fret == 12) return h12;
  if (fret < 0 || fret > AXEMAXFRETS) return h1;
  const int32_t divisor = std::abs(FRETLINE(12) - FRETLINE(1));
  if (divisor == 0) return h1;  // a view too narrow for its frets
  return h1 + (h12 - h1) * std::abs(FRETLINE(fret) - FRETLINE(1)) / divisor;
}

// ------------------------------------------------------------ view

void TAxe::SETVIEW(TFretboardView v) {
  // fvPiano is only an answer of GETVIEW and is refused here, so the chosen fretboard view
  // survives while a piano is shown.
  if (v == fvPiano || v == Params.View) return;
  Params.View = v;
  INVALIDATEME();
}

TFretboardView TAxe::GETVIEW() const { return ISPIANO() ? fvPiano : Params.View; }

// Changes the hand and keeps the side: fvFront becomes fvLeftyFront. A view that already has the
// wanted hand matches no change. SETFRONT does the same for the other half of the pair.
void TAxe::SETLEFTY(bool lefty) {
  switch (Params.View) {
    case fvNormal: if (lefty) SETVIEW(fvLefty); break;
    case fvFront: if (lefty) SETVIEW(fvLeftyFront); break;
    case fvLefty: if (!lefty) SETVIEW(fvNormal); break;
    case fvLeftyFront: if (!lefty) SETVIEW(fvFront); break;
    default: break;
  }
}

void TAxe::SETFRONT(bool front) {
  switch (Params.View) {
    case fvNormal: if (front) SETVIEW(fvFront); break;
    case fvFront: if (!front) SETVIEW(fvNormal); break;
    case fvLefty: if (front) SETVIEW(fvLeftyFront); break;
    case fvLeftyFront: if (!front) SETVIEW(fvLefty); break;
    default: break;
  }
}

void TAxe::SETBRIDGEVIEW(TBridgeView b) {
  if (b == BridgeView) return;
  BridgeView = b;
  INVALIDATEME();
}

void TAxe::SETDOTS(TFretboardDotShape shape) {
  if (shape == Params.Dots) return;
  Params.Dots = shape;
  INVALIDATEME();
}

void TAxe::INVALIDATEME() {
  TControl* p = Parent();
  if (!p || !Visible()) return;
  // One hidden ancestor is enough to hide the view, so no repaint is asked for then.
  for (TControl* c = p; c; c = c->Parent())
    if (!c->Visible()) return;
  if (ISPIANO() && ChildView)
    ChildView->Invalidate();
  else
    Invalidate();
}

void TAxe::ENDUPDATE() {
  // Stops at 0, so a surplus call cannot unbalance later pairs; in nested updates only the
  // outermost end repaints.
  if (UpdateCount > 0) --UpdateCount;
  if (UpdateCount == 0) Invalidate();
}

void TAxe::LOADUSERPREFERENCES() {
  // Without an instrument nothing is applied, so the call has to follow LOADINSTRUMENT to take
  // effect.
  if (!Instrument) return;
  const uint32_t flags = PrefFlags;
  // The text preference wins and the flag bit decides only when it is neither "l" nor "r": flags 8
  // with an empty PrefHand gives lefty. The view and bridge choices below follow the same pattern.
  if (PrefHand == "l")
    SETLEFTY(true);
  else if (PrefHand == "r")
    SETLEFTY(false);
  else
    SETLEFTY((flags & (1u << 3)) != 0);
  if (PrefView == "f")
    SETFRONT(true);
  else if (PrefView == "a")
    SETFRONT(false);
  else
    SETFRONT((flags & (1u << 1)) != 0);
  if (PrefBridge == "0")
    SETBRIDGEVIEW(bvNone);
  else if (PrefBridge == "1")
    SETBRIDGEVIEW(bvCompact);
  else if (PrefBridge == "2")
    SETBRIDGEVIEW(bvScale);
  else
    SETBRIDGEVIEW((flags & (1u << 11)) ? bvScale : (flags & (1u << 10)) ? bvCompact : bvNone);
  APPLYINSTRUMENT();
  Params.Option = (flags & (1u << 5)) != 0;
}

void TAxe::CALCMETRICS() {
  if (ISPIANO()) return;
  const int32_t w = Width(), h = Height();
  // 1. The off-screen bitmap.
  const int32_t bw = std::max(w, 1), bh1 = std::max(h, 1);
  // At least 1 by 1 even for an empty view, and resized only when the size has changed.
  if (Bitmap->Width() != bw || Bitmap->Height() != bh1) Bitmap->SetSize(bw, bh1);
  // 2. Fret coordinates.
  Coords = {};
  const int32_t f = GETFRETCOUNT();
  // The table starts at fret 1, so the clamp keeps a count of 0 from reading index -1.
  const double position = FRETPOSITIONS[static_cast<size_t>(std::clamp(f, 1, 36) - 1)];
  const int32_t nutX = 24;
  Coords[0] = 0;
  Coords[FC_NUT] = nutX;
  const bool bridgeView = BridgeView == bvCompact || BridgeView == bvScale;
  if (bridgeView) {
    Coords[FC_BRIDGE] = w - 8;
    Coords[FC_LASTCOLUMN] = w - 1;
  }
  double scale = 0;
  // The scale turns table positions into pixels. At width 834 the default puts the last fret 800
  // pixels from the nut, at 824; bvCompact allows 684, ending at 708. For bvScale the bridge is at
  // 826, and position 1000 lands halfway to it, (826 - 24) / 2 = 401 pixels from the nut.
  switch (BridgeView) {
    case bvCompact: scale = (w - 150) / position; break;
    case bvScale: scale = ((Coords[FC_BRIDGE] - nutX) / 2) / 1000.0; break;
    default: scale = (w - nutX - 10) / position; break;
  }
  // Covers AXEMAXFRETS columns whatever the instrument's count, because the steps below read them
  // all, fret 12 among them.
  for (int32_t n = 1; n <= AXEMAXFRETS; ++n)
    Coords[static_cast<size_t>(FC_NUT + n)] =
        nutX + static_cast<int32_t>(std::nearbyint(FRETPOSITIONS[static_cast<size_t>(n - 1)] * scale));
  Coords[FC_CELLMIDDLE] = 0 + (nutX - 0) / 2;
  for (int32_t n = 1; n <= AXEMAXFRETS; ++n)
    Coords[static_cast<size_t>(FC_CELLMIDDLE + n)] = FRETLINE(n - 1) + (FRETLINE(n) - FRETLINE(n - 1)) / 2;
  // The twelfth fret halves the string, so the bridge lies as far beyond it as the nut lies before
  // it: nut 24 and fret 12 at 424 give 824. This must precede the mirroring, as it uses the
  // left-hand nut.
  if (!bridgeView) Coords[FC_BRIDGE] = 2 * FRETLINE(12) - nutX;
  // 3. Mirrored with the nut on the right.
  const bool nutLeft = ISNUTLEFT();
  // Each column x becomes w - x, so at width 800 the nut moves from 24 to 776.
  if (!nutLeft) {
    for (int32_t i = FC_NUT; i <= FC_NUT + AXEMAXFRETS; ++i) Coords[static_cast<size_t>(i)] = w - Coords[static_cast<size_t>(i)];
    Coords[FC_BRIDGE] = w - Coords[FC_BRIDGE];
    if (bridgeView) Coords[FC_LASTCOLUMN] = w - Coords[FC_LASTCOLUMN];
    for (int32_t i = 0; i <= AXEMAXFRETS; ++i)
      Coords[static_cast<size_t>(FC_CELLMIDDLE + i)] = w - Coords[static_cast<size_t>(FC_CELLMIDDLE + i)];
  }
  // 4. Where notes are placed.
  const bool fretless = ISFRETLESS();
  // Taken from columns already mirrored, so these must not be mirrored again. Fretless notes sit
  // on the fret line, others in the middle of the cell.
  for (int32_t n = 0; n <= AXEMAXFRETS; ++n)
    Coords[static_cast<size_t>(FC_NOTEX + n)] = fretless ? FRETLINE(n) : CELLMIDDLE(n);
  // 5. The board and the body.
  BoardRect.Left = 0;
  BoardRect.Right = w;
  BodyFrom = BodyTo = 0;
  const int32_t lastFret = FRETLINE(std::max(f, 0));
  // With a bridge view the board ends 18 pixels past the last fret and the body takes the rest;
  // otherwise the board spans the full width and the body is empty.
  if (bridgeView) {
    if (nutLeft) {
      BoardRect.Right = std::min(w, lastFret + 18);
      BodyFrom = BoardRect.Right;
      BodyTo = w;
    } else {
      BoardRect.Left = std::max(0, lastFret - 18);
      BodyFrom = 0;
      BodyTo = BoardRect.Left;
    }
  }
  // 6. Fret bars.
  for (int32_t n = 1; n <= 30; ++n)
    Coords[static_cast<size_t>(FC_BAROFFSET + n)] = (Coords[static_cast<size_t>(FC_NUT + n)] - 2) * 4;
  // 7. Rows.
  const int32_t band = FrontBand.Height, top = TopBorder.Height, bottom = BottomBorder.Height;
  // The board takes the height left over. With height 200, a band of 20 and borders of 5 it gets
  // 170 rows, starting at 25 when the first string is up and at 5 when the band lies at the lower
  // edge.
  BoardHeight = h - top - bottom - band;
  const bool up = ISFIRSTSTRINGUP();
  int32_t boardTop = 0;
  if (up) {
    FrontBand.FirstRow = 0;
    FrontBand.LastRow = static_cast<int16_t>(band - 1);
    TopBorder.FirstRow = static_cast<int16_t>(band);
    TopBorder.LastRow = static_cast<int16_t>(band + top - 1);
    boardTop = band + top;
  } else {
    TopBorder.FirstRow = 0;
    TopBorder.LastRow = static_cast<int16_t>(top - 1);
    boardTop = top;
    FrontBand.FirstRow = static_cast<int16_t>(h - band);
    FrontBand.LastRow = static_cast<int16_t>(h - 1);
  }
  BottomBorder.FirstRow = static_cast<int16_t>(boardTop + BoardHeight);
  BottomBorder.LastRow = static_cast<int16_t>(boardTop + BoardHeight + bottom - 1);
  BoardRect.Top = boardTop;
  BoardRect.Bottom = boardTop + BoardHeight;
  const int32_t bh = BINDINGHEIGHT();
  TopBinding = {BoardRect.Left, boardTop, BoardRect.Right, boardTop + bh};
  BottomBinding = {BoardRect.Left, BoardRect.Bottom - bh, BoardRect.Right, BoardRect.Bottom};
  // 8. The strings.
  StringsMetrics->CALCMETRICS(GETGUITARASBASS());
  // 9. The marks.
  placeMarks();
  // 10. The banjo's neck.
  calcBanjoCut();
  // 11. The change-instrument button.
  ChangeInstrLayoutFlags = 0;
  CHANGEINSTRCALCMETRICS();
}

void TAxe::placeMarks() {
  // Uses Coords and the string metrics, so both must be current; CALCMETRICS and SETMARKS
  // recompute the strings just before calling it.
  if (!ISFRETBOARD()) return;
  for (int32_t s = 1; s <= GETSTRINGCOUNT(); ++s)
    for (int32_t fr = 0; fr <= GETFRETCOUNT(); ++fr)
      if (PMarkRec rec = MarkInfo->GETMARK(s, fr)) {
        rec->X = NOTEX(fr);
        rec->Y = GETSTRINGY(s, fr);
      }
}

void TAxe::calcBanjoCut() {
  // Cleared before the test, so nothing of a banjo's cut remains once another instrument is shown.
  BanjoCutRect = BanjoTransitionRect = TRect{};
  BanjoCutCode = 0;
  if (!Banjo || GETSTRINGCOUNT() < 5) return;
  const int32_t y1 = GETSTRINGY0(1), y2 = GETSTRINGY0(2);
  const int32_t d = std::abs(y2 - y1);
  int32_t c = (CELLMIDDLE(5) + FRETLINE(4)) / 2;
  int32_t e = (FRETLINE(5) + CELLMIDDLE(5)) / 2;
  // Mirrored columns run the other way; after the swap c is the left edge in every view.
  if (c > e) std::swap(c, e);
  const bool up = ISFIRSTSTRINGUP(), nutLeft = ISNUTLEFT();
  int32_t rowFrom = 0, rowTo = 0;
  if (up) {
    // Starts three fifths of the string spacing past the fourth string: 12 rows for a spacing of
    // 20.
    rowFrom = GETSTRINGY0(4) + d * 3 / 5;
    rowTo = BoardRect.Bottom - 1;
  } else {
    rowFrom = BoardRect.Top + 1;
    rowTo = GETSTRINGY0(5) + d * 3 / 5;
  }
  const int32_t g = (rowTo - rowFrom) - 2;
  bool side = false;
  // Narrows or widens the transition towards width g, moving the two edges in turn so that it
  // stays centred. With c = 100, e = 110 and g = 14, the widening ends at 98 and 112. Widening is
  // skipped when g is not less than the width of the fifth fret's cell.
  while (e - c > g && e > c) {
    if (side) --e; else ++c;
    side = !side;
  }
  if (g < std::abs(FRETLINE(5) - FRETLINE(4)))
    while (e - c < g) {
      if (side) ++e; else --c;
      side = !side;
    }
  const int32_t w = Width();
  BanjoCutRect = nutLeft ? TRect{0, rowFrom, c, rowTo} : TRect{e + 1, rowFrom, w - 1, rowTo};
  BanjoTransitionRect = TRect{c, rowFrom, e, rowTo};
  BanjoCutCode = up ? (nutLeft ? 7 : 5) : (nutLeft ? 11 : 1);
}

// ------------------------------------------------------------ marks

bool TAxe::CLEARMARKS(const std::string& sets, bool /*flag*/, bool noRepaint) {
  bool changed = MarkInfo->CLEAR(sets);
  if (!ExtraMarkText.empty()) {
    ExtraMarkText.clear();
    changed = true;
  }
  if (Fingers->CLEAR()) changed = true;
  // In piano mode the keyboard is repainted whatever changed and noRepaint say.
  if (ISPIANO()) {
    if (ChildView) ChildView->Invalidate();
  } else {
    StringsMetrics->CLEARSTRINGBENDS();
    if (!noRepaint && changed) INVALIDATEME();
  }
  return changed;
}

void TAxe::SETMARKS(const std::string& sets, const std::string& marks, bool /*flag*/) {
  // The repaint is held back here because one follows at the end, when the new marks are in place.
  CLEARMARKS(sets, false, true);
  MarkInfo->DEFAULTMARKPROPERTIES(MarkNotation);
  MarkInfo->ADDMARKS(sets, marks);
  MarkInfo->PARSEMARKS();
  if (ISFRETBOARD()) {
    // The parsed bends move the strings; the records take their places.
    StringsMetrics->CALCMETRICS(GETGUITARASBASS());
    placeMarks();
  }
  INVALIDATEME();
}

void TAxe::SETFINGERING(const std::string& code) { Fingers->SETCODESTR(code); }

void TAxe::SETBENDPARAMS(const std::string& text) {
  const size_t at = text.find('@');
  if (at == std::string::npos || at < 1) return;
  const size_t dot = text.find('.', at);
  if (dot == std::string::npos) return;
  int32_t v = 0, s = 0, f = 0;
  if (text[0] == 'Z') {
    v = Params.View == fvFront || Params.View == fvLeftyFront ? -12 : 12;
  } else if (!TRYSTRTOINT32(std::string_view(text).substr(1, at - 1), v)) {
    return;
  }
  if (!TRYSTRTOINT32(std::string_view(text).substr(at + 1, dot - at - 1), s)) return;
  if (!TRYSTRTOINT32(std::string_view(text).substr(dot + 1, 2), f)) return;
  // All parts are checked before anything is stored, so a bad text leaves the existing bends as
  // they were.
  if (v < -300 || v > 300 || s < 1 || s > GETSTRINGCOUNT() || f < 0 || f > GETFRETCOUNT()) return;
  StringsMetrics->ADDSTRINGBENDINFO(s, f, v);
  SETFPACTIVEBENDCOORD();
}

void TAxe::SETFPACTIVEBENDCOORD() { Params.StringBends = StringsMetrics->GETSTRINGSBENDSSTRING(); }

// ------------------------------------------------------------ creation

TAxe* CREATEAXE(TComponent* owner, TControl* parent) {
  auto* axe = new TAxe(owner);
  axe->SetParent(parent);
  // Fills a panel completely; under any other parent it is aligned to the top with a height of
  // 200.
  if (dynamic_cast<TPanel*>(parent)) {
    axe->SetAlign(alClient);
  } else {
    axe->SetAlign(alTop);
    axe->SetHeight(200);
  }
  axe->HoverMode = hmRing;
  return axe;
}
