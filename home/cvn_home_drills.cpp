/*
 * Lists the user's drills and, in the same area, runs a wizard that makes a new one from a
 * trainer, an instrument, a tuning where there are several, and a title. The wizard keeps no step
 * number: the choices lie as handles in children of TEMP(), and ONLOADHV finds the open step by
 * testing which of them still resolve. "wiz:" links reach DOCMD, which stores a choice only if the
 * last rendering offered it and then renders again. The submitted form reaches ONFORM, which makes
 * the drill and posts 311 to bring the list back. TEMP() has to be cleared before a new run, or
 * old choices would skip steps.
 */
#include "home/cvn_home_drills.h"

#include <algorithm>

#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "instruments/cvn_instrument.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_pushbutton.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_fonts.h"
#include "ui/apphtml.h"
#include "ui/cvn_hv.h"

namespace {

// The scratch children of the choices, each holding its object's handle.
const char* const kTrainer = "trainer";
const char* const kInstrument = "instrument";
const char* const kTuning = "tuning";
// The attribute that counts when a choice is read back: chosen() resolves this text and does not
// use the Obj pointer stored beside it.
const char* const kHandle = "handle";

// The longest token read from a link.
constexpr size_t kTokenLength = 100;

bool ctrlHeld() { return (platform::KeyboardShift() & ssCtrl) != 0; }

TXMLNode* trainers() { return CVNADMIN ? CVNADMIN->FTrainers.get() : nullptr; }

// Filled afresh at each call, and empty while there is no instrument catalogue.
TInstrumentList catalogue() {
  TInstrumentList list;
  if (INSTRUMENTS) INSTRUMENTS->FILLLIST(list, icAll);
  return list;
}

}  // namespace

void TCvnHomeDrills::ONCREATE() {
  pnlTop = new TPanel(this);
  pnlTop->SetParent(this);
  pnlTop->SetBevelOuter(TPanelBevel::bvNone);
  pnlTop->SetBounds(0, 0, Width(), 41);
  pnlTop->SetAlign(alTop);
  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(pnlTop);
  Button1->SetBounds(8, 8, 100, 25);
  Button1->OnClick = [this](TObject* sender) { STARTNEWDRILLWIZARD(sender); };
  LV = new TListView(this);
  LV->SetName("LV");
  LV->SetParent(this);
  LV->SetAlign(alClient);
  // The title column takes what the other two leave, never less than its
  // caption and titles need (a fixed least of its own would make a narrow
  // window's list scroll across with nothing to show there).
  LV->SetColumnWidths({100, 80, 0});
  LV->OnDblClick = [this](TObject* sender) { LVDBLCLICK(sender); };
  TreeView1 = new TTreeView(this);
  TreeView1->SetName("TreeView1");
  TreeView1->SetParent(this);
  TreeView1->SetVisible(false);
  CREATEMYHV();
  if (FHV) {
    // The page and the list both fill the client area, so one has to be hidden whenever the other
    // shows; starting, cancelling and message 311 swap them.
    FHV->SetAlign(alClient);
    FHV->SetVisible(false);
  }
  // Sets the three columns before LOAD2 fills their cells.
  CAPTIONS();
  // The list takes the user's text size before it is filled, as it takes
  // it again when the page shows: its cells are measured in that size once.
  if (LV) APPLYFONTSIZE(LV);
  LOAD2();
  TCvnFrame::ONCREATE();
}

void TCvnHomeDrills::CAPTIONS() {
  if (Button1) Button1->SetCaption(_S("New drill"));
  if (LV) LV->SetColumns({_S("Trainer"), _S("Time"), _S("Title")});
  fitStrip();
}

void TCvnHomeDrills::ONLANGUAGE() {
  CAPTIONS();
  TCvnFrame::ONLANGUAGE();
}

void TCvnHomeDrills::ONRESIZED() {
  TCvnFrame::ONRESIZED();
  fitStrip();
}

// With the button at 8 and 25 high the strip is 8 + 25 + 8 = 41, its least height; a button 30
// high makes it 46. Called after every caption change and resize, as both can go with a new button
// height.
void TCvnHomeDrills::fitStrip() {
  // The button takes its caption's size in its font; the strip keeps its
  // margins of 8 around it.
  if (pnlTop && Button1) pnlTop->SetHeight(std::max(41, Button1->Top() + Button1->Height() + 8));
}

// Rebuilds the whole list from the administrator's drills; without an administrator it ends up
// empty.
void TCvnHomeDrills::LOAD2() {
  if (!LV) return;
  TUserDrills* drills = CVNADMIN ? CVNADMIN->FDrills : nullptr;
  ++FLoading;
  LV->BeginUpdate();
  LV->Clear();
  if (drills)
    for (int32_t i = 0; i < drills->COUNT(); ++i)
      if (TCvnDrill* drill = drills->GETDRILLS(i)) ADDDRILL(drill);
  LV->EndUpdate();
  --FLoading;
}

// Returns the new row, which ONFORM selects, or -1 when there is no list or no drill. The row
// carries the drill's handle, which DRILL resolves later.
int32_t TCvnHomeDrills::ADDDRILL(TCvnDrill* drill) {
  if (!LV || !drill) return -1;
  return LV->AddItem({drill->TYPECODE(), "00:00", drill->GETTITLE()}, drill->Handle());
}

TCvnDrill* TCvnHomeDrills::DRILL(int32_t row) const {
  // A row of -1, as when nothing is selected, ends here, so LVDBLCLICK can pass the item index on
  // unchecked.
  if (!LV || row < 0 || row >= LV->Count()) return nullptr;
  // The row keeps the drill's handle: a drill freed meanwhile is no longer
  // found, and only a drill of the administrator's list is opened.
  auto* drill = dynamic_cast<TCvnDrill*>(TObject::FromHandle(LV->ItemHandle(row)));
  TUserDrills* drills = CVNADMIN ? CVNADMIN->FDrills : nullptr;
  if (!drill || !drills) return nullptr;
  for (int32_t i = 0; i < drills->COUNT(); ++i)
    if (drills->GETDRILLS(i) == drill) return drill;
  return nullptr;
}

void TCvnHomeDrills::LVDBLCLICK(TObject*) {
  if (!LV || !CVNADMIN) return;
  TCvnDrill* drill = DRILL(LV->ItemIndex());
  if (!drill) return;
  TOwnCall call(this);
  // Holding Ctrl turns the last argument to false; ONFORM applies the same rule to a new drill.
  CVNADMIN->OPENDRILL(drill, !ctrlHeld());
}

bool TCvnHomeDrills::RELOADSYNC() {
  LOAD2();
  return true;
}

// ------------------------------------------------------------ the wizard

void TCvnHomeDrills::CLEARWIZARD() { TEMP()->CLEARDATA(false); }

void TCvnHomeDrills::STARTNEWDRILLWIZARD(TObject*) {
  if (!FHV) return;
  TOwnCall call(this);
  // Drops the choices of an earlier run first, so that the rendering below begins with the
  // trainers.
  CLEARWIZARD();
  TEMP()->FOCN("new");
  if (LV) LV->SetVisible(false);
  FHV->SetVisible(true);
  LOADHV();
}

// Notes the object as offered while its link is being written. A link whose token does not come
// from here is refused by OFFERED.
std::string TCvnHomeDrills::OFFER(const std::string& step, const TObject* object) {
  offered_[step].insert(object->Handle());
  return OBJ2STR(object);
}

// Two tests: the token must lead to a live node, and that node must have been offered for this
// very step, so an instrument's token under "trainer" yields nullptr. The lookup uses find because
// a step that was never offered must not gain an entry.
TXMLNode* TCvnHomeDrills::OFFERED(const std::string& step, const std::string& token) const {
  auto* node = dynamic_cast<TXMLNode*>(STR2OBJ(token));
  if (!node) return nullptr;
  const auto offers = offered_.find(step);
  if (offers == offered_.end() || !offers->second.contains(node->Handle())) return nullptr;
  return node;
}

namespace {

// The live object of a choice's handle.
TObject* chosen(TXMLNode* temp, const char* step) {
  // No child means that the step has not been taken since the wizard was cleared.
  TXMLNode* choice = temp->FINDNODE(step, false);
  if (!choice) return nullptr;
  return STR2OBJ(choice->GETATTRIBUTE(kHandle));
}

}  // namespace

TXMLNode* TCvnHomeDrills::CHOSENTRAINER() {
  auto* node = dynamic_cast<TXMLNode*>(chosen(TEMP(), kTrainer));
  // Being alive is not enough: the node must still hang directly in the trainers list. Parent is
  // tested by itself because a detached node and a missing list are both nullptr and would
  // otherwise compare equal.
  return node && node->Parent && node->Parent == trainers() ? node : nullptr;
}

TCvnInstrument* TCvnHomeDrills::CHOSENINSTRUMENT() {
  auto* instrument = dynamic_cast<TCvnInstrument*>(chosen(TEMP(), kInstrument));
  // The same rule as for the trainer: an instrument that has left the catalogue no longer counts
  // as chosen.
  return instrument && INSTRUMENTS && instrument->Parent == INSTRUMENTS ? instrument : nullptr;
}

// Searches the tunings of the instrument chosen now, so a tuning kept from another instrument
// counts as not chosen.
TCvnInstrumentTuning* TCvnHomeDrills::CHOSENTUNING() {
  auto* tuning = dynamic_cast<TCvnInstrumentTuning*>(chosen(TEMP(), kTuning));
  TCvnInstrument* instrument = CHOSENINSTRUMENT();
  if (!tuning || !instrument) return nullptr;
  for (int32_t i = 0; i < instrument->TUNINGCOUNT(); ++i)
    if (instrument->GETTUNINGS(i) == tuning) return tuning;
  return nullptr;
}

void TCvnHomeDrills::ONLOADHV(std::vector<std::string>& lines) {
  // Links of the previous rendering lose their validity here; the OFFER calls below register the
  // new ones.
  offered_.clear();
  lines.push_back("<h1>" + _S("Create new drill") + "</h1>");
  // The steps depend on each other in this order. If the trainer is gone, the trainers are offered
  // again even though an instrument is still stored, and that instrument counts again once a
  // trainer is chosen.
  TXMLNode* trainer = CHOSENTRAINER();
  if (!trainer) {
    lines.push_back("<h2>" + _S("Select drill trainer") + "</h2>");
    if (TXMLNode* list = trainers())
      for (int32_t i = 0; i < list->Count(); ++i) {
        TXMLNode* node = list->Items(i);
        lines.push_back("<p><a href=\"wiz:trainer@" + OFFER(kTrainer, node) + "\">" +
                        XMLENCODE_HTML(node->VAL("title")) + "</a></p>");
      }
  } else {
    lines.push_back("<h2>" + _S("Trainer:") + " " + XMLENCODE_HTML(trainer->VAL("title")) +
                    "</h2>");
    TCvnInstrument* instrument = CHOSENINSTRUMENT();
    TCvnInstrumentTuning* tuning = instrument ? CHOSENTUNING() : nullptr;
    if (!instrument) {
      lines.push_back("<h2>" + _S("Select instrument") + "</h2>");
      for (TCvnInstrument* offer : catalogue())
        lines.push_back("<p><a href=\"wiz:instrument@" + OFFER(kInstrument, offer) + "\">" +
                        XMLENCODE_HTML(offer->NAMEA()) + "</a></p>");
    } else {
      lines.push_back("<h2>" + _S("Instrument:") + " " + XMLENCODE_HTML(instrument->NAMEA()) +
                      "</h2>");
      // With no tuning or just one there is nothing to choose: the form follows at once and the
      // tuning stays nullptr, which ONFORM accepts under the same limit of 2. With three tunings
      // the form waits for a choice.
      const bool severalTunings = instrument->TUNINGCOUNT() >= 2;
      if (!tuning && severalTunings) {
        lines.push_back("<h2>" + _S("Select tuning") + "</h2>");
        for (int32_t i = 0; i < instrument->TUNINGCOUNT(); ++i)
          if (TCvnInstrumentTuning* offer = instrument->GETTUNINGS(i))
            lines.push_back("<p><a href=\"wiz:tuning@" + OFFER(kTuning, offer) + "\">" +
                            offer->NOTELIST(true) + "</a></p>");
      } else {
        if (tuning && severalTunings)
          lines.push_back("<h2>" + _S("Tuning:") + " " + tuning->NOTELIST(true) + "</h2>");
        const std::string input = STYLEINPUT();
        lines.push_back("<h2>" + _S("Title") + "</h2>");
        lines.push_back("<p>" + _S("Title and (optional) description:"));
        lines.push_back("<form action=post>");
        lines.push_back("<p><table cellspacing=0 cellpadding=10>");
        // "req" is the page's own mark, the description the user's text.
        lines.push_back("<tr><td>" + _S("Title") + "</td><td><input type=text name=title size=50 " + input + ">" +
                        TEMP()->VAL("req") + "</td></tr>");
        // Filled from TEMP(), so the description survives when ONFORM turns the form down and
        // renders again. It stands inside a quoted attribute and is therefore escaped with
        // HTMLATTR.
        lines.push_back("<tr><td>" + _S("Description") + "</td><td><input type=text name=desc  value=\"" +
                        HTMLATTR(TEMP()->VAL("desc")) + "\" " + input + " size=70></td></tr>");
        lines.push_back("<tr><td>&nbsp;</td><td><input type=submit value=\"" +
                        HTMLATTR(_S("Create new drill")) + "\" " + STYLESUBMIT() +
                        " /></td></tr></table></form>");
      }
    }
  }
  lines.push_back("<h3><a href=\"wiz:stop\">" + _S("Cancel") + "</a></h3>");
}

bool TCvnHomeDrills::DOCMD(const std::string& command) {
  if (!command.starts_with("wiz:")) return TCvnFrame::DOCMD(command);
  // While the list shows, wizard commands are declined; ONESCAPE thus returns false and the key is
  // not taken.
  if (!FHV || !FHV->Visible()) return false;
  TOwnCall call(this);
  // "wiz:trainer@X" leaves "trainer@X"; the "@" at position 7 splits it into the step "trainer"
  // and the token "X".
  const std::string rest = command.substr(command.find(':') + 1);
  if (rest == "stop") {
    // Cancelling forgets the choices and puts the list back without loading it again.
    CLEARWIZARD();
    FHV->LoadFromString("");
    FHV->SetVisible(false);
    if (LV) LV->SetVisible(true);
    return true;
  }
  const size_t at = rest.find('@');
  if (at == std::string::npos) return false;
  const std::string step = rest.substr(0, at);
  // Only the three steps take a choice; a token the last rendering did not
  // offer for the step chooses nothing, so the step is offered again.
  if (step == kTrainer || step == kInstrument || step == kTuning) {
    TXMLNode* object = OFFERED(step, rest.substr(at + 1, kTokenLength));
    TXMLNode* choice = TEMP()->FOCN(step);
    // All three are written for a refused token too, which wipes out an earlier choice of the same
    // step.
    choice->Obj = object;
    choice->SETVALUE(object ? object->Name : std::string());
    choice->SETATTRIBUTE(kHandle, object ? OBJ2STR(object) : std::string());
  }
  LOADHV();
  return true;
}

bool TCvnHomeDrills::ONESCAPE() { return DOCMD("wiz:stop"); }

void TCvnHomeDrills::ONFORM(TXMLNode* form) {
  // A form counts only while the wizard is showing.
  if (!FHV || !FHV->Visible()) return;
  TXMLNode* results = form ? form->FINDNODE("results", false) : nullptr;
  const std::string title = TRIMCR(results ? results->VAL("title") : std::string());
  const std::string description = TRIMCR(results ? results->VAL("desc") : std::string());
  TXMLNode* temp = TEMP();
  // Kept before the checks, because the renderings below read the values back from TEMP().
  temp->FOCN("title")->SETVALUE(title);
  temp->FOCN("desc")->SETVALUE(description);
  if (title.empty()) {
    // Written as markup, since ONLOADHV puts this value into the page unescaped; it appears as an
    // arrow beside the title field.
    temp->FOCN("req")->SETVALUE("&lt;--");
    LOADHV();
    return;
  }
  TXMLNode* trainer = CHOSENTRAINER();
  TCvnInstrument* instrument = CHOSENINSTRUMENT();
  TCvnInstrumentTuning* tuning = CHOSENTUNING();
  // A form of choices that went meanwhile (the catalogue or the trainers
  // made again) makes nothing: the step is offered again.
  if (!trainer || !instrument || (!tuning && instrument->TUNINGCOUNT() >= 2) || !CVNADMIN) {
    LOADHV();
    return;
  }
  // The trainer's Name decides the kind of drill.
  TCvnDrill* drill = CVNADMIN->NEWDRILL(title, description, CODETOMODULETYPE(trainer->Name),
                                        instrument, tuning, !ctrlHeld());
  // Making the drill may have released this page; none of its members may be used after that.
  if (RELEASED()) return;
  if (!drill) {
    // The wizard stays, the choices kept, for another try.
    _ERROR("New drill: " + trainer->Name + " drill could not be made");
    LOADHV();
    return;
  }
  ++FLoading;
  // Adds the one new row instead of running LOAD2, so its index is known and can be selected.
  const int32_t row = ADDDRILL(drill);
  if (LV) LV->SetItemIndex(row);
  --FLoading;
  CLEARWIZARD();
  // The page is emptied and the list shown only when this message arrives, after the form's
  // handler has returned.
  POSTMESSAGE(311);
}

int64_t TCvnHomeDrills::ONMESSAGE(int32_t code, int64_t value) {
  if (code != 311) return TCvnFrame::ONMESSAGE(code, value);
  if (LV) LV->SetVisible(true);
  if (FHV) {
    FHV->LoadFromString("");
    FHV->SetVisible(false);
  }
  return 0;
}
