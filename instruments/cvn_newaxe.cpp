/*
 * Runs an editing form for a string instrument on a private copy, instrument_. INIT fills the copy
 * from a given instrument and LOADINSTR spreads it over the controls. The change handlers write
 * edits into the copy, and UPDATEAXE stores the string rows and hands the copy to OnChange.
 * SAVEINSTRUMENT puts the copy into an instrument of the caller's choice. While the frame's Tag is
 * above 0 the handlers do nothing and OnChange stays silent, so code that fills controls raises it
 * first.
 */
#include "instruments/cvn_newaxe.h"

#include <algorithm>

#include "data/appstrings.h"
#include "data/appstrings_common.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "instruments/appmusic.h"
#include "instruments/cvn_axestrings.h"
#include "instruments/cvn_instrument.h"
#include "ui/cvn_spin5.h"

namespace {

constexpr int32_t kFrameWidth = 663;
constexpr int32_t kFrameHeight = 518;
constexpr int32_t kLabelWidth = 85;
constexpr int32_t kLabelHeight = 16;
constexpr int32_t kRowLabelWidth = 20;
constexpr int32_t kSkinItemHeight = 25;
constexpr int32_t kStringsMin = 3, kStringsMax = 9, kStringsInitial = 6;
constexpr int32_t kFretsMin = 12, kFretsMax = 24, kFretsInitial = 12;
constexpr int32_t kNoteMin = 21, kNoteMax = 84;
// One row more than kStringsMax, so the largest string count still has a row for each string.
constexpr int32_t kRowCount = 10;
constexpr int32_t kRowsShown = 6;
// The sound list: the melodic patches 0 to 111.
constexpr int32_t kMelodicPatches = 112;

// The two arrays run in parallel: the staff list's item index picks the code. LOADINSTR spells out
// the same order when it turns a code into an index, so a change here has to be made there too.
const char* const kStaffCodes[] = {"Treble", "Treble8", "Bass", "Bass8"};
const char* const kStaffTexts[] = {"Treble", "Treble + octave", "Bass", "Bass + octave"};

// Gives the new control the frame as both owner and parent, so callers keep plain pointers and
// don't delete them.
template <class T>
T* place(TfrNewAxe* frame, const char* name, int32_t left, int32_t top, int32_t width,
         int32_t height) {
  auto* control = new T(frame);
  control->SetName(name);
  control->SetParent(frame);
  control->SetBounds(left, top, width, height);
  return control;
}

TLabel* label(TfrNewAxe* frame, const char* name, int32_t left, int32_t top, const char* text) {
  TLabel* l = place<TLabel>(frame, name, left, top, kLabelWidth, kLabelHeight);
  l->SetCaption(text);
  return l;
}

// Builds one step of a node path: stringNode(3, " > S1") gives "S3 > S1".
std::string stringNode(int32_t i, const char* rest) { return "S" + INTTOSTR(i) + rest; }

// The row's number: the tag of its note or skin list.
int32_t rowOf(TObject* sender) {
  auto* c = dynamic_cast<TComponent*>(sender);
  // 0 is no valid row, since rows count from 1; the row handlers ignore such a sender.
  return c ? c->Tag : 0;
}

// The number a node holds, when it holds one.
bool nodeNumber(TXMLNode* node, int32_t& value) {
  return node && TRYSTRTOINT32(node->Value, value);
}

}  // namespace

// Holds the frame's Tag up for the length of a scope and lowers it again on every way out. It
// counts instead of setting a flag, so it nests: INITCONTROLS called inside INIT takes Tag from 1
// to 2 and back to 1, and the handlers stay quiet until the outer scope ends.
struct TfrNewAxe::TTagRaise {
  explicit TTagRaise(TfrNewAxe& f) : frame(f) { ++frame.Tag; }
  ~TTagRaise() { --frame.Tag; }
  TfrNewAxe& frame;
};

TfrNewAxe::TfrNewAxe(TComponent* owner)
    : TFrame(owner), instrument_(TXMLNode::CREATE<TCvnInstrument>("instrument")) {
  SetName("frNewAxe");
  SetBounds(0, 0, kFrameWidth, kFrameHeight);

  lbName = label(this, "lbName", 10, 7, "Name");
  edName = place<TEdit>(this, "edName", 100, 5, 176, 23);
  lbStringCount = label(this, "lbStringCount", 10, 49, "Strings");
  StringCount = place<TSpinEdit>(this, "StringCount", 100, 47, 72, 23);
  StringCount->SetMinValue(kStringsMin);
  StringCount->SetMaxValue(kStringsMax);
  StringCount->SetValue(kStringsInitial);
  lbFrets = label(this, "lbFrets", 10, 92, "Frets");
  FretCount = place<TSpinEdit>(this, "FretCount", 100, 89, 72, 23);
  FretCount->SetMinValue(kFretsMin);
  FretCount->SetMaxValue(kFretsMax);
  FretCount->SetValue(kFretsInitial);
  lbDots = label(this, "lbDots", 10, 133, "Dots");
  edDots = place<TEdit>(this, "edDots", 100, 131, 176, 23);
  edDots->SetText("3,5,7,9,12,15,17,19,24");
  lbStaff = label(this, "lbStaff", 10, 176, "Staff");
  Staff = place<TComboBox>(this, "Staff", 100, 173, 176, 23);
  for (const char* text : kStaffTexts) Staff->AddItem(text);
  lbSound = label(this, "lbSound", 10, 218, "Sound");
  Patch = place<TComboBox>(this, "Patch", 100, 215, 176, 23);
  SETPATCHLIST(*Patch, plMelodic, std::string());
  btnSave = place<TButton>(this, "btnSave", 10, 264, 111, 40);
  btnSave->SetCaption("Save");
  btnCancel = place<TButton>(this, "btnCancel", 166, 264, 110, 40);
  btnCancel->SetCaption("Cancel");

  // Attached only after the starting values are in, so that setting those can't reach the
  // handlers.
  edName->OnChange = [this](TObject* s) { EDNAMECHANGE(s); };
  edDots->OnChange = [this](TObject* s) { EDDOTSCHANGE(s); };
  FretCount->OnChange = [this](TObject* s) { FRETCOUNTCHANGE(s); };
  StringCount->OnChange = [this](TObject* s) { STRINGCOUNTCHANGE(s); };
  Patch->OnChange = [this](TObject* s) { PATCHCHANGE(s); };
  Staff->OnChange = [this](TObject* s) { STAFFCHANGE(s); };
}

TfrNewAxe::~TfrNewAxe() = default;

// With no instrument the copy keeps its present source apart from its tunings, and LOADINSTR takes
// the proposed name from the copy. The inner scope ends before LOADINSTR, because the UPDATEAXE at
// its end must find Tag lowered to report the loaded instrument.
void TfrNewAxe::INIT(TCvnInstrument* instrument) {
  {
    TTagRaise raised(*this);
    if (instrument) instrument_->SETSOURCE(instrument->GETSOURCE());
    sourceName_ = instrument ? instrument->DISPLAYNAME() : std::string();
    instrument_->Name = "instrument";
    // The copy keeps one tuning: the instrument's current one, as "Tuning".
    while (instrument_->DELETENODE("Tunings")) {
    }
    // All "Tunings" nodes are gone by now, so this makes a fresh one. The tuning's content is read
    // from the caller's instrument, which the deletion didn't touch.
    TXMLNode* tuning = instrument_->FOCN("Tunings > Tuning");
    if (TCvnInstrumentTuning* current = instrument ? instrument->GETTUNING() : nullptr) {
      tuning->SETSOURCE(current->GETSOURCE());
      tuning->Name = "Tuning";
    }
    INITCONTROLS();
  }
  LOADINSTR();
}

// Refills the staff and sound lists on each call but builds the string rows only once. Clearing
// drops the staff selection, which LOADINSTR sets again; the sound selection is carried over here.
void TfrNewAxe::INITCONTROLS() {
  TTagRaise raised(*this);
  Staff->Clear();
  for (const char* text : kStaffTexts) Staff->AddItem(_S(text));
  // The sounds in the interface language; an item's index stays its patch.
  const int32_t patch = Patch->ItemIndex();
  Patch->Clear();
  for (int32_t p = 0; p < kMelodicPatches; ++p) Patch->AddItem(_S(PATCHNAMES[p]), p);
  Patch->SetItemIndex(patch);
  // The first row's note control doubles as the sign that all rows exist. Without this return a
  // second call would create a second set of controls.
  if (Rows[0].Note) return;
  const int32_t labelLeft = edName->Left() + edName->Width() + 25;
  const int32_t noteLeft = labelLeft + 28;
  int32_t top = edName->Top();
  for (int32_t i = 1; i <= kRowCount; ++i) {
    TStringRow& r = row(i);
    const std::string n = INTTOSTR(i);
    r.Note = new TNoteSpinner(this);
    r.Note->SetName("Note" + n);
    r.Note->SetParent(this);
    r.Note->SETNUMBERMIN(kNoteMin);
    r.Note->SETNUMBERMAX(kNoteMax);
    // A rising start value inside the note range: row 1 gets 60, row 10 gets 78.
    r.Note->SETNUMBER(58 + 2 * i);
    r.Note->SETSHOWOCTAVE(true);
    r.Note->SETLEFTMARGIN(4);
    r.Note->Tag = i;
    r.Note->SetBounds(noteLeft, top, 80, 25);
    r.Note->OnChange = [this](TObject* s) { STRINGNOTECHANGE(s); };

    r.Skin = new TComboBox(this);
    r.Skin->SetName("Skin" + n);
    r.Skin->SetParent(this);
    r.Skin->SetStyle(csOwnerDrawFixed);
    r.Skin->SetItemHeight(kSkinItemHeight);
    // The items are the bare skin codes: LOADINSTR finds a skin by comparing this text, and
    // DRAWSTRINGSKIN draws its sample from it.
    for (const char* code : STRINGTYPECODE) r.Skin->AddItem(code);
    r.Skin->SetItemIndex(1);
    r.Skin->Tag = i;
    // The list's real height is read back below for centring and for the step to the next row, so
    // these bounds have to be set first.
    r.Skin->SetBounds(noteLeft + 80 + 20, top, 200, 0);
    r.Skin->OnDrawItem = [this](TComboBox* c, int32_t index, TCanvas& canvas, const TRect& rect,
                                TOwnerDrawState state) {
      DRAWSTRINGSKIN(c, index, canvas, rect, state);
    };
    r.Skin->OnChange = [this](TObject* s) { STRINGSKINCHANGE(s); };

    r.Caption = new TLabel(this);
    r.Caption->SetName("lbString" + n);
    r.Caption->SetParent(this);
    r.Caption->SetCaption(n);

    // The note centred on the skin list, the number on the note.
    r.Note->SetTop(top + (r.Skin->Height() - r.Note->Height()) / 2);
    // Whole-number division: a note 25 high and a label 16 high put the label 4 below the note's
    // top.
    r.Caption->SetBounds(labelLeft, r.Note->Top() + (r.Note->Height() - kLabelHeight) / 2,
                         kRowLabelWidth, kLabelHeight);
    top += r.Skin->Height() + 10;

    const bool shown = i <= kRowsShown;
    r.Caption->SetVisible(shown);
    r.Note->SetVisible(shown);
    r.Skin->SetVisible(shown);
  }
}

// Fills the controls under a raised Tag, so that the handlers don't write half-loaded values back,
// then calls UPDATEAXE once for the whole result.
void TfrNewAxe::LOADINSTR() {
  if (!Rows[0].Note) INITCONTROLS();
  TCvnInstrument& in = *instrument_;
  {
    TTagRaise raised(*this);
    btnSave->SetCaption(_S_SAVE());
    btnCancel->SetCaption(_S_CANCEL());
    lbDots->SetCaption(_S("Dots"));
    lbFrets->SetCaption(_S("Frets"));
    lbStringCount->SetCaption(_S("Strings"));
    lbName->SetCaption(_S("Name"));
    lbSound->SetCaption(_S("Sound"));
    lbStaff->SetCaption(_S("Staff"));

    const std::string staff = in.VAL("Setup > Staff");
    // Any other code, or none, selects item 0, "Treble".
    Staff->SetItemIndex(staff == "Bass8" ? 3 : staff == "Bass" ? 2 : staff == "Treble8" ? 1 : 0);

    // The new name proposed: the source's, marked as the user's own.
    edName->SetText((sourceName_.empty() ? in.VAL("Name") : sourceName_) + " " + _S("custom"));
    edDots->SetText(in.VAL("Setup > DotsPosition"));

    // A count outside its range is shown clamped, and the copy then says
    // what is shown, so that a save keeps strings and counts together.
    const struct {
      TSpinEdit* spin;
      const char* path;
      int32_t missing;
    } counts[] = {{StringCount, "Setup > StringCount", kStringsInitial},
                  {FretCount, "Setup > FretCount", 21}};
    for (const auto& c : counts) {
      // Looks without creating: a missing count shows its default, 6 strings or 21 frets, and the
      // copy gets no node for it. A node that exists is corrected, so 12 strings become 9 in both
      // places, and text that is no number becomes the default.
      TXMLNode* node = in.FINDNODE(c.path, false);
      int32_t value = c.missing;
      const bool readable = nodeNumber(node, value);
      c.spin->SetValue(readable ? value : c.missing);
      if (node && (!readable || value != c.spin->Value())) node->SETIVALUE(c.spin->Value());
    }
    Patch->SetItemIndex(in.IVAL("Setup > DefaultPatch", 0));

    TXMLNode* tunings = in.FINDNODE("Tunings", false);
    TXMLNode* tuning = tunings ? tunings->GETNODE(0) : nullptr;
    for (int32_t i = 1; i <= kRowCount; ++i) {
      int32_t note = 0;
      TXMLNode* midi = tuning ? tuning->FINDNODE("Strings > " + stringNode(i, " > N1 > MIDI"), false) : nullptr;
      // A string without a readable note takes the note of the row above. If only S1 to S4 have
      // notes, rows 5 to 10 all repeat row 4. Row 1 has nothing above it and keeps the number it
      // shows.
      if (nodeNumber(midi, note))
        row(i).Note->SETNUMBER(note);
      else if (i > 1)
        row(i).Note->SETNUMBER(row(i - 1).Note->Number());
    }

    // Carried from row to row, so a string without a skin of its own gets the last code found
    // above it, or this one at the start. A code that isn't in the list leaves the row's selection
    // as it was.
    std::string code = "Wound2";
    TXMLNode* strings = in.FINDNODE("Skins > Skin > Strings", false);
    for (int32_t i = 1; i <= kRowCount; ++i) {
      if (TXMLNode* s = strings ? strings->FINDNODE(stringNode(i, " > S1"), false) : nullptr)
        code = s->Value;
      TComboBox* skin = row(i).Skin;
      for (int32_t k = 0; k < skin->ItemCount(); ++k)
        if (skin->ItemText(k) == code) {
          skin->SetItemIndex(k);
          break;
        }
    }
    SHOWCUSTOMSTRINGS();
  }
  // Outside the raised scope, so OnChange can fire. It also writes the notes and skins filled in
  // above into the copy.
  UPDATEAXE();
}

std::string TfrNewAxe::skinCode(int32_t i) const {
  const TComboBox* skin = Rows[static_cast<size_t>(i - 1)].Skin;
  return skin->ItemIndex() >= 0 ? skin->ItemText(skin->ItemIndex()) : std::string();
}

// Writes only the rows within the string count. Nodes of higher strings stay in the copy and are
// cut off in SAVEINSTRUMENT. A row with no skin selected leaves its skin node alone.
void TfrNewAxe::SAVESTRINGS() {
  if (!Rows[0].Note) return;
  const int32_t count = std::min(StringCount->Value(), kRowCount);
  for (int32_t i = 1; i <= count; ++i) {
    if (row(i).Skin->ItemIndex() >= 0)
      instrument_->FOCN("Skins > Skin > Strings > " + stringNode(i, " > S1"))->SETVALUE(skinCode(i));
    instrument_->FOCN("Tunings > Tuning > Strings > " + stringNode(i, " > N1 > MIDI"))
        ->SETIVALUE(row(i).Note->Number());
  }
}

// The rows are stored even while Tag is raised; only the report is held back. The listener
// receives the frame's own copy, not one to keep or delete.
void TfrNewAxe::UPDATEAXE() {
  SAVESTRINGS();
  if (Tag <= 0 && OnChange) OnChange(instrument_.get());
}

// Surplus rows are hidden, not cleared, so raising the count again brings back their notes and
// skins.
void TfrNewAxe::SHOWCUSTOMSTRINGS() {
  if (!Rows[0].Note) return;
  for (int32_t i = 1; i <= kRowCount; ++i) {
    const bool shown = i <= StringCount->Value();
    row(i).Caption->SetVisible(shown);
    row(i).Note->SetVisible(shown);
    row(i).Skin->SetVisible(shown);
  }
}

namespace {

// Keeps the first count children of node.
void keepFirst(TXMLNode* node, int32_t count) {
  while (node && node->Count() > count) node->DELETENODE(node->Count() - 1);
}

// Keeps only the first child of that name.
void keepFirstNamed(TXMLNode* node, const std::string& name) {
  bool seen = false;
  // The index moves on only when nothing is deleted, because a deletion shifts the next child into
  // place k. Skin, Other, Skin becomes Skin, Other.
  for (int32_t k = 0; node && k < node->Count();) {
    if (node->GETNODE(k)->Name == name && !seen) {
      seen = true;
      ++k;
    } else if (node->GETNODE(k)->Name == name) {
      node->DELETENODE(k);
    } else {
      ++k;
    }
  }
}

}  // namespace

// Replaces the whole content of the given instrument but keeps its node name. It relies on the
// copy being current and doesn't read the rows itself.
void TfrNewAxe::SAVEINSTRUMENT(TCvnInstrument* instrument) {
  if (!instrument) return;
  const std::string name = instrument->Name;
  instrument->SETSOURCE(instrument_->GETSOURCE());
  instrument->Name = name;
  // Cuts by position, not by name: with a count of 6, children S1 to S7 lose S7. The nodes
  // therefore have to stand in string order.
  keepFirst(instrument->FOCN("Skins > Skin > Strings"), StringCount->Value());
  keepFirst(instrument->FOCN("Tunings > Tuning > Strings"), StringCount->Value());
  keepFirstNamed(instrument->FOCN("Skins"), "Skin");
  keepFirstNamed(instrument->FOCN("Tunings"), "Tuning");
  // Comes last, so that the current tuning is a node of the new content that has survived the
  // trimming.
  instrument->SETTUNING(dynamic_cast<TCvnInstrumentTuning*>(instrument->FOCN("Tunings > Tuning")));
}

// A click on Save runs just this handler, so calling SAVEINSTRUMENT is up to it.
void TfrNewAxe::SETONOK(TNotifyEvent handler) { btnSave->OnClick = std::move(handler); }
void TfrNewAxe::SETONCANCEL(TNotifyEvent handler) { btnCancel->OnClick = std::move(handler); }

// Name, sound and staff go into the copy without UPDATEAXE, so editing them doesn't call OnChange;
// dots, frets, string count, notes and skins do.
void TfrNewAxe::EDNAMECHANGE(TObject*) {
  if (Tag > 0) return;
  instrument_->FOCN("Name")->SETVALUE(edName->Text());
}

void TfrNewAxe::EDDOTSCHANGE(TObject*) {
  if (Tag > 0) return;
  instrument_->FOCN("Setup > DotsPosition")->SETVALUE(edDots->Text());
  UPDATEAXE();
}

void TfrNewAxe::FRETCOUNTCHANGE(TObject*) {
  if (Tag > 0) return;
  instrument_->FOCN("Setup > FretCount")->SETIVALUE(FretCount->Value());
  UPDATEAXE();
}

void TfrNewAxe::STRINGCOUNTCHANGE(TObject*) {
  if (Tag > 0) return;
  instrument_->FOCN("Setup > StringCount")->SETIVALUE(StringCount->Value());
  // Follows the new count; UPDATEAXE then stores the newly shown rows, so the listener sees nodes
  // for all counted strings.
  SHOWCUSTOMSTRINGS();
  UPDATEAXE();
}

void TfrNewAxe::PATCHCHANGE(TObject*) {
  if (Tag > 0) return;
  // The item index can be stored as the patch because INITCONTROLS adds the sounds in patch order
  // from 0.
  instrument_->FOCN("Setup > DefaultPatch")->SETIVALUE(Patch->ItemIndex());
}

void TfrNewAxe::STAFFCHANGE(TObject*) {
  if (Tag > 0) return;
  const int32_t item = Staff->ItemIndex();
  // No selection, index -1, is stored as "Treble".
  instrument_->FOCN("Setup > Staff")->SETVALUE(item >= 1 && item <= 3 ? kStaffCodes[item]
                                                                       : kStaffCodes[0]);
}

// The row number only screens the sender; UPDATEAXE stores all counted rows, not just the changed
// one.
void TfrNewAxe::STRINGSKINCHANGE(TObject* sender) {
  if (Tag > 0 || rowOf(sender) < 1) return;
  UPDATEAXE();
}

void TfrNewAxe::STRINGNOTECHANGE(TObject* sender) {
  if (Tag > 0 || rowOf(sender) < 1) return;
  UPDATEAXE();
}

// Paints a string sample from the item's code in place of its text; the item's state doesn't
// affect the drawing.
void TfrNewAxe::DRAWSTRINGSKIN(TComboBox* control, int32_t index, TCanvas& canvas,
                               const TRect& rect, TOwnerDrawState state) {
  if (!control) return;
  PAINTSTRINGSAMPLE(canvas, rect, control->ItemText(index));
}
