/*
 * Builds the ear-training page and keeps its parts in step: a top bar of module buttons and volume
 * knobs, a side bar, and a client area that shows either the course's HTML view or one trainer's
 * frame. The administrator's active module is the key to everything else; ACTIVEFRAME and ACTIVEET
 * look it up afresh at each call, so clicks, keys, ticks and pad events reach whichever trainer is
 * current. Trainer and administrator notifications come back through UPDATEUI, which refreshes the
 * buttons and the answer pad. ONCREATE must build the keyboard, note input and administrator
 * before the trainer frames, which receive them. FStarted records that the page was started, while
 * the trainer itself says whether it still runs.
 */
#include "eartraining/cvn_zqkt.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "audio/appbassaudioclip.h"
#include "audio/appbassmidi.h"
#include "audio/cvn_input.h"
#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "eartraining/cvn_te_frame.h"
#include "eartraining/et_clip_player.h"
#include "eartraining/et_iet.h"
#include "eartraining/et_noc.h"
#include "eartraining/zqkt_admin.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "instruments/cvn_keyboard2.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_stdctrls.h"
#include "platform/gui/gui_winctrls.h"
#include "shell/cvn_main.h"
#include "shell/cvn_raised.h"
#include "ui/appbuttons.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"
#include "ui/cvn_image_lists.h"
#include "ui/cvn_utils.h"
#include "ui/cvn_volumeknob.h"

namespace {

constexpr int32_t kTopBarHeight = 72;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;
// The top bar is the same blue in both themes, and so are its icons: the
// light grey of every icon reads on the bar, on a button under the mouse
// and on a pressed one (at least 3 : 1).
constexpr TColor kTrainerGlyph = 0xEFEFEF;
// Start while the trainer cannot start is off, but the user looks for it:
// its caption and icon fade by this much towards the bar, which leaves
// them at about 3.9 and 3.4 : 1 (the bar's white caption reads at 6.3 : 1).
constexpr int32_t kOffFade = 30;
// How much lighter than the bar a pressed button is.
constexpr int32_t kDownLighten = 15;
// Serves three times: the controller's initial size, the size stored on first use, and the
// preferred size that PLACEDC hands to PADPLACE.
constexpr int32_t kPadWidth = 430;
constexpr int32_t kPadHeight = 460;
constexpr TAnswerSource kPadAnswer = static_cast<TAnswerSource>(9);  // "d"

// The main buttons' captions by tag; empty for the separators.
constexpr const char* kMainCaptions[10] = {"Course", "",    "Intervals", "Lines", "Scales",
                                           "Chords", "NOC", "",          "Start", "Stop"};

// Under the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4;
// the knob width 56 * 0.9 = 50.4 gives 50.
int32_t roundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

TMonitor primaryMonitor() {
  TMonitor m;
  // Without a primary monitor the layout still gets a plausible screen, so the side bar and
  // keyboard sizes derived from it do not collapse to nothing.
  if (!PRIMARYMONITOR(m)) m.BoundsRect = {0, 0, 1024, 768};
  return m;
}

TPanel* newPanel(TComponent* owner, TControl* parent, TAlign align) {
  auto* p = new TPanel(owner);
  p->SetParent(parent);
  p->SetAlign(align);
  p->SetBevelOuter(TPanelBevel::bvNone);
  return p;
}

}  // namespace

TCvnZQKT::TCvnZQKT(TComponent* owner) : TCvnModule(owner) { SetBounds(0, 0, 1000, 700); }

TCvnZQKT::~TCvnZQKT() {
  // Cleared only while the global still points here, so that a page registered later is not wiped
  // out by the end of an older one.
  if (CVNZQKT == this) CVNZQKT = nullptr;
}

// ------------------------------------------------------------ lookups

TZqktModule TCvnZQKT::GETACTIVEMODULE() {
  return ZQKTADMIN ? ZQKTADMIN->GETACTIVEMODULE() : ZQKT_None;
}

TfrTrainingEnvelope* TCvnZQKT::ACTIVEFRAME() {
  const TZqktModule m = GETACTIVEMODULE();
  // CREATETRAINERSFRAMES fills the slots of the line and note-on-chord modules alone, so null is a
  // normal result, for the course for example, and callers have to test for it.
  return m >= 0 && m < ZQKT_MODULECOUNT ? Frames[m] : nullptr;
}

TEnvelopeTrainer* TCvnZQKT::ACTIVEET() {
  TfrTrainingEnvelope* frame = ACTIVEFRAME();
  // A borrowed pointer: the frame keeps the owning one, so the result must not be stored beyond
  // the frame's life.
  return frame ? frame->Trainer.get() : nullptr;
}

TGraphicButton* TCvnZQKT::MAINBUTTON(int32_t tag) const {
  // The cast gives null for the two separators, which share the array as paint boxes, and the slot
  // of a hidden module is null as well.
  return tag >= 0 && tag < 10 ? dynamic_cast<TGraphicButton*>(MainButtons[tag]) : nullptr;
}

bool TCvnZQKT::ISPLAYING() {
  TfrTrainingEnvelope* frame = ACTIVEFRAME();
  return frame && frame->ACTIVE();
}

bool TCvnZQKT::ISCOURSEOPEN() { return GETACTIVEMODULE() == ZQKT_Course; }

TRect TCvnZQKT::CONTROLLERRECT() {
  // In pnlClient's own coordinates, 10 pixels in from each side; the last two values are edges,
  // not sizes. A client area of 800 by 600 gives 10, 10, 790, 590.
  return {10, 10, pnlClient->Width() - 10, pnlClient->Height() - 10};
}

// ------------------------------------------------------------ creation

void TCvnZQKT::CREATEFORM() {
  pnlButtons = newPanel(this, this, alTop);
  pnlButtons->SetName("pnlButtons");
  pnlButtons->SetHeight(kTopBarHeight);
  pnlButtons->SetColor(FSideBarColor);
  // Resizes can arrive before CREATEKNOBS has run; PLACEKNOBS returns while there are no knobs.
  pnlButtons->OnResize = [this](TObject*) { PLACEKNOBS(); };
  pbLogo = new TPaintBox(this);
  pbLogo->SetName("pbLogo");
  pbLogo->SetParent(pnlButtons);
  pbLogo->TControl::SetAlign(alLeft);
  pbLogo->OnPaint = [this](TObject* sender) { PAINTLOGO(sender); };

  pnlSideBar = newPanel(this, this, alLeft);
  pnlSideBar->SetName("pnlSideBar");
  pnlSideBar->SetDoubleBuffered(true);
  lbModule = new TLabel(this);
  lbModule->SetName("lbModule");
  lbModule->SetParent(pnlSideBar);
  lbModule->SetAlign(alTop);
  lbModule->SetAlignment(taCenter);
  lbModule->SetTextFont(20, true);
  lbModule->Font().SetColor(kWhite);
  lbModule->SetHeight(30);
  lbModule->SetWordWrap(true);
  lbModule->SetBorderSpacing({5, 6, 5, 10, 0});
  pnlModes = newPanel(this, pnlSideBar, alTop);
  pnlModes->SetName("pnlModes");
  pnlModes->SetBorderSpacing({3, 0, 3, 0, 5});
  pnlModes->SetVisible(false);
  DumpMe = new TMemo(this);
  DumpMe->SetName("DumpMe");
  DumpMe->SetParent(pnlSideBar);
  DumpMe->SetVisible(false);

  pnlClient = newPanel(this, this, alClient);
  pnlClient->SetName("pnlClient");
  pnlClient->SetColor(kWhite);
  pnlClient->SetBorderWidth(5);
  img_trainers2 = GETIMAGELIST("img_trainers2");
}

void TCvnZQKT::ONCREATE() {
  // Held until ONCREATE returns, so knob changes reported during the build are ignored by
  // VOLCHANGE. The closing VOLCHANGE(nullptr) still works because a null knob skips that test.
  TRaised loading(FLoading);
  CREATEFORM();
  // 1.
  FThemeColor = FSideBarColor;
  pnlSideBar->SetColor(FSideBarColor);
  IGNORECOLORSCHEME(pnlButtons, 2);
  IGNORECOLORSCHEME(pnlSideBar, 2);
  // 2.
  CREATEMAINBUTTONS();
  CREATECLIPPLAYER();
  CREATEDC();
  CVNZQKT = this;
  // 3.
  NoteInput = dynamic_cast<TfrNoteInput*>(CREATENI(pnlSideBar, alTop));
  // The note input and the keyboard are shared by all trainer frames, so both have to exist before
  // CREATETRAINERSFRAMES passes them on. Either may be null when the cast fails.
  if (NoteInput) {
    NoteInput->SetHeight(70);
    NoteInput->SETUSEPR(false);
    NoteInput->FUseMidi = true;
  }
  Keyboard = dynamic_cast<TVKeyboard2*>(CREATEVK(this, 24, 95));
  if (Keyboard) {
    static_cast<TControl*>(Keyboard)->SetAlign(alTop);
    // A fifth of the monitor's height, not of the page's: 1080 gives 216, and the fallback of 768
    // gives 153.6, rounded to 154. ONRESIZED counts this height into the least page size.
    Keyboard->SetHeight(roundEven(0.2 * R_HEIGHT(primaryMonitor().BoundsRect)));
    Keyboard->SetVisible(true);
    Keyboard->Hover = true;
  }
  // 4.
  INITZQKTADMIN(this);
  // The administrator has to be set up by now: the frames copy its data and course id, and the
  // knobs take their first positions from it.
  if (ZQKTADMIN) {
    // The callback keeps the handle instead of the page pointer and looks the page up at each
    // call, so a notification that finds no page returns 0 and touches nothing.
    const uint64_t self = Handle();
    ZQKTADMIN->OnUpdateUI = [self](TObject* sender, int32_t code, int64_t value) -> int64_t {
      auto* page = dynamic_cast<TCvnZQKT*>(TObject::FromHandle(self));
      return page ? page->UPDATEUI(sender, code, value) : 0;
    };
  }
  // 5.
  CREATEMODEBUTTONS();
  ALIGNMAINBUTTONS();
  DG_CREATECOURSE(pnlSideBar, false);
  // 6.
  CREATETRAINERSFRAMES();
  // 7.
  CREATEKNOBS();
  CREATEMYHV();
  if (FHV) {
    FHV->SetParent(pnlClient);
    FHV->SetAlign(alClient);
    FHV->OnPanelCreate = [](TObject*, const std::string& name, const std::string&,
                            const std::string&, THtmlPanel* panel) {
      // rfind with position 0 is a prefix test: a panel named "demo1" gets its name, one named
      // "mydemo" does not.
      if (panel && name.rfind("demo", 0) == 0) panel->SetName(name);
    };
    FHV->OnPanelDestroy = [](TObject*, THtmlPanel*) {};
  }
  // 8.
  VOLCHANGE(nullptr);
  TCvnModule::ONCREATE();
  ONRESIZED();
}

void TCvnZQKT::CREATEMAINBUTTONS() {
  for (int32_t tag = 0; tag < 10; ++tag) {
    // A hidden module leaves its slot null; the loops over MainButtons skip such slots, and the
    // later buttons move up to close the gap.
    if (HIDDENMODULE(tag)) continue;
    if (tag == 1 || tag == 7) {
      auto* sep = new TPaintBox(this);
      sep->SetParent(pnlButtons);
      sep->Tag = tag;
      sep->SetWidth(9);
      sep->OnPaint = [this](TObject* sender) { PAINTSEP(sender); };
      MainButtons[tag] = sep;
      continue;
    }
    const bool startStop = tag == 8 || tag == 9;
    TGraphicButton* b = CREATEGRAPHICBUTTON(
        this, pnlButtons, _S(kMainCaptions[tag]), [this](TObject* sender) { BTNCLICK(sender); },
        startStop ? 0 : 1);
    // The tag is more than an index: BTNCLICK casts it to TZqktModule and SETACTIVEMODULE finds
    // the button to press by module number, so tags and module values must stay equal.
    b->Tag = tag;
    b->SetWidth(90);
    b->SETMARGIN(-4);
    b->SETGLYPHPOSITIONX(0);
    b->SETGLYPHPOSITIONY(2040);
    b->SETTEXTPOSITIONX(0);
    b->SETTEXTPOSITIONY(-2);
    b->SETBOLD(gbsDown, true);
    // White captions on the blue bar; the pressed button a lighter blue
    // that still carries white text and the icons at AA contrast.
    b->AUTOCOLOR(pnlButtons->Color(), LIGHTEN(FSideBarColor, kDownLighten), kWhite, kWhite);
    if (tag == 0) {
      b->SETIMAGELIST(GETIMAGELIST("png_128"));
      b->SETGLYPHINDEX(gbsNormal, 0);
      b->SETGLYPHPADDINGPCT(8);
    } else if (startStop) {
      b->SETIMAGELIST(GETIMAGELIST("png_128"));
      b->SETGLYPHINDEX(gbsNormal, tag == 8 ? 19 : 26);
      b->SETGLYPHPADDINGPCT(16);
      b->GlyphColor = kTrainerGlyph;
      b->DisabledFade = kOffFade;
    } else {
      b->SETIMAGELIST(img_trainers2);
      // The trainers' image list starts at the first button after the separator: tags 2 to 6 take
      // images 0 to 4.
      b->SETGLYPHINDEX(gbsNormal, tag - 2);
      b->GlyphColor = kTrainerGlyph;
    }
    MainButtons[tag] = b;
  }
}

void TCvnZQKT::ALIGNMAINBUTTONS() {
  if (!pnlButtons) return;
  // Positions run on from the logo's right edge, so the logo must have its final width first. With
  // the logo ending at 384, Course stands at 388, the separator at 478, Intervals at 487 and Lines
  // at 581, if none is hidden.
  int32_t x = pbLogo->Left() + pbLogo->Width() + 4;
  const int32_t h = pnlButtons->Height() - 4;
  for (int32_t tag = 0; tag < 10; ++tag) {
    TControl* c = MainButtons[tag];
    if (!c) continue;
    c->SetAlign(alNone);
    c->SetBounds(x, 2, c->Width(), h);
    // Start does not advance x, so Stop lands on the same spot. ENABLEBUTTONS shows one of the two
    // at a time.
    if (tag != 8) x += c->Width();
    // A gap of 4 pixels parts the module buttons from each other; tag 6 gets none because the
    // separator follows it.
    if (tag >= 2 && tag <= 5) x += 4;
  }
}

void TCvnZQKT::PAINTSEP(TObject* sender) {
  PAINTBUTTONSEPARATOR(sender, pnlButtons->Color(), 7);
}

void TCvnZQKT::PAINTLOGO(TObject* sender) {
  auto* box = dynamic_cast<TPaintBox*>(sender);
  if (!box) return;
  TCanvas& c = box->Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = FSideBarColor;
  c.FillRect({0, 0, box->Width(), box->Height()});
  const std::string title = _S_MODULETITLE(cvnZQKT);
  c.Font.Size = 14;
  c.Font.Style = fsBold;
  c.Font.Color = kWhite;
  // A clear brush lets the title be drawn without its own background box over the bar's colour.
  c.Brush.Style = bsClear;
  const int32_t tw = c.TextWidth(title), th = c.TextHeight(title);
  c.TextOut((box->Width() - tw) / 2, (box->Height() - th) / 2, title);
}

void TCvnZQKT::CREATEMODEBUTTONS() {
  TImageList* list = GETIMAGELIST("png_128");
  for (int32_t mode = 1; mode <= 6; ++mode) {
    TGraphicButton* b = CREATEGRAPHICBUTTON(
        this, pnlModes, TRAINERMODENAME(static_cast<TTrainerMode>(mode)),
        [this](TObject* sender) { MODEBUTTONCLICK(sender); }, 1);
    b->Tag = mode;
    b->SetAlign(alTop);
    b->SetVisible(false);
    b->SETIMAGELIST(list);
    const int32_t glyph = mode == 1 ? 11 : mode == 2 ? 4 : mode == 3 ? 8 : -1;
    b->SETGLYPHINDEX(gbsNormal, glyph);
    b->SETMARGIN(30);
    b->SETAUTOFIT(gbaGlyphLeft);
    b->AUTOCOLOR(LIGHTEN(FSideBarColor, 70), LIGHTEN(FSideBarColor, 40), kBlack, kBlack);
    b->SETALLOWDOWNCLICK(mode != tmNeuralNetwork);
    ModeButtons[mode] = b;
  }
}

void TCvnZQKT::FITMODEBUTTONS() {
  if (!pnlModes) return;
  // Stacks the visible buttons from the top, one pixel apart, and fits the panel around them. Two
  // buttons 30 high stand at 1 and 32, which leaves y at 63 and the panel 64 high. Hidden buttons
  // take no room, so this has to run again whenever visibility changes.
  int32_t y = 1;
  for (int32_t mode = 0; mode <= 6; ++mode) {
    TGraphicButton* b = ModeButtons[mode];
    if (!b || !b->Visible()) continue;
    b->AUTOHEIGHT(2);
    b->SetTop(y);
    y += b->Height() + 1;
  }
  pnlModes->SetHeight(y + 1);
}

void TCvnZQKT::LOADMODEBUTTONS() {
  TEnvelopeTrainer* et = ACTIVEET();
  if (!et) return;
  // The first mode shows without asking the trainer; the others depend on ISSUPPORTED.
  ModeButtons[1]->SetVisible(true);
  for (int32_t mode = 2; mode <= 6; ++mode)
    ModeButtons[mode]->SetVisible(et->ISSUPPORTED(static_cast<TTrainerMode>(mode)));
  FITMODEBUTTONS();
  // Under the note-input panel.
  pnlModes->BringToFront();
  pnlModes->SetVisible(true);
  pnlSideBar->Realign();
  TTrainerMode mode = et->GETMODE();
  // The range is tested before the array is indexed. A trainer may hold a mode whose button is
  // hidden here; it is then set to automatic, so that the button pressed below is one the user can
  // see.
  if (mode < 1 || mode > 6 || !ModeButtons[mode]->Visible()) {
    et->SETMODE(tmAutomatic);
    mode = tmAutomatic;
  }
  ModeButtons[mode]->SETDOWN(true);
}

void TCvnZQKT::MODEBUTTONCLICK(TObject* button) {
  auto* b = dynamic_cast<TGraphicButton*>(button);
  TEnvelopeTrainer* et = ACTIVEET();
  if (!b || !et) return;
  // STOP can wait while messages run, and the page may be released in that time. The guard keeps
  // the object valid until this method returns, and RELEASED tells whether to leave at once.
  TOwnCall call(this);
  STOP();
  if (RELEASED()) return;
  et->SETMODE(static_cast<TTrainerMode>(b->Tag));
  // Ctrl with a click on any mode button also toggles the neural network button. This lasts until
  // LOADMODEBUTTONS sets the visibility from the trainer again.
  if (platform::KeyboardModifiers().Ctrl) {
    TGraphicButton* nn = ModeButtons[tmNeuralNetwork];
    nn->SetVisible(!nn->Visible());
    FITMODEBUTTONS();
  }
}

void TCvnZQKT::BTNCLICK(TObject* button) {
  auto* c = dynamic_cast<TControl*>(button);
  if (!c) return;
  const int32_t tag = c->Tag;
  if (tag == 8) {
    // Start and Stop are posted, not called, so they run from ONMESSAGE after the button has
    // finished handling its click.
    POSTMESSAGE(1110);
    return;
  }
  if (tag == 9) {
    POSTMESSAGE(1111);
    return;
  }
  TOwnCall call(this);
  const TZqktModule before = GETACTIVEMODULE();
  bool failed = false;
  try {
    SETACTIVEMODULE(tag == 0 ? ZQKT_Course : static_cast<TZqktModule>(tag));
  } catch (const std::exception& e) {
    _EXCEPT(std::string("TCvnZQKT.BtnClick: ") + e.what());
    failed = true;
  } catch (...) {
    _EXCEPT("TCvnZQKT.BtnClick");
    failed = true;
  }
  // The page as it was: the stored mode shown again.
  if (!failed || RELEASED()) return;
  try {
    // SETACTIVEMODULE hides the other frames before the administrator switches, so a failure in
    // between can leave the area empty. Calling it again with the unchanged module skips the stop
    // and only shows things again. Once the administrator has switched, the old module is not
    // brought back.
    if (GETACTIVEMODULE() == before) SETACTIVEMODULE(before);
  } catch (...) {
    _EXCEPT("TCvnZQKT.BtnClick");
  }
}

void TCvnZQKT::CREATEKNOBS() {
  struct Row {
    // Points at the page's own member, so the loop can store each knob it makes.
    TVolumeKnob** Knob;
    const char* Label;
    const char* Hint;
    int32_t Position;
  };
  // The balance is stored around zero but the knob counts to 100, hence the offset of 50: a
  // balance of 15 shows as 65, and VOLCHANGE takes the 50 off again.
  const Row rows[] = {
      {&KnobA, "A", "Answer sound volume", ZQKTADMIN ? ZQKTADMIN->GETVOLA() : 65},
      {&KnobQ, "Q", "Question volume", ZQKTADMIN ? ZQKTADMIN->GETVOLQ() : 65},
      {&KnobNC, "N/C", "Note/Chord volume balance", (ZQKTADMIN ? ZQKTADMIN->GETBALNOC() : 15) + 50},
  };
  for (const Row& r : rows) {
    auto* k = new TVolumeKnob(this);
    k->SetParent(pnlButtons);
    k->SetAnchors(akTop | akRight);
    k->SetCaption(r.Label);
    k->SetMax1(100);
    k->SetColor(clNone);
    k->SetColor1(14737632);
    k->SetColorBorder(4210752);
    k->SetMarginPercent(4);
    k->SetLabelHeightPercent(25);
    // The letter stands on the blue bar: white reads there, black does not.
    k->SetLabelColor(kWhite);
    k->SetShowHint(true);
    k->SetHint(_S(r.Hint));
    k->SetPosition1(r.Position);
    // Attached after the position is set, so the initial value is not reported back as a change by
    // the user.
    k->OnChange = [this](TObject* sender) { VOLCHANGE(sender); };
    *r.Knob = k;
  }
  KnobNC->SetColor1(10543328);
  KnobNC->SetVisible(GETACTIVEMODULE() == ZQKT_NOC);
  PLACEKNOBS();
}

void TCvnZQKT::PLACEKNOBS() {
  if (!KnobA) return;
  const int32_t h = 56, w = roundEven(56 * 0.9);
  // The knobs are laid out from the right, in the order A, Q, N/C. On a bar 1000 wide, with knobs
  // 50 wide and gaps of 8, they start at 942, 884 and 826.
  int32_t right = pnlButtons->Width() - 8;
  for (TVolumeKnob* k : {KnobA, KnobQ, KnobNC}) {
    k->SetBounds(right - w, 4, w, h);
    right -= w + 8;
  }
}

void TCvnZQKT::VOLCHANGE(TObject* knob) {
  // A null knob means "apply what is set": it brings the active trainer's synth volume and the
  // clip player up to date and stores nothing. A real knob stores its own value first and then
  // applies it.
  if (knob && ISLOADING()) return;
  if (!ZQKTADMIN) return;
  if (knob && knob == KnobNC) ZQKTADMIN->SETBALNOC(KnobNC->GETPOSITION1() - 50);
  if (knob && knob == KnobQ) ZQKTADMIN->SETVOLQ(KnobQ->GETPOSITION1());
  if (!knob || knob == KnobQ)
    if (TEnvelopeTrainer* et = ACTIVEET()) et->UPDATESYNTHVOLUME();
  if (knob && knob == KnobA) ZQKTADMIN->SETVOLA(KnobA->GETPOSITION1());
  if ((!knob || knob == KnobA) && CLIPPLAYER && KnobA) CLIPPLAYER->SETVOL100(KnobA->GETPOSITION1());
}

void TCvnZQKT::CREATETRAINERSFRAMES() {
  struct Row {
    TZqktModule Mode;
    const char* Id;
    const char* Info;
  };
  // A new trainer needs a row here and its own case in the choice below, where any mode but
  // ZQKT_Line becomes a TEtNoteOnChord.
  const Row rows[] = {{ZQKT_Line, "zqkt_lines", "info_line_trainer"},
                      {ZQKT_NOC, "zqkt_nocs", "info_noc_trainer"}};
  for (const Row& r : rows) {
    TfrTrainingEnvelope::TrainerPtr trainer;
    if (r.Mode == ZQKT_Line)
      trainer = TEnvelopeTrainer::CREATE<TETInteractiveEarTrainer>(r.Id, nullptr);
    else
      trainer = TEnvelopeTrainer::CREATE<TEtNoteOnChord>(r.Id, nullptr);
    trainer->GuidePage = r.Info;
    trainer->Admin = ZQKTADMIN;
    if (ZQKTADMIN) {
      trainer->AdminData = ZQKTADMIN->GETDATA();
      trainer->AdminCourseId = ZQKTADMIN->COURSEID();
    }
    // Taken before the move: afterwards the local pointer is empty and the frame owns the trainer,
    // but the callbacks below are still to be set on it.
    TEnvelopeTrainer* et = trainer.get();
    auto* frame =
        new TfrTrainingEnvelope(this, pnlClient, std::move(trainer), THESYNTH, Keyboard, NoteInput);
    frame->SetAlign(alClient);
    frame->SetVisible(false);
    frame->OnUpdateUI = [this](TObject* sender, int32_t code, int64_t value) -> int64_t {
      return UPDATEUI(sender, code, value);
    };
    if (frame->InfoPanel) frame->InfoPanel->SelectedColor = FSideBarColor;
    et->OnEvent = [this](TEnvelopeTrainer* t, TTrainerEvent event, TObject* object) {
      ONTRAINEREVENT(t, event, object);
    };
    et->OnDump = [this](const std::string& text) { ONDUMP(text); };
    Frames[r.Mode] = frame;
  }
}

void TCvnZQKT::CREATEDC() {
  DC = new TDrillController(this);
  DC->ButtonSize = 38;
  DC->StreakHeight = 27;
  DC->BackgroundColor = 11529966;
  DC->SETSTREAKDEC(true);
  DC->SETWIDTH(kPadWidth);
  DC->SETHEIGHT(kPadHeight);
  DC->OnClick = [this](TObject* pad, TControllerEvent event, TControllerObject obj) {
    MYDCCLICK(pad, event, obj);
  };
  DC->OnProps = [this](TObject* pad, TControllerProps& props) { MYDCPROPS(pad, props); };
}

// ------------------------------------------------------------ the answer pad

void TCvnZQKT::SHOWDC() {
  if (!ZQKTADMIN || !DC) return;
  TXMLNode* node = ZQKTADMIN->GETDATA()->FOCN("drill_controller");
  // An empty node means the pad has no stored place yet. It gets one centred on the first third of
  // the area, but at least 15 from the left: a width of 1200 gives 400 - 215 = 185, a width of 600
  // gives -15 and so 15. The values are saved at once.
  if (node->Count() == 0) {
    node->FOCN("left")->SETIVALUE(std::max(15, pnlClient->Width() / 3 - kPadWidth / 2));
    node->FOCN("top")->SETIVALUE(30);
    node->FOCN("width")->SETIVALUE(kPadWidth);
    node->FOCN("height")->SETIVALUE(kPadHeight);
    node->PARENTSAVEFILE();
  }
  // SHOW has to come before PLACEDC, which does nothing while the pad is invisible or has no node.
  DC->SHOW(pnlClient, node, CONTROLLERRECT());
  PLACEDC();
}

void TCvnZQKT::PLACEDC() {
  if (!DC || !DC->VISIBLE() || !DC->Node) return;
  const TRect bounds = CONTROLLERRECT();
  // Where the user dragged it, while the training area keeps its size.
  if (DC->MOVEDIN(bounds)) return;
  // Where it covers the least of what the trainer shows: never the graph's
  // blocks where there is room elsewhere, least of all the current one.
  std::vector<TPadAvoid> avoid;
  TfrTrainingEnvelope* frame = ACTIVEFRAME();
  if (frame && frame->InfoPanel && frame->InfoPanel->Visible()) {
    TEdgeInfoPanel* panel = frame->InfoPanel;
    // The panel reports its blocks in its own coordinates, but the pad is placed in pnlClient's.
    // The difference of the two screen origins converts them: with origins at 300, 200 and 200,
    // 150, a block at 20, 10 becomes 120, 60.
    const TPoint origin = panel->ClientToScreen({0, 0}), host = pnlClient->ClientToScreen({0, 0});
    const int32_t dx = origin.X - host.X, dy = origin.Y - host.Y;
    for (const TShownPart& part : panel->SHOWNPARTS())
      avoid.push_back({TRect{part.R.Left + dx, part.R.Top + dy, part.R.Right + dx, part.R.Bottom + dy},
                       part.Weight});
  }
  // The least size is measured from the translated captions. The middle list holds both Next and
  // Reveal because that button changes between them and must have room for either.
  const TPoint least =
      DC->LEASTSIZE({_S("Repeat")}, {_S("Next"), _S("Reveal")}, {_S("Error")}, {_S("Good")});
  DC->PLACE(PADPLACE(bounds, {kPadWidth, kPadHeight}, least, avoid));
}

void TCvnZQKT::MYDCPROPS(TObject*, TControllerProps& props) {
  TEnvelopeTrainer* et = ACTIVEET();
  if (!et) {
    props.Visible = false;
    return;
  }
  // Relies on the four direction buttons being consecutive enum values from btnUp to btnRight.
  // Other parts of the pad keep the properties they came with.
  if (props.Obj < btnUp || props.Obj > btnRight) return;
  props.Visible = true;
  props.SpaceMark = false;
  switch (props.Obj) {
    case btnUp:
      props.Caption = _S("Repeat");
      props.Enabled = et->CANREPLAYQUESTION();
      props.SpaceMark = et->ISSPACEREPLAYQ();
      break;
    case btnDown:
      // The same test decides the action in MYDCCLICK; the two must change together, or the button
      // would do something other than its caption says.
      if (et->CANNEXTNOW()) {
        props.Caption = _S("Next");
        props.Enabled = true;
        props.SpaceMark = et->ISSPACENEXT();
      } else {
        props.Caption = _S("Reveal");
        props.Enabled = et->CANREVEALANSWER();
        props.SpaceMark = et->ISSPACEREVEAL();
      }
      break;
    case btnLeft:
      props.Caption = _S("Error");
      props.Enabled = et->CANANSWER(true);
      break;
    default:
      props.Caption = _S("Good");
      props.Enabled = et->CANANSWER(true);
      break;
  }
}

void TCvnZQKT::MYDCCLICK(TObject*, TControllerEvent, TControllerObject obj) {
  TfrTrainingEnvelope* frame = ACTIVEFRAME();
  TEnvelopeTrainer* et = frame ? frame->Trainer.get() : nullptr;
  if (!et) return;
  switch (obj) {
    case btnUp:
      et->REPLAYQUESTION();
      break;
    case btnDown:
      if (et->CANNEXTNOW())
        et->NEXTQUESTION();
      else if (et->CANREVEALANSWER())
        et->REVEALANSWER();
      break;
    case btnLeft:
      // Error and Good let the user grade the answer: the trainer gets a forced miss or hit in
      // place of a note, along with the pad as its source.
      et->PROCESSANSWER("force_miss", kPadAnswer);
      break;
    case btnRight:
      et->PROCESSANSWER("force_hit", kPadAnswer);
      break;
    default:
      break;
  }
}

void TCvnZQKT::ONTRAINEREVENT(TEnvelopeTrainer*, TTrainerEvent event, TObject* object) {
  if (event != teQuestionResult || !DC) return;
  if (auto* q = dynamic_cast<TQuestion*>(object)) {
    const std::string mark = q->YESORNO();
    // The streak takes one character for each result; an empty mark is entered as a space, so the
    // question still counts in the row.
    DC->ADDSTREAK(mark.empty() ? ' ' : mark[0]);
  }
}

void TCvnZQKT::ONDUMP(const std::string& text) {
  if (!DumpMe) return;
  // The same channel carries commands and content: "dump=1" and "dump=0" show and hide the memo,
  // and other text is dropped unless the memo is showing.
  if (SAMETEXTA(text, "dump=1")) {
    DumpMe->SetAlign(alClient);
    DumpMe->SetVisible(true);
  } else if (SAMETEXTA(text, "dump=0")) {
    DumpMe->SetVisible(false);
  } else if (DumpMe->Visible()) {
    DumpMe->SetText(text);
  }
}

// ------------------------------------------------------------ modes

void TCvnZQKT::SETACTIVEMODULE(TZqktModule module) {
  // 1.
  if (module == ZQKT_None) module = ZQKT_Course;
  // Anything outside the table falls back to the course, so the index into Frames further down
  // stays in range.
  if (module < 0 || module >= ZQKT_MODULECOUNT) module = ZQKT_Course;
  // 2.
  for (int32_t m = 0; m < ZQKT_MODULECOUNT; ++m)
    if (Frames[m] && m != module) Frames[m]->SetVisible(false);
  // 3.
  if (ZQKTADMIN && module != ZQKTADMIN->GETACTIVEMODULE()) {
    // The order matters: STOP works on the active frame, which the administrator names. After the
    // switch it would reach the new module's trainer and leave the old one running.
    STOP();
    // The wait inside STOP runs messages, so both the page and the administrator have to be looked
    // at again before going on.
    if (RELEASED() || !ZQKTADMIN) return;
    ZQKTADMIN->SETACTIVEMODULE(module);
  }
  // 4.
  if (KnobNC) KnobNC->SetVisible(module == ZQKT_NOC);
  if (module == ZQKT_Course) {
    // 5.
    lbModule->SetCaption(_S("Course"));
    FITTITLE();
    pnlModes->SetVisible(false);
    if (FHV) FHV->SetVisible(true);
    if (FCourseList) FCourseList->SetVisible(true);
    RELOADHV(0);
    // Needed when the module was not chosen by a click, as when ONLOAD shows the stored one.
    if (TGraphicButton* b = MAINBUTTON(0)) b->SETDOWN(true);
  } else {
    // 6.
    if (FCourseList) FCourseList->SetVisible(false);
    if (TfrTrainingEnvelope* frame = Frames[module]) {
      if (FHV) FHV->SetVisible(false);
      frame->SetParent(pnlClient);
      frame->SetVisible(true);
      frame->SetAlign(alClient);
      if (frame->Trainer) lbModule->SetCaption(frame->Trainer->GETTITLE());
      FITTITLE();
      // Reads the trainer through ACTIVEET, so it gives the right buttons only after the
      // administrator has taken over the new module.
      LOADMODEBUTTONS();
      if (TGraphicButton* b = MAINBUTTON(module)) b->SETDOWN(true);
    }
  }
  // 7. The administrator's reference to the active trainer has no reader.
  // 8.
  ENABLEBUTTONS();
}

void TCvnZQKT::ENABLEBUTTONS() {
  TGraphicButton* start = MAINBUTTON(8);
  TGraphicButton* stop = MAINBUTTON(9);
  if (!start || !stop) return;
  TfrTrainingEnvelope* frame = ACTIVEFRAME();
  // Without a frame, or in a mode that cannot start, Start stays visible but disabled and Stop is
  // hidden, so their shared place in the bar is never empty.
  if (frame && frame->CANSTART()) {
    const bool running = frame->ACTIVE();
    start->SetVisible(!running);
    start->SetEnabled(!running);
    stop->SetVisible(running);
    stop->SetEnabled(running);
  } else {
    start->SetVisible(true);
    start->SetEnabled(false);
    stop->SetVisible(false);
    stop->SetEnabled(false);
  }
}

// ------------------------------------------------------------ start and stop

bool TCvnZQKT::START() {
  // The trainer may have stopped itself (idle): the page is no longer
  // started then.
  if (FStarted && !ISPLAYING()) FStarted = false;
  // 1.
  TfrTrainingEnvelope* frame = ACTIVEFRAME();
  if (FStarted || !frame || !frame->CANSTART()) return false;
  // 2.
  FStarted = true;
  frame->START();
  // 3.
  SHOWDC();
  // Comes after the frame's start because it reads the running state to swap Start for Stop.
  ENABLEBUTTONS();
  // 4.
  if (NoteInput && NoteInput->GETAUTO()) NoteInput->AUTOSTART();
  return false;
}

bool TCvnZQKT::STOP() { return stop(!destroying_); }

void TCvnZQKT::clearMarksAndSamples() {
  if (Keyboard) {
    Keyboard->CLEARMARKS();
    Keyboard->Invalidate();
  }
  PLAYCLIP(0);
}

bool TCvnZQKT::stop(bool wait) {
  // 1.
  const bool wasStarted = FStarted;
  FStarted = false;
  if (DC) DC->HIDE();
  // 2.
  TfrTrainingEnvelope* frame = ACTIVEFRAME();
  const bool result = frame ? frame->STOP() : wasStarted;
  // 3.
  clearMarksAndSamples();
  // Counterpart of the AUTOSTART in START, but called without asking GETAUTO, so automatic input
  // also ends if that setting changed meanwhile.
  if (NoteInput) NoteInput->AUTOSTOP();
  ENABLEBUTTONS();
  // 4. Late callbacks of the stopped question may have placed marks or
  // started samples.
  if (result && wait) {
    // DELAY lets messages run for 100 ms, and one of them may release the page. The guard keeps
    // the object alive so that RELEASED can be asked before the keyboard is touched again.
    TOwnCall call(this);
    DELAY(100);
    if (!RELEASED()) clearMarksAndSamples();
  }
  return result;
}

bool TCvnZQKT::ONSPACE() {
  TEnvelopeTrainer* et = ACTIVEET();
  // Space belongs to the trainer only while it really runs. If it has stopped by itself, FStarted
  // is still set, but the call falls through to START, which clears the stale flag and begins
  // again.
  if (FStarted && et && ISPLAYING()) return et->ONSPACE();
  return START();
}

bool TCvnZQKT::ONENTER() {
  ENABLEBUTTONS();
  return false;
}

bool TCvnZQKT::ONKEY(uint16_t key, bool keyUp) {
  // Key releases are not passed on, so one keystroke gives the pad one action.
  if (!keyUp && DC && DC->VISIBLE()) return DC->PROCESSKEY(key);
  return false;
}

// ------------------------------------------------------------ notifications

int64_t TCvnZQKT::UPDATEUI(TObject* sender, int32_t code, int64_t value) {
  // 1.
  if (sender && sender == ZQKTADMIN && code == 2127) {
    // A volume change by the administrator alters nothing on screen, so it returns before the
    // buttons and the pad are refreshed.
    if (TEnvelopeTrainer* et = ACTIVEET()) et->UPDATESYNTHVOLUME();
    return 0;
  }
  // 2.
  ENABLEBUTTONS();
  if (DC && DC->VISIBLE()) DC->INVALIDATE();
  // 3.
  if (code == 1103) {
    // Raised while the view reloads, so a notification with value 6 that arrives meanwhile does
    // not start a second reload below.
    TRaised loading(FLoading);
    RELOADHV(0);
  }
  // 4.
  if (value == 6 && !ISLOADING()) RELOADHV(0);
  // Mind the two parameters: 1103 and 2127 are looked for in code, but 6, 1101 and 1107 in value.
  if (value == 1101) STOP();
  if (value == 1107) ENABLEBUTTONS();
  return 0;
}

int64_t TCvnZQKT::ONMESSAGE(int32_t code, int64_t value) {
  switch (code) {
    case 1107:
      ENABLEBUTTONS();
      return 0;
    case 1110:
      START();
      return 0;
    case 1111:
      STOP();
      return 0;
    default:
      return TCvnModule::ONMESSAGE(code, value);
  }
}

void TCvnZQKT::TICK() {
  TCvnModule::TICK();
  // Ticks the active frame alone; the hidden ones are left to their own timers.
  if (TfrTrainingEnvelope* frame = ACTIVEFRAME()) frame->TICK();
}

void TCvnZQKT::ONVKEY(TObject* sender, TMouseButton button, int32_t key) {
  TfrTrainingEnvelope* frame = ACTIVEFRAME();
  if (!frame) return;
  if (button == mbExtra1 && !frame->ACTIVE()) return;
  frame->ONVKEY(sender, button, key);
}

void TCvnZQKT::ONPITCHREC(int32_t event, int32_t note, const std::string& text) {
  if (TfrTrainingEnvelope* frame = ACTIVEFRAME()) frame->ONPITCHREC(event, note, text);
}

// ------------------------------------------------------------ lifecycle

void TCvnZQKT::ONLOAD() {
  TCvnModule::ONLOAD();
  TRaised loading(FLoading);
  // Passing the stored module back in makes no switch, so nothing is stopped; it only brings the
  // panels, title and buttons in line with it.
  SETACTIVEMODULE(GETACTIVEMODULE());
  if (FCourseList && ZQKTADMIN) FCourseList->SETII(ZQKTADMIN->GETCOURSEPAGE());
  ONRESIZED();
}

void TCvnZQKT::FITTITLE() {
  // The title in as many lines as it needs in the side bar's width.
  if (!lbModule || !pnlSideBar) return;
  const TControlBorderSpacing& b = lbModule->BorderSpacing();
  // The label's height depends on the width left after its spacing: a side bar of 256 with 5 on
  // either side leaves 246. The floors of 10 and 30 keep a narrow bar or a short title from giving
  // a useless size.
  const int32_t w = std::max(10, pnlSideBar->Width() - b.Left - b.Right - 2 * b.Around);
  lbModule->SetHeight(std::max(30, lbModule->HeightForWidth(w)));
}

void TCvnZQKT::ONRESIZED() {
  TCvnModule::ONRESIZED();
  if (!pnlSideBar) return;
  const TMonitor m = primaryMonitor();
  // A fifth of the monitor's width, at least 200: 1920 gives 384, while 900 would give 180 and so
  // gets 200. The logo takes the same width, and the steps below depend on it: the title wraps to
  // it and the buttons start after it.
  const int32_t side = std::max(200, R_WIDTH(m.BoundsRect) / 5);
  pnlSideBar->SetWidth(side);
  pbLogo->SetWidth(side);
  FITTITLE();
  ALIGNMAINBUTTONS();
  FITMODEBUTTONS();
  if (DC) {
    // The pad's bounds follow the new client area before it is placed again, since PLACEDC
    // compares the two.
    DC->SETCLIENTRECT(CONTROLLERRECT());
    PLACEDC();
  }
  // The least page: the top bar's buttons beside its three knobs; under the
  // bar the keyboard and the trainer's info panel, which lays itself out at
  // least 350 pixels high (and 2 more), within the client area's border.
  int32_t right = pbLogo->Left() + pbLogo->Width();
  for (TControl* c : MainButtons)
    if (c) right = std::max(right, c->Left() + c->Width());
  // Must match PLACEKNOBS: three knobs of 50 with 8 beside each, plus 8 at the edge, make 182. It
  // counts the N/C knob even while that is hidden, so changing module does not change the least
  // width.
  const int32_t knobs = 3 * (roundEven(56 * 0.9) + 8) + 8;
  const int32_t board = Keyboard ? static_cast<TControl*>(Keyboard)->Height() : 0;
  // With the last button ending at 1052 the width is 1052 + 8 + 182 = 1242; with a keyboard 216
  // high the height is 72 + 216 + 352 + 10 = 650.
  SETPAGEMINSIZE(this, right + 8 + knobs,
                 pnlButtons->Height() + board + 352 + 2 * pnlClient->BorderWidth());
}

void TCvnZQKT::ONLANGUAGE() {
  TCvnModule::ONLANGUAGE();
  // MAINBUTTON gives null for separators and hidden modules, so their empty captions are never
  // translated.
  for (int32_t tag = 0; tag < 10; ++tag)
    if (TGraphicButton* b = MAINBUTTON(tag)) b->SetCaption(_S(kMainCaptions[tag]));
  if (KnobA) ONLANGUAGEHINT(KnobA, _S("Answer sound volume"));
  if (KnobQ) ONLANGUAGEHINT(KnobQ, _S("Question volume"));
  if (KnobNC) ONLANGUAGEHINT(KnobNC, _S("Note/Chord volume balance"));
  for (int32_t mode = 1; mode <= 6; ++mode)
    if (ModeButtons[mode])
      ModeButtons[mode]->SetCaption(TRAINERMODENAME(static_cast<TTrainerMode>(mode)));  // translated there
  for (TfrTrainingEnvelope* frame : Frames)
    if (frame && frame->Trainer) frame->Trainer->ONLANGUAGE();
  // The side title of the mode that shows, in the new language.
  if (lbModule) {
    TfrTrainingEnvelope* frame = ACTIVEFRAME();
    if (GETACTIVEMODULE() == ZQKT_Course)
      lbModule->SetCaption(_S("Course"));
    else if (frame && frame->Trainer)
      lbModule->SetCaption(frame->Trainer->GETTITLE());
  }
}

void TCvnZQKT::ONACTIVATE() {
  TCvnModule::ONACTIVATE();
  // Applies the current question and answer volumes again when the page comes back, without
  // storing anything.
  VOLCHANGE(nullptr);
  if (TfrTrainingEnvelope* frame = ACTIVEFRAME()) frame->Invalidate();
}

void TCvnZQKT::ONDESTROY() {
  // Messages must not run on a page that is going: no wait for late
  // callbacks here.
  destroying_ = true;
  // With destroying_ set this becomes stop(false): marks and samples are cleared once and the 100
  // ms wait is left out.
  STOP();
  // Withdraws the least size that ONRESIZED set for this page.
  SETPAGEMINSIZE(this, 0, 0);
  if (CVNZQKT == this) CVNZQKT = nullptr;
  TCvnModule::ONDESTROY();
}

void REGISTERCVNZQKT() { REGISTERMODULECLASS<TCvnZQKT>("ZQKT"); }
