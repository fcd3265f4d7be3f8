/*
 * Ties a list of tunings, an instrument drawing, an HTML description and an instrument editor
 * together around one remembered instrument. A row stores only its tuning's handle; selecting it
 * goes from the tuning to its instrument, makes both current, empties the scratch node and
 * refreshes the description and the drawing. Links arrive in DOCMD, which leaves marks in the
 * scratch node for ONLOADHV and WIZOK to read later, while the new-tuning form comes back through
 * ONFORM. Code that changes the user file saves it and sets the current instrument again before
 * LOADLV rebuilds the rows. Selections start to act only once SHOW has run.
 */
#include "home/cvn_home_instruments.h"

#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_newaxe.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_winctrls.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_userdata.h"
#include "ui/apphtml.h"
#include "ui/cvn_hv.h"

namespace {

// Characters at or below the blank go at both ends.
std::string trimmed(const std::string& text) {
  // The cast to unsigned keeps the bytes of accented letters above the blank, where a signed char
  // would be negative and get cut. "  Drop D " has 9 characters: begin stops at 2, end at 8,
  // leaving "Drop D". Text of blanks alone ends with begin equal to end and gives an empty string.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

// The pointer is borrowed from CVNADMIN, so callers must test it and must not delete it.
TCvnUserDataSync* userSync() { return CVNADMIN ? CVNADMIN->FUserSync.get() : nullptr; }

void saveUserSync() {
  if (TCvnUserDataSync* sync = userSync()) sync->SAVE("\t");
}

// Empty when there is no administrator or local user data; WIZOK takes an empty ID as a reason to
// create nothing.
std::string uniqueID() {
  return CVNADMIN && CVNADMIN->FUserLocal ? CVNADMIN->FUserLocal->UNIQUEID() : std::string();
}

// The user's live own instrument with that "ID".
TCvnInstrument* userInstrumentByID(const std::string& id) {
  TCvnUserDataSync* sync = userSync();
  // An empty ID is what SETCURRENT stores for a catalogue instrument, so it must match nothing
  // here rather than a node that lacks an ID.
  if (!sync || id.empty()) return nullptr;
  TXMLNode* list = sync->INSTRUMENTS();
  for (int32_t i = 0; i < list->Count(); ++i) {
    auto* instrument = dynamic_cast<TCvnInstrument*>(list->GETNODE(i));
    if (instrument && !instrument->ISTRASH() && instrument->VAL("ID") == id) return instrument;
  }
  return nullptr;
}

}  // namespace

TCvnHomeInstruments::~TCvnHomeInstruments() = default;

// Tries the handle, then the ID, then the first catalogue entry. Falling back has a side effect:
// SETCURRENT overwrites all three remembered values, including tuningID_, so a caller that still
// needs the old tuning ID must copy it first.
TCvnInstrument* TCvnHomeInstruments::CURRENT() {
  auto* instrument = dynamic_cast<TCvnInstrument*>(TObject::FromHandle(current_));
  if (instrument && !instrument->ISTRASH()) return instrument;
  instrument = userInstrumentByID(currentID_);
  if (!instrument) instrument = Instruments.GETINSTR(0);
  SETCURRENT(instrument);
  return instrument;
}

void TCvnHomeInstruments::SETCURRENT(TCvnInstrument* instrument) {
  // The handle finds the object while it lives; the ID outlasts it when the user file is read
  // again. Catalogue instruments leave the ID empty, so for them CURRENT falls back to the first
  // entry.
  current_ = instrument ? instrument->Handle() : 0;
  currentID_ = instrument && instrument->ISCUSTOM() ? instrument->VAL("ID") : std::string();
  // Cleared first, so that a catalogue tuning or no tuning leaves no ID of an earlier one behind.
  // Call SETCURRENT after SETTUNING, since the tuning is read here.
  tuningID_.clear();
  if (instrument)
    if (TCvnInstrumentTuning* tuning = instrument->GETTUNING())
      if (tuning->ISCUSTOM()) tuningID_ = tuning->VAL("ID");
}

TCvnInstrumentTuning* TCvnHomeInstruments::ROWTUNING(int32_t row) const {
  if (!LV || row < 0 || row >= LV->Count()) return nullptr;
  return dynamic_cast<TCvnInstrumentTuning*>(TObject::FromHandle(LV->ItemHandle(row)));
}

void TCvnHomeInstruments::LOADLV(bool keepSelection) {
  if (!LV) return;
  // Read before Clear, which drops the rows this index refers to.
  const int32_t previous = LV->ItemIndex();
  TCvnInstrument* current = CURRENT();
  TCvnInstrumentTuning* currentTuning = current ? current->GETTUNING() : nullptr;
  TCvnUserDataSync* sync = userSync();
  TXMLNode* userTunings = sync ? sync->TUNINGS() : nullptr;
  int32_t match = -1;
  listing_ = true;
  LV->BeginUpdate();
  LV->Clear();
  auto add = [&](TCvnInstrument* instrument, TCvnInstrumentTuning* tuning, bool custom) {
    if (!tuning || tuning->ISTRASH()) return;
    // Lets SELECTINSTRUMENT get from a row to its instrument, as the row itself keeps only the
    // tuning's handle.
    tuning->SETMYINSTRUMENT(instrument);
    const int32_t row = LV->AddItem(
        {instrument->NAMEA(), (custom ? " (C) " : "") + tuning->NOTELIST(false)}, tuning->Handle());
    // Both must match, as the comparison is by object and not by name; the first matching row
    // wins.
    if (instrument == current && tuning == currentTuning && match < 0) match = row;
  };
  for (TCvnInstrument* instrument : Instruments) {
    for (int32_t t = 0; t < instrument->TUNINGCOUNT(); ++t)
      add(instrument, instrument->GETTUNINGS(t), false);
    if (!userTunings) continue;
    // A user tuning belongs to the catalogue instrument whose "ID" equals its "InstrID", the value
    // ONFORM writes.
    const std::string id = instrument->VAL("ID");
    for (int32_t t = 0; t < userTunings->Count(); ++t) {
      auto* tuning = dynamic_cast<TCvnInstrumentTuning*>(userTunings->GETNODE(t));
      if (tuning && tuning->VAL("InstrID") == id) add(instrument, tuning, true);
    }
  }
  if (sync) {
    TXMLNode* userInstruments = sync->INSTRUMENTS();
    for (int32_t i = 0; i < userInstruments->Count(); ++i) {
      auto* instrument = dynamic_cast<TCvnInstrument*>(userInstruments->GETNODE(i));
      // A user instrument gets one row, for its first tuning, which is why WIZOK makes that tuning
      // current before it reloads the list.
      if (instrument && !instrument->ISTRASH()) add(instrument, instrument->GETTUNINGS(0), true);
    }
  }
  int32_t index = match;
  // With no match and keepSelection, deleting the last of 6 rows leaves previous at 5 and Count at
  // 5, so the index drops to 4. A previous index of -1 becomes 0 if there are rows; an empty list
  // keeps -1, and nothing is selected.
  if (index < 0) index = keepSelection ? previous : 0;
  if (index >= LV->Count()) index = LV->Count() - 1;
  if (index < 0 && LV->Count() > 0) index = 0;
  LV->SetItemIndex(index);
  LV->EndUpdate();
  SIZELV();
  // Lowered only after the selection and the resizing, so that events they raise are ignored by
  // LVSELECTITEM.
  listing_ = false;
  if (index >= 0) LV->MakeVisible(index);
  // Once the page has been shown, a reload's selection acts like a click.
  if (shown_ && index >= 0) SELECTINSTRUMENT(nullptr);
}

void TCvnHomeInstruments::LVSELECTITEM(TObject* sender, int32_t, bool selected) {
  // Deselections are dropped too, so moving from one row to another acts once, for the new row.
  if (listing_ || !selected || !shown_) return;
  SELECTINSTRUMENT(sender);
}

void TCvnHomeInstruments::SELECTINSTRUMENT(TObject* sender) {
  if (!LV || LV->ItemIndex() < 0) return;
  // A nullptr sender marks a call from the page's own code, which must act even while loading.
  if (sender && ISLOADING()) return;
  TCvnInstrumentTuning* tuning = ROWTUNING(LV->ItemIndex());
  if (!tuning) return;
  TCvnInstrument* instrument = tuning->MYINSTRUMENT();
  if (!instrument) return;
  // The tuning goes in before SETCURRENT, which reads it back to remember its ID.
  instrument->SETTUNING(tuning);
  SETCURRENT(instrument);
  // Emptying the scratch node ends a new-tuning form in progress, so the LOADHV below shows the
  // description instead. Nodes taken from it, such as a submitted form, must not be used after
  // this.
  TXMLNode* temp = TEMP();
  while (temp->Count() > 0) temp->DELETENODE(temp->Count() - 1);
  LOADHV();
  UPDATEAXE("");
}

void TCvnHomeInstruments::ONCREATE() {
  if (INSTRUMENTS) INSTRUMENTS->FILLLIST(Instruments, icAll);
  // The second catalogue entry is preferred, and the first serves when there is no second. The
  // list must be filled before this.
  SETCURRENT(Instruments.GETINSTR(1) ? Instruments.GETINSTR(1) : Instruments.GETINSTR(0));
  pnlAxe = new TPanel(this);
  pnlAxe->SetParent(this);
  pnlAxe->SetBevelOuter(TPanelBevel::bvNone);
  pnlAxe->SetBounds(0, 0, Width(), 220);
  pnlAxe->SetAlign(alTop);
  CREATEAXE(pnlAxe, false);
  LV = new TListView(this);
  LV->SetParent(this);
  LV->SetColumns({_S("Name"), _S("Tuning")});
  LV->SetBounds(0, 220, Width() / 2, Height() > 220 ? Height() - 220 : 0);
  LV->SetAlign(alLeft);
  LV->OnSelectItem = [this](TObject* sender, int32_t index, bool selected) {
    LVSELECTITEM(sender, index, selected);
  };
  CREATEMYHV();
  if (FHV) {
    FHV->SetAlign(alClient);
    FHV->SetVisible(true);
  }
  // Fills and selects without acting on the selection, because shown_ is still false; SHOW does
  // that later.
  LOADLV(false);
  TCvnFrame::ONCREATE();
}

void TCvnHomeInstruments::ONDESTROY() {
  Instruments.clear();
  TCvnFrame::ONDESTROY();
}

void TCvnHomeInstruments::SHOW() {
  TCvnFrame::SHOW();
  // Set before a row is selected below, since LVSELECTITEM ignores events while it is false.
  shown_ = true;
  if (LV && LV->ItemIndex() < 0 && LV->Count() > 0) LV->SetItemIndex(0);
  // Called directly because the row chosen by ONCREATE had no effect so far.
  SELECTINSTRUMENT(nullptr);
  SIZELV();
  if (LV && LV->CanFocus()) LV->SetFocus();
}

void TCvnHomeInstruments::ONRESIZED() {
  TCvnFrame::ONRESIZED();
  SIZELV();
}

void TCvnHomeInstruments::SIZELV() {
  if (!LV) return;
  // Half the page, or as wide as the names and tunings need to show whole
  // while the description keeps room beside it; the names' column as wide
  // as its longest name, the tunings' the rest (a tuning longer than that
  // goes on in a second line of its row).
  const int32_t half = Width() / 2;
  // At a width of 1000, content of 620 gives 620, content of 900 is held to 700, and content of
  // 300 is raised to 500. At a width of 500 the limit would be 200, so the half, 250, wins.
  LV->SetWidth(std::max(half, std::min(LV->ContentWidth(), Width() - 300)));
  LV->SetColumnWidths({LV->ColumnContentWidth(0)});
}

void TCvnHomeInstruments::ONLOADHV(std::vector<std::string>& lines) {
  // The "do" node is the mark DOCMD leaves for a form; without it the page describes the current
  // instrument.
  if (TEMP()->FINDCHILD("do")) {
    WIZARD(lines);
    return;
  }
  if (TCvnInstrument* instrument = CURRENT()) instrument->HTML(lines);
}

void TCvnHomeInstruments::WIZARD(std::vector<std::string>& lines) {
  if (TEMP()->VAL("do > what") != "tuning") return;
  TCvnInstrument* instrument = CURRENT();
  if (!instrument) return;
  TCvnInstrumentTuning* tuning = instrument->GETTUNING();
  const std::string notes = tuning ? tuning->MIDINOTELIST(true) : std::string();
  lines.push_back(
      "<h2>" + _S("New tuning for: {1}", TSInserts{XMLENCODE_HTML(instrument->NAMEA())}) + "</h2>");
  lines.push_back("<form action=new_tuning>");
  lines.push_back("<input type=hidden name=instrument value=\"" +
                  std::to_string(instrument->Handle()) + "\">");
  lines.push_back(_S("New tuning notes:"));
  // The length limit allows five characters a string: 30 for six strings. The field starts with
  // the current tuning's notes, so the user can edit them instead of typing all.
  lines.push_back("<br><input size=32 " + std::string("maxlength=\"") +
                  std::to_string(instrument->STRINGCOUNT() * 5) + "\"" +
                  " type=text name=new_tuning_notes value=\"" + XMLENCODE_HTML(notes) + "\" " +
                  STYLEINPUT() + ">");
  lines.push_back("<p>" + _S("New tuning name:"));
  lines.push_back("<br><input size=32 maxlength=32 type=text name=new_tuning_name " + STYLEINPUT() +
                  ">");
  lines.push_back("<p><input type=submit value=\"" + HTMLATTR(_S("Create new tuning")) + "\" " +
                  STYLESUBMIT() + ">");
  lines.push_back("<p><a href=abort>" + _S("CANCEL") + "</a></p>");
  lines.push_back("<form/>");
  lines.push_back(
      "<h2>" +
      _S("Original/standard tuning: {1}", TSInserts{tuning ? tuning->NOTELIST(true) : ""}) +
      "</h2>");
  // The help with its examples, each line in the language; the notes in
  // them are written as the form reads them.
  std::string help;
  for (const char* line : {"From low to high, enter note names and octaves, like this:",
                           "Middle C on piano: C4 or Do4", "A 440 Hz: A4 or La4",
                           "Low E on guitar: E2 or Mi2", "Low E on bass: E1 or Mi1",
                           "High E on guitar: E4 or Mi4", "E string on violin/mandolin: E5 or Mi5"})
    help += "<li>" + XMLENCODE_HTML(_S(line));
  lines.push_back(help);
}

bool TCvnHomeInstruments::DOCMD(const std::string& command) {
  TXMLNode* temp = TEMP();
  auto clearTemp = [temp] {
    while (temp->Count() > 0) temp->DELETENODE(temp->Count() - 1);
  };
  if (command == "abort") {
    // Must come before LOADHV, or ONLOADHV would find "do" and show the form again.
    clearTemp();
    LOADHV();
    return true;
  }
  if (command == "CMD_DEL_INSTRU:") {
    DELETEINSTRUMENT();
    return true;
  }
  if (command == "CMD_DEL_TUNING:") {
    DELETETUNING();
    return true;
  }
  if (command == "CMD_NEW_INSTRU:" || command == "CMD_MOD_INSTRU:") {
    TCvnInstrument* instrument = CURRENT();
    // Only the user's own instrument is rewritten.
    if (command == "CMD_MOD_INSTRU:" && !(instrument && instrument->ISCUSTOM())) return true;
    clearTemp();
    // WIZOK reads this value to tell a new instrument from a rewritten one, so it is set after the
    // clearing and before the editor opens.
    temp->FOCN("wiz")->SETVALUE(command);
    NEWINSTRUMENTWIZARD();
    return true;
  }
  if (command == "CMD_NEW_TUNING:") {
    TCvnInstrument* instrument = CURRENT();
    // A user instrument is refused because the list shows only its first tuning. Returning true
    // counts the command as handled, so the base does not see it.
    if (!instrument || !instrument->ISFRETBOARD() || instrument->ISCUSTOM()) return true;
    clearTemp();
    temp->FOCN("do > what")->SETVALUE("tuning");
    LOADHV();
    return true;
  }
  return TCvnFrame::DOCMD(command);
}

void TCvnHomeInstruments::DELETEINSTRUMENT() {
  TCvnInstrument* instrument = CURRENT();
  if (!instrument || !instrument->ISCUSTOM()) return;
  // Kept as a number across the dialog, because the pointer may be stale by the time the user
  // answers.
  const uint64_t handle = instrument->Handle();
  const int32_t answer =
      MESSAGEDLGEX(_S("Delete custom instrument: {1}", TSInserts{instrument->VAL("Name")}),
                   mtConfirmation, mbOK | mbCancel, nullptr);
  if (answer != mrOk) return;
  // The dialog let messages run: the instrument must still be there.
  instrument = dynamic_cast<TCvnInstrument*>(TObject::FromHandle(handle));
  if (!instrument) return;
  instrument->SENDTOTRASH(true);
  saveUserSync();
  SETCURRENT(Instruments.GETINSTR(0));
  LOADLV(false);
}

void TCvnHomeInstruments::DELETETUNING() {
  TCvnInstrument* instrument = CURRENT();
  if (!instrument || !instrument->ISFRETBOARD()) return;
  TCvnInstrumentTuning* tuning = instrument->GETTUNING();
  // Only the user's own tunings are deleted.
  if (!tuning || !tuning->ISCUSTOM()) return;
  const uint64_t instrumentHandle = instrument->Handle();
  const uint64_t tuningHandle = tuning->Handle();
  const int32_t answer = MESSAGEDLGEX(
      _S("Delete tuning: {1} ({2}) ?", TSInserts{tuning->VAL("Name > A"), tuning->NOTELIST(false)}),
      mtConfirmation, mbOK | mbCancel, nullptr);
  if (answer != mrOk) return;
  instrument = dynamic_cast<TCvnInstrument*>(TObject::FromHandle(instrumentHandle));
  tuning = dynamic_cast<TCvnInstrumentTuning*>(TObject::FromHandle(tuningHandle));
  if (!instrument || !tuning) return;
  tuning->SENDTOTRASH(true);
  // The instrument must let go of the trashed tuning before SETCURRENT, which would otherwise
  // remember its ID.
  instrument->SETTUNING(nullptr);
  SETCURRENT(instrument);
  saveUserSync();
  LOADLV(true);
}

void TCvnHomeInstruments::ONFORM(TXMLNode* form) {
  if (!form || form->VAL("action") != "new_tuning") return;
  TCvnInstrument* instrument = CURRENT();
  TCvnUserDataSync* sync = userSync();
  if (!instrument || !sync) return;
  const std::string notes = form->VAL("results > new_tuning_notes");
  std::string name = trimmed(form->VAL("results > new_tuning_name"));
  if (name.empty()) {
    const int32_t answer =
        MESSAGEDLGEX(_S("You didn't write a name for this tuning. Proceed anyway?"), mtConfirmation,
                     mbYes | mbNo, nullptr);
    if (answer != mrYes) return;
    // The user's own tuning, named in the language the user reads.
    name = _S("Custom");
  }
  // The dialog let messages run.
  instrument = CURRENT();
  if (!instrument) return;
  // The notes are parsed into a node under the form first, so bad notes are reported before
  // anything is added to the user file.
  TXMLNode* parsed = form->FOCN("~tuning");
  instrument->TUNINGFROMNOTELIST(notes, parsed);
  const std::string error = parsed->GETATTRIBUTE("error");
  if (!error.empty()) {
    MESSAGEDLGEX(_S("Error - {1}", TSInserts{error}), mtError, mbOK, nullptr);
    return;
  }
  const std::string id = uniqueID();
  TXMLNode* tuning = sync->TUNINGS()->ADDNEWNODE("tuning");
  if (!tuning) return;
  tuning->Name = "tuning." + id;
  tuning->MARKEDITED();
  tuning->FOCN("ID")->SETVALUE(id);
  tuning->FOCN("InstrID")->SETVALUE(instrument->VAL("ID"));
  tuning->FOCN("Name > A")->SETVALUE(name);
  // Moves the parsed strings into the new tuning instead of copying them, so parsed no longer
  // holds them.
  if (TXMLNode* strings = parsed->FINDCHILD("Strings")) tuning->STEALNODE(strings);
  saveUserSync();
  // Makes the new tuning current so that LOADLV finds and selects its row.
  instrument->SETTUNING(dynamic_cast<TCvnInstrumentTuning*>(tuning));
  SETCURRENT(instrument);
  // The form node goes with the scratch node when the new row is selected.
  LOADLV(false);
}

void TCvnHomeInstruments::NEWINSTRUMENTWIZARD() {
  TCvnInstrument* instrument = CURRENT();
  if (!instrument || !instrument->ISFRETBOARD()) return;
  if (LV) LV->SetVisible(false);
  if (FHV) FHV->SetVisible(false);
  if (!Editor) {
    Editor = new TfrNewAxe(this);
    Editor->SetParent(this);
    Editor->SetBounds(0, pnlAxe ? pnlAxe->Top() + pnlAxe->Height() : 0, Width(),
                      Height() > 220 ? Height() - 220 : 0);
    Editor->SetAlign(alClient);
    Editor->OnChange = [this](TObject*) { UPDATEAXE(""); };
    Editor->SETONOK([this](TObject* sender) { WIZOK(sender); });
    Editor->SETONCANCEL([this](TObject* sender) { WIZCANCEL(sender); });
  }
  // Runs at each opening, as the editor is kept and would otherwise still show the instrument of
  // its last use.
  Editor->INIT(instrument);
  // Shown before UPDATEAXE, which draws the editor's instrument only while the editor is visible.
  Editor->SetVisible(true);
  TEMP()->FOCN("new_instr")->SETVALUE("fretboard");
  UPDATEAXE("");
}

void TCvnHomeInstruments::WIZOK(TObject*) {
  TCvnUserDataSync* sync = userSync();
  if (!Editor || !sync) return;
  const std::string wiz = TEMP()->VAL("wiz");
  TCvnInstrument* target = nullptr;
  std::string id;
  if (wiz == "CMD_NEW_INSTRU:") {
    id = uniqueID();
    if (!id.empty())
      target = dynamic_cast<TCvnInstrument*>(sync->INSTRUMENTS()->ADDNEWNODE("instrument"));
  } else if (wiz == "CMD_MOD_INSTRU:") {
    target = CURRENT();
    // Only the user's own instrument is rewritten.
    if (target && !target->ISCUSTOM()) target = nullptr;
    if (target) id = target->VAL("ID");
  }
  if (!target || id.empty()) return;
  Editor->SAVEINSTRUMENT(target);
  // Marks the node as edited here only if its name changes, as it does for a new one; a rewritten
  // instrument usually has its name already.
  if (target->Name != "instrument." + id) {
    target->Name = "instrument." + id;
    target->MARKEDITED();
  }
  target->FOCN("ID")->SETVALUE(id);
  saveUserSync();
  // Hidden first, so that UPDATEAXE below draws the current instrument and no longer the editor's.
  CLOSEWIZARD();
  target->SETTUNING(target->GETTUNINGS(0));
  SETCURRENT(target);
  UPDATEAXE("");
  LOADLV(false);
  LOADHV();
}

void TCvnHomeInstruments::WIZCANCEL(TObject*) {
  // Nothing is saved on this path; the drawing returns to the current instrument once the editor
  // is hidden.
  CLOSEWIZARD();
  UPDATEAXE("");
}

void TCvnHomeInstruments::CLOSEWIZARD() {
  if (Editor) Editor->SetVisible(false);
  // A hidden list is the sign that the wizard was open, so a call without one, as from RELOADSYNC,
  // leaves the list and the description as they are.
  if (LV && !LV->Visible()) {
    LV->SetVisible(true);
    if (FHV) FHV->SetVisible(true);
  }
}

void TCvnHomeInstruments::UPDATEAXE(const std::string&) {
  auto* view = dynamic_cast<TAxe*>(FAxe);
  if (!view) return;
  // While the editor is open the drawing follows its instrument, which is how each OnChange shows
  // at once.
  TCvnInstrument* instrument = Editor && Editor->Visible() ? Editor->Instrument() : CURRENT();
  if (instrument) view->LOADINSTRUMENT(instrument);
  view->CALCMETRICS();
  view->INVALIDATEME();
  if (pnlAxe) pnlAxe->Invalidate();
}

void TCvnHomeInstruments::ONLANGUAGE() {
  if (LV) LV->SetColumns({_S("Name"), _S("Tuning")});
  TCvnFrame::ONLANGUAGE();
}

bool TCvnHomeInstruments::RELOADSYNC() {
  CLOSEWIZARD();
  // The user file was read again: find the current instrument and its own
  // tuning by their IDs.
  const std::string tuningID = tuningID_;
  // May call SETCURRENT and overwrite tuningID_, hence the copy taken above.
  TCvnInstrument* instrument = CURRENT();
  if (instrument && !tuningID.empty()) {
    TCvnInstrumentTuning* tuning = instrument->GETTUNING();
    // Searches only if the instrument does not already hold the remembered tuning. Both the
    // tuning's ID and its instrument's must match, and trashed tunings are passed over.
    if (!tuning || tuning->VAL("ID") != tuningID) {
      if (TCvnUserDataSync* sync = userSync()) {
        TXMLNode* list = sync->TUNINGS();
        for (int32_t i = 0; i < list->Count(); ++i) {
          auto* t = dynamic_cast<TCvnInstrumentTuning*>(list->GETNODE(i));
          if (t && !t->ISTRASH() && t->VAL("ID") == tuningID &&
              t->VAL("InstrID") == instrument->VAL("ID")) {
            instrument->SETTUNING(t);
            break;
          }
        }
      }
    }
    SETCURRENT(instrument);
  }
  LOADLV(true);
  // LOADLV does this only after the page has been shown; here the selection must take effect
  // before that too.
  SELECTINSTRUMENT(nullptr);
  LOADHV();
  UPDATEAXE("");
  return true;
}
