/*
 * Builds and runs the speed trainer's settings panel: instrument and metronome sounds, tuning,
 * fretboard view and dots. LOAD copies the host's values into the controls; from then on a user's
 * change passes through APPLYCHANGES, which writes the controls back with SAVE and then lets
 * UPDATEUI refresh captions, fretboard and layout. Tag is a nesting counter that mutes saving
 * while the code itself sets controls, so each ++Tag needs its --Tag. Two clocks run beside this:
 * LastChange lets TICK take the focus off an edited control after 5 seconds, and LastActivity lets
 * INACTIVE report 30 seconds without use.
 */
#include "speedtraining/cvn_kxv_settings.h"

#include <algorithm>
#include <cmath>

#include "audio/appbassmidi.h"
#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "instruments/appmusic.h"
#include "instruments/cvn_axe.h"
#include "speedtraining/kxv_global.h"

namespace {

// A negative tick count becomes 0 before the cast; cast directly, it would turn into a huge
// unsigned time and upset the comparisons in TICK and INACTIVE.
uint64_t now() { return uint64_t(std::max<int64_t>(0, GETTICKCOUNT64())); }
// Under the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t roundEven(double v) { return int32_t(std::nearbyint(v)); }

TPanel* panel(TComponent* owner, TControl* parent, const char* name) {
  auto* p = new TPanel(owner);
  p->SetName(name);
  p->SetParent(parent);
  p->SetBevelOuter(TPanelBevel::bvNone);
  return p;
}

TLabel* label(TComponent* owner, TControl* parent, const char* name, const std::string& caption) {
  auto* l = new TLabel(owner);
  l->SetName(name);
  l->SetParent(parent);
  l->SetCaption(caption);
  return l;
}

// The text measures of the speed buttons' captions (they paint in the
// canvas's own font); the other controls measure in their own fonts, the
// size the font-size rule gave them.
int32_t textWidth(const std::string& text) {
  TCanvas c;
  return c.TextWidth(text);
}
int32_t textHeight(const std::string& text) {
  TCanvas c;
  return c.TextHeight(text);
}

// Fills the list with the mode's names in the interface language; an item
// keeps its place, its number and, when it is there, the selection.
void fillSounds(TComboBox& list, TPLMode mode) {
  // Read before Clear, which empties the list and with it the selection. Putting the index back
  // may fire OnChange, so callers hold Tag above 0.
  const int32_t selected = list.ItemIndex();
  TPatchList names;
  SETPATCHLIST(names, mode, "");
  list.Clear();
  for (const auto& entry : names) list.AddItem(_S(entry.Text), entry.Number);
  list.SetItemIndex(selected);
}

}  // namespace

TfrKxvSettings::TfrKxvSettings(TComponent* owner) : TFrame(owner) {
  SetName("frKxvSettings");
  SetVisible(false);
  SetBounds(0, 0, 519, 383);
  SetBorderSpacing(TControlBorderSpacing{10, 30, 10, 0, 0});
  SetColor(0xFFFFFF);
  // Held until the end of the constructor, so a handler fired by giving a control its first value
  // cannot save half-built settings.
  ++Tag;

  pnlBG = panel(this, this, "pnlBG");
  pnlBG->SetAlign(alClient);
  pnlBG->SetParentBackground(false);
  pnlBG->SetBorderWidth(4);
  pnlBG->SetColor(0xF0F0F0);

  gbSound = new TGroupBox(this);
  gbSound->SetName("gbSound");
  gbSound->SetParent(pnlBG);
  lbInstrument = label(this, gbSound, "lbInstrument", "");
  lbMetronome = label(this, gbSound, "lbMetronome", "");
  // The lists stay empty until LOAD fills them; CAPTIONS uses that emptiness to tell whether there
  // are names to translate.
  auto list = [this](const char* name) {
    auto* c = new TComboBox(this);
    c->SetName(name);
    c->SetParent(gbSound);
    c->SetDropDownCount(16);
    c->OnChange = [this](TObject* s) { APPLYCHANGES(s); };
    return c;
  };
  cbInstruments = list("cbInstruments");
  cbMetronome = list("cbMetronome");
  auto test = [this](const char* name) {
    auto* b = new TSpeedButton(this);
    b->SetName(name);
    b->SetParent(gbSound);
    b->SetBounds(0, 0, 76, 23);
    b->OnClick = [this](TObject* s) { TESTCLICK(s); };
    return b;
  };
  btnTestInstr = test("btnTestInstr");
  btnTestMM = test("btnTestMM");

  gbTuning = new TGroupBox(this);
  gbTuning->SetName("gbTuning");
  gbTuning->SetParent(pnlBG);
  pnlTuning = panel(this, gbTuning, "pnlTuning");
  pnlTuningLeft = panel(this, gbTuning, "pnlTuningLeft");
  Panel2 = panel(this, gbTuning, "Panel2");
  // Both sliders work in whole positions. Moving the mouse over one counts as use, so TICK does
  // not take the focus away while the user is still aiming.
  auto bar = [this](TPanel* parent, const char* name, int32_t lo, int32_t hi) {
    auto* t = new TTrackBar(this);
    t->SetName(name);
    t->SetParent(parent);
    t->SetRange(lo, hi);
    t->SetPageSize(1);
    t->SetTicksBelow(true);
    t->SetPosition(0);
    t->OnChange = [this](TObject* s) { APPLYCHANGES(s); };
    t->OnClick = [this](TObject* s) { APPLYCHANGES(s); };
    t->OnMouseMove = [this](TObject*, TShiftState, int32_t, int32_t) { TIMENOW(); };
    return t;
  };
  tbSemitones = bar(pnlTuningLeft, "tbSemitones", -5, 5);
  lbSemitones = label(this, pnlTuningLeft, "lbSemitones", "");
  lbSemitones->SetAlignment(taCenter);
  // One position is 5 cents, so -10 to 10 covers -50 to 50 cents; position 3 means 15 cents. LOAD
  // divides by 5, and every reader of the position multiplies by 5.
  tbCents = bar(Panel2, "tbCents", -10, 10);
  lbCents = label(this, Panel2, "lbCents", "");
  lbCents->SetAlignment(taCenter);
  pnlBtn = panel(this, gbTuning, "pnlBtn");
  // TICK parks the keyboard focus on this panel, so it has to be able to take it.
  pnlBtn->SetAcceptsFocus(true);
  btnStandardTuning = new TButton(this);
  btnStandardTuning->SetName("btnStandardTuning");
  btnStandardTuning->SetParent(pnlBtn);
  btnStandardTuning->OnClick = [this](TObject* s) { STANDARDTUNINGCLICK(s); };

  rgView = new TRadioGroup(this);
  rgView->SetName("rgView");
  rgView->SetParent(pnlBG);
  rgView->SetColumns(2);
  rgView->OnClick = [this](TObject* s) { APPLYCHANGES(s); };
  rgDots = new TRadioGroup(this);
  rgDots->SetName("rgDots");
  rgDots->SetParent(pnlBG);
  rgDots->SetColumns(4);
  rgDots->OnClick = [this](TObject* s) { APPLYCHANGES(s); };

  CAPTIONS();  // the captions and the radio groups' choices, as after a language change
  CREATETUNINGBUTTONS();
  --Tag;
}

TfrKxvSettings::~TfrKxvSettings() = default;

// Sets every translated text and can be called again after a language change. Selections survive
// by index, so the order of the choices must stay the same in all languages. With a host it ends
// in UPDATEUI, whose layout step touches the six string buttons, so these must exist by then.
void TfrKxvSettings::CAPTIONS() {
  ++Tag;  // giving the radio groups' choices is no change of the user's
  gbSound->SetCaption(_S("Sound"));
  lbInstrument->SetCaption(_S("Instrument:"));
  lbMetronome->SetCaption(_S("Metronome:"));
  btnTestInstr->SetCaption(_S("Test"));
  btnTestMM->SetCaption(_S("Test"));
  // The frames' blanks stay outside the translated words.
  gbTuning->SetCaption(" " + _S("Tuning") + " ");
  lbSemitones->SetCaption(_S("Semitones"));
  lbCents->SetCaption(_S("Cents"));
  btnStandardTuning->SetCaption(_S("Standard tuning (concert pitch)"));
  rgView->SetCaption(" " + _S("View{{noun}}") + " ");
  // The selection is carried across SetItems by hand, since that call replaces all the choices.
  const int32_t view = rgView->ItemIndex();
  rgView->SetItems({_S("Right handed, above"), _S("Right handed, front"), _S("Left handed, above"),
                    _S("Left handed, front")});
  rgView->SetItemIndex(view);
  rgDots->SetCaption(" " + _S("Dots") + " ");
  const int32_t dots = rgDots->ItemIndex();
  rgDots->SetItems({_S("Round"), _S("Rect"), _S("Side"), _S("Off")});
  rgDots->SetItemIndex(dots);
  // Before the first LOAD the lists are empty and stay so; LOAD fills them in the current
  // language.
  if (cbInstruments->ItemCount() > 0) {
    fillSounds(*cbInstruments, plMelodic);
    fillSounds(*cbMetronome, plDrums);
  }
  --Tag;
  if (Host) UPDATEUI();
}

void TfrKxvSettings::CREATETUNINGBUTTONS() {
  static const char* const names[6] = {"E", "A", "D", "G", "B", "E"};
  const int32_t w = std::max(6, pnlTuning->Width());
  for (int32_t i = 0; i < 6; ++i) {
    auto* b = new TSpeedButton(this);
    b->SetParent(pnlTuning);
    b->SetCaption(names[i]);
    // Guitar string numbers: the left button, the low E, gets 6 and the right one, the high E,
    // gets 1. TUNINGCLICK passes this number to TUNINGNOTE.
    b->Tag = 6 - i;
    // Each width is the difference of two rounded edges, so the buttons meet without gaps and fill
    // the row: for w = 100 the edges are 0, 16, 33, 50, 66, 83, 100.
    b->SetBounds(w * i / 6, 0, w * (i + 1) / 6 - w * i / 6, pnlTuning->Height());
    b->OnClick = [this](TObject* s) { TUNINGCLICK(s); };
    TuningButtons[size_t(i)] = b;
  }
}

// Shows the host's stored settings on the controls without saving them back. Without a host the
// controls keep their values and only the sound lists are filled. The fretboard pointer is kept
// for UPDATEUI and may be null.
void TfrKxvSettings::LOAD(TAxe* fretboard) {
  Axe = fretboard;
  ++Tag;
  std::string outside;
  // Limits a value to what its control can show and notes each one that had to be changed, so that
  // a single warning names them all, such as "cents 70, view 5".
  auto clampNoted = [&outside](int32_t v, int32_t lo, int32_t hi, const char* name) {
    if (v < lo || v > hi) outside += std::string(outside.empty() ? "" : ", ") + name + " " + std::to_string(v);
    return std::clamp(v, lo, hi);
  };
  if (Host) {
    tbSemitones->SetPosition(clampNoted(Host->GETTUNINGSEMITONES(), -5, 5, "semitones"));
    // Integer division drops the part below 5 cents: a stored 23 shows as position 4, which is 20
    // cents, and the next SAVE stores 20.
    tbCents->SetPosition(clampNoted(Host->GETTUNINGCENTS(), -50, 50, "cents") / 5);
    rgView->SetItemIndex(clampNoted(Host->GETAXEVIEW(), 0, 3, "view"));
    rgDots->SetItemIndex(clampNoted(Host->GETAXEDOTS(), 0, 3, "dots"));
  }
  // The lists must be filled before the indexes below are set, as an empty list has no item to
  // select.
  fillSounds(*cbInstruments, plMelodic);
  fillSounds(*cbMetronome, plDrums);
  if (Host) {
    cbInstruments->SetItemIndex(clampNoted(Host->GETAXEPATCH(), 0, 111, "patch"));
    // Item 0 of the metronome list is key 35, so key 38 selects item 3; SAVE adds the 35 again.
    cbMetronome->SetItemIndex(clampNoted(Host->GETMMNOTE(), 35, 81, "metronome key") - 35);
  }
  if (!outside.empty()) _WARNING("TfrKxvSettings.LOAD: stored settings outside their ranges shown clamped: " + outside);
  --Tag;
  UPDATEUI();
  // Not 0, which would mean nothing is pending, but a time long past: the next TICK then finds the
  // 5 seconds over and at once moves the focus off a slider or list. It comes after the controls
  // are set, because their handlers call TIMENOW even while Tag is held.
  LastChange = 1;
  ACTIVITY();
}

// Writes all six settings at once, whichever control changed. A list or group without a selection
// has index -1 and is stored as its first choice. The sound lists are stored by position, not by
// the items' numbers, so their order must follow the patch and key numbers.
void TfrKxvSettings::SAVE() {
  if (Tag > 0 || !Host) return;
  Host->SETTUNINGSEMITONES(tbSemitones->Position());
  Host->SETTUNINGCENTS(tbCents->Position() * 5);
  Host->SETAXEVIEW(std::max(0, rgView->ItemIndex()));
  Host->SETAXEDOTS(std::max(0, rgDots->ItemIndex()));
  Host->SETAXEPATCH(std::max(0, cbInstruments->ItemIndex()));
  Host->SETMMNOTE(std::max(0, cbMetronome->ItemIndex()) + 35);
  LastChange = now();
}

// Derives everything visible from the controls, not from the host, so it also works without one. A
// tuning away from standard is shown in red (255), standard in black.
void TfrKxvSettings::UPDATEUI() {
  const int32_t semis = tbSemitones->Position();
  const std::string s = semis == 0 ? _S("Standard") : semis > 0 ? "+" + std::to_string(semis) : std::to_string(semis);
  lbSemitones->SetCaption(_S("Tuning:") + " " + s);
  lbSemitones->Font().SetColor(semis != 0 ? TColor(255) : TColor(0));
  const int32_t cents = tbCents->Position() * 5;
  const std::string c = cents == 0 ? std::string("A4=440")
                        : cents > 0 ? "+" + std::to_string(cents) + " cent"
                                    : std::to_string(cents) + " cent";
  lbCents->SetCaption(_S("Fine-tune:") + " " + c);
  lbCents->Font().SetColor(cents != 0 ? TColor(255) : TColor(0));
  if (Axe) {
    const int32_t view = rgView->ItemIndex();
    // The index is cast straight to the enum, so the order of the view choices in CAPTIONS must
    // match TFretboardView; the dots go through a table instead. An index of -1 leaves the
    // fretboard as it is.
    if (view >= 0 && view <= 3) Axe->SETVIEW(TFretboardView(view));
    static const TFretboardDotShape dots[4] = {fdRoundAuto, fdRectAuto, fdSmallEdge, fdNone};
    const int32_t d = rgDots->ItemIndex();
    if (d >= 0 && d <= 3) Axe->SETDOTS(dots[d]);
  }
  // Null makes the layout run even while the frame is hidden, so it already fits when shown.
  FITTOSIZE(nullptr);
}

// The common handler of sliders, lists and radio groups. The clocks restart even while Tag is
// held; saving and refreshing wait for a change made with Tag at 0.
void TfrKxvSettings::APPLYCHANGES(TObject*) {
  TIMENOW();
  if (Tag == 0) {
    SAVE();
    UPDATEUI();
  }
}

void TfrKxvSettings::TUNINGCLICK(TObject* sender) {
  ACTIVITY();
  const auto* b = dynamic_cast<TComponent*>(sender);
  if (!b || !Host) return;
  const int32_t note = TUNINGNOTE(b->Tag);
  // The tuning comes from the sliders and is handed over with the note, so the string sounds as
  // the panel shows it.
  if (note > 0) Host->PLAYTUNINGNOTE(note, tbSemitones->Position(), tbCents->Position() * 5);
}

void TfrKxvSettings::TESTCLICK(TObject* sender) {
  ACTIVITY();
  // The sample calls take no arguments, so the shown choices are stored with the host before it
  // plays.
  SAVE();
  if (!Host) return;
  if (sender == btnTestInstr) Host->PLAYSAMPLELEAD();
  else Host->PLAYSAMPLEMM();
}

void TfrKxvSettings::STANDARDTUNINGCLICK(TObject*) {
  TIMENOW();
  if (tbSemitones->Position() == 0 && tbCents->Position() == 0) return;
  // Both sliders are reset under one hold, so their handlers cannot save a state with only one of
  // them at 0; the single APPLYCHANGES below stores both.
  ++Tag;
  tbSemitones->SetPosition(0);
  tbCents->SetPosition(0);
  --Tag;
  APPLYCHANGES(btnStandardTuning);
  ACTIVITY();
}

// Acts once per change: clearing LastChange stops further calls until a control is used again.
void TfrKxvSettings::TICK() {
  if (LastChange == 0 || now() < LastChange + 5000) return;
  LastChange = 0;
  if (tbCents->Focused() || tbSemitones->Focused() || cbInstruments->Focused() || cbMetronome->Focused())
    pnlBtn->SetFocus();  // refused while the panel is being hidden: nothing to do
}

void TfrKxvSettings::ACTIVITY() { LastActivity = now(); }

// Adding to the stored time rather than subtracting from the current one avoids an unsigned
// wrap-around.
bool TfrKxvSettings::INACTIVE() const { return now() > LastActivity + 30000; }

void TfrKxvSettings::TIMENOW() {
  LastChange = now();
  LastActivity = LastChange;
}

void TfrKxvSettings::SILENCE() {
  if (THESYNTH) THESYNTH->SILENCE(11);
}

// Lays out the panel from top to bottom. Each group takes its top from the bottom of the one
// before, and its height from its own contents, so the order of the steps matters. A call with a
// sender is skipped while the frame is hidden. The frame sets its own height only with alNone or
// alTop; other alignments leave it to the parent.
void TfrKxvSettings::FITTOSIZE(TObject* sender) {
  if (sender && !Visible()) return;
  const int32_t border = pnlBG->BorderWidth();
  const int32_t w = std::max(0, pnlBG->Width() - 2 * border);
  const int32_t x0 = border;
  // 1. sound
  gbSound->SetBounds(x0, border, w, gbSound->Height());
  TRect cr = gbSound->ClientRect();
  const int32_t testW = roundEven(1.9 * textWidth(btnTestInstr->Caption()));
  const int32_t testLeft = cr.Right - 8 - testW;
  const int32_t labelW =
      std::max(lbInstrument->TextWidth(lbInstrument->Caption()), lbMetronome->TextWidth(lbMetronome->Caption()));
  const int32_t listLeft = cr.Left + 8 + labelW + 12;
  // The list takes what the label and test button leave, but at least 10 pixels, so a narrow panel
  // never gives it a negative width.
  const int32_t listW = std::max(10, testLeft - 12 - listLeft);
  const int32_t listH = std::max({20, cbInstruments->TextHeight("A") + 8, textHeight("A") + 8});
  cbInstruments->SetBounds(listLeft, cr.Top + 8, listW, listH);
  cbMetronome->SetBounds(listLeft, cbInstruments->Top() + listH + 8, listW, listH);
  const int32_t lh = lbInstrument->TextHeight("A") + 4;
  lbInstrument->SetBounds(cr.Left + 8, cbInstruments->Top() + (listH - lh) / 2, labelW + 2, lh);
  lbMetronome->SetBounds(cr.Left + 8, cbMetronome->Top() + (listH - lh) / 2, labelW + 2, lh);
  btnTestInstr->SetBounds(testLeft, cbInstruments->Top(), testW, listH);
  btnTestMM->SetBounds(testLeft, cbMetronome->Top(), testW, listH);
  // Set as client height, so the group adds its own frame and caption. With cr.Top 0 and lists 24
  // high, they sit at 8 and 40 and the client height is 72.
  gbSound->SetClientHeight(cbMetronome->Top() + listH + 8 - cr.Top);
  // 2. tuning: string buttons, the two bars side by side
  gbTuning->SetBounds(x0, gbSound->Top() + gbSound->Height(), w, gbTuning->Height());
  cr = gbTuning->ClientRect();
  const int32_t cw = cr.Right - cr.Left;
  pnlTuning->SetBounds(cr.Left, cr.Top, cw, roundEven(1.5 * textHeight("A")));
  const int32_t t = std::min(pnlTuning->Width(), gbSound->Width());
  for (int32_t i = 0; i < 6; ++i)
    TuningButtons[size_t(i)]->SetBounds(t * i / 6, 0, t * (i + 1) / 6 - t * i / 6, pnlTuning->Height());
  const int32_t barH = std::max(30, tbSemitones->Height());
  const int32_t captionH = std::max(lbSemitones->TextHeight("A"), lbCents->TextHeight("A")) + 4;
  const int32_t half = cw / 2;
  const int32_t barsTop = pnlTuning->Top() + pnlTuning->Height();
  pnlTuningLeft->SetBounds(cr.Left, barsTop, half, barH + captionH);
  // The right half takes the odd pixel: a width of 301 splits into 150 and 151.
  Panel2->SetBounds(cr.Left + half, barsTop, cw - half, barH + captionH);
  tbSemitones->SetBounds(0, 0, half, barH);
  lbSemitones->SetBounds(0, barH, half, captionH);
  tbCents->SetBounds(0, 0, cw - half, barH);
  lbCents->SetBounds(0, barH, cw - half, captionH);
  // 3. the standard-tuning button
  const std::string caption = btnStandardTuning->Caption();
  // A fifth wider than its caption, or the preferred width if that is more, yet never wider than
  // the group; the caption's length varies with the language.
  const int32_t bw =
      std::min(std::max(roundEven(1.2 * btnStandardTuning->TextWidth(caption)), btnStandardTuning->PreferredWidth()), cw);
  const int32_t bh = std::max(roundEven(1.25 * btnStandardTuning->TextHeight(caption)),
                              btnStandardTuning->TextHeight(caption) + 8);
  btnStandardTuning->SetBounds((cw - bw) / 2, 4, bw, bh);
  pnlBtn->SetBounds(cr.Left, barsTop + barH + captionH, cw, 4 + bh + 8);
  gbTuning->SetClientHeight(pnlTuning->Height() + barH + captionH + pnlBtn->Height());
  // 4. view and dots
  const int32_t th = rgView->TextHeight("A");
  rgView->SetBounds(x0, gbTuning->Top() + gbTuning->Height(), w, 0);
  // Room for two rows, since four choices stand in two columns; the dots have four columns and so
  // one row, half as high. A text height of 15 gives 48 and 24.
  rgView->SetClientHeight(roundEven(3.2 * th));
  rgView->SetBounds(rgView->Left(), rgView->Top(), w, rgView->Height());
  rgDots->SetBounds(x0, rgView->Top() + rgView->Height(), w, 0);
  rgDots->SetClientHeight(roundEven(3.2 * th) / 2);
  rgDots->SetBounds(rgDots->Left(), rgDots->Top(), w, rgDots->Height());
  // 5. the frame's own height
  if (Align() == alNone || Align() == alTop) SetHeight(rgDots->Top() + rgDots->Height() + 10);
}
