// The instruments page over a small catalogue (a piano, then a guitar with
// two tunings) and the user's own tuning and instrument: the rows, the
// new-tuning form with its checks, the guarded deletes (answered by scripted
// dialogs), the editor's OK, the reload after a synchronisation and the
// escaping of the user's names.
#include "home/cvn_home_instruments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/appstrings.h"
#include "data/appstrings_tables.h"
#include "foundation/apputils.h"
#include "instruments/cvn_instrument.h"
#include "instruments/cvn_instrumentservices.h"
#include "instruments/cvn_newaxe.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_screen.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_userdata.h"
#include "tests/home/tuning_text.h"
#include "tests/shell/admin_fixture.h"

#include "tests/home/golden_text.h"

namespace hometest {
namespace {

// A plain, case-sensitive substring test. The page checks use it on whole HTML texts, so a
// fragment may span lines when it holds the same line breaks.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The guitar carries only an empty GuitarTunings element. Its tunings come from the second
// argument of CREATEINSTRUMENTS, so a test can change them without touching this text.
const char* const kCatalogue =
    "<StandardInstruments>"
    "<Instrument><ID>P</ID><Name>Piano</Name><Setup><Type>Keyboard</Type></Setup>"
    "<Tunings><Tuning><Name><A>Full</A></Name><MidiMin>21</MidiMin><MidiMax>108</MidiMax>"
    "</Tuning></Tunings></Instrument>"
    "<Instrument><ID>G</ID><Name>Guitar</Name><Setup><Type>Fretboard</Type>"
    "<StringCount>6</StringCount><FretCount>19</FretCount></Setup>\n"
    "<GuitarTunings/>\n"
    "</Instrument>"
    "</StandardInstruments>";

// Fixture with a fresh catalogue, user data and scripted dialogs for each test. Tests add user
// entries or swap the catalogue first and call Open afterwards, because the page's rows are
// checked as they stand right after opening. Commands then go straight to DOCMD and HVFORM, and
// the results are read from the list, the sync tree and the saved file.
class InstrumentsPage : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    Start();
    INSTALLINSTRUMENTSERVICES();
    // Drops any catalogue left standing before the small one is built, so rows and indexes count
    // from a known state.
    FREEINSTRUMENTS();
    const std::string tunings = "<Tunings>" + TuningText("Standard", {64, 59, 55, 50, 45, 40}) +
                                TuningText("Drop D", {64, 59, 55, 50, 45, 38}) + "</Tunings>";
    CREATEINSTRUMENTS(kCatalogue, tunings);
    // The client number goes into the ids of new entries: with 12 they begin with "c12n", and the
    // first one made is c12n1.
    admin->FUserLocal->SETCLIENTID("12");
    // Keeps each dialog's text and returns the answer held at that moment, so a test can change
    // the answer between two commands.
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      dialogs.push_back(d.Text());
      return answer;
    });
    form->SetBounds(0, 0, 900, 700);
    form->Show();
  }
  // The page goes first, while the instruments it shows still exist. The answerer captures this
  // fixture, so it is cleared before the fixture ends.
  void TearDown() override {
    if (page) RELEASEFRAME(page);
    page = nullptr;
    platform::SetDialogAnswerer(nullptr);
    FREEINSTRUMENTS();
    UNINSTALLINSTRUMENTSERVICES();
    AdminTest::TearDown();
  }
  // Borrowed from admin, which keeps ownership. It is fetched at each call, so no pointer is
  // carried across a reload.
  TCvnUserDataSync* sync() { return admin->FUserSync.get(); }
  // The user's tuning of the guitar and the user's own instrument.
  void AddUserEntries(const std::string& instrumentName = "Bari") {
    // The notes run from the lowest string to the highest, and InstrID "G" ties the tuning to the
    // catalogue's guitar.
    TXMLNode* t = sync()->TUNINGS()->ADDNEWNODE("tuning.c12n7");
    INSTRUMENTS->GETINSTRUMENT(1)->TUNINGFROMNOTELIST("D2 G2 D3 G3 B3 D4", t);
    t->FOCN("ID")->SETVALUE("c12n7");
    t->FOCN("InstrID")->SETVALUE("G");
    t->FOCN("Name > A")->SETVALUE("Open G");
    // A deleted tuning stays in the tree as trash. It is there to show that such an entry gets no
    // row.
    TXMLNode* gone = sync()->TUNINGS()->ADDNEWNODE("tuning.c12n8");
    gone->FOCN("InstrID")->SETVALUE("G");
    gone->SENDTOTRASH(true);
    auto* own =
        dynamic_cast<TCvnInstrument*>(sync()->INSTRUMENTS()->ADDNEWNODE("instrument.c12n5"));
    ASSERT_NE(own, nullptr);
    // Tuning index 1 is Drop D, which is why this instrument's row begins with D2 A2. The ID and
    // name are set after the load so that they are the values that remain.
    own->LOAD(INSTRUMENTS->GETINSTRUMENT(1), INSTRUMENTS->GETINSTRUMENT(1)->GETTUNINGS(1));
    own->FOCN("ID")->SETVALUE("c12n5");
    own->FOCN("Name")->SETVALUE(instrumentName);
    // The reload tests read this file back and edit it, so the entries have to be on disk and not
    // only in memory.
    sync()->SAVE("\t");
  }
  void Open() {
    page = TCvnFrame::CREATE<TCvnHomeInstruments>(form);
    page->SetBounds(0, 0, 900, 700);
    page->SHOW();
    Pump();
  }
  void Select(int32_t row) {
    page->LV->SetItemIndex(row);
    Pump();
  }
  // Stands in for the view sending the form. The instrument field holds a fixed "1" instead of the
  // handle the page writes there, yet the tuning is expected to land on the current guitar.
  void Submit(const std::string& notes, const std::string& name) {
    const THtmlFormResults results{
        {"instrument", "1"}, {"new_tuning_notes", notes}, {"new_tuning_name", name}};
    page->HVFORM(nullptr, "new_tuning", "", "", "", results);
    Pump();
  }
  // Builds the HTML afresh from the page's present state and ends every line with a break, which
  // the multi-line fragments in the checks rely on.
  std::string Page() {
    std::vector<std::string> lines;
    page->ONLOADHV(lines);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  }
  // Live entries only, in tree order, so a tuning just added is the last one. The pointers belong
  // to the sync tree and are of no use after a reload.
  std::vector<TCvnInstrumentTuning*> UserTunings() {
    std::vector<TCvnInstrumentTuning*> out;
    for (int32_t i = 0; i < sync()->TUNINGS()->Count(); ++i)
      if (auto* t = dynamic_cast<TCvnInstrumentTuning*>(sync()->TUNINGS()->GETNODE(i)))
        if (!t->ISTRASH()) out.push_back(t);
    return out;
  }

  // Null until Open has run. TearDown relies on this to skip a page that was never made.
  TCvnHomeInstruments* page = nullptr;
  std::vector<std::string> dialogs;
  int32_t answer = mrOk;
};

TEST_F(InstrumentsPage, RowsListBuiltInThenOwnTuningsThenOwnInstruments) {
  AddUserEntries();
  Open();
  TListView* lv = page->LV;
  // One piano row, two guitar tunings, one user tuning and one user instrument make five. The
  // trashed c12n8 adds none.
  ASSERT_EQ(lv->Count(), 5);
  EXPECT_EQ(lv->Cell(0, 0), "Piano");
  EXPECT_EQ(lv->Cell(1, 0), "Guitar");
  EXPECT_EQ(lv->Cell(1, 1), "E2 A2 D3 G3 B3 E4  - Standard");
  EXPECT_EQ(lv->Cell(2, 1), "D2 A2 D3 G3 B3 E4  - Drop D");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // whatever follows in the cell is left open.
  EXPECT_EQ(lv->Cell(3, 1).rfind(" (C) D2 G2 D3 G3 B3 D4  - Open G *", 0), 0u) << lv->Cell(3, 1);
  EXPECT_EQ(lv->Cell(4, 0), "Bari *");
  EXPECT_EQ(lv->Cell(4, 1).rfind(" (C) D2 A2", 0), 0u) << lv->Cell(4, 1);
  // The catalogue's second instrument starts current, on its first tuning.
  EXPECT_EQ(lv->ItemIndex(), 1);
  EXPECT_EQ(page->CURRENT()->VAL("ID"), "G");
  // A trashed instrument has no row.
  sync()->INSTRUMENTS()->GETNODE(0)->SENDTOTRASH(true);
  page->LOADLV(true);
  EXPECT_EQ(lv->Count(), 4);
  // The current tuning without a row keeps the selected index; past the end
  // it becomes the last row.
  Select(3);
  // Row 3 is the user's tuning, but the current instrument is the catalogue's guitar that the
  // tuning belongs to.
  TCvnInstrument* guitar = page->CURRENT();
  ASSERT_EQ(guitar->VAL("ID"), "G");
  sync()->TUNINGS()->GETNODE(0)->SENDTOTRASH(true);
  page->LOADLV(true);
  EXPECT_EQ(lv->Count(), 3);
  // Index 3 was selected and three rows are left, so the selection moves to the last valid index,
  // 2.
  EXPECT_EQ(lv->ItemIndex(), 2);
}

// The usual start is the second instrument, which does not exist here, so the page has to fall
// back to index 0.
TEST_F(InstrumentsPage, AOneInstrumentCatalogueStartsOnIt) {
  FREEINSTRUMENTS();
  CREATEINSTRUMENTS(
      "<StandardInstruments><Instrument><ID>P</ID><Name>Piano</Name><Setup><Type>Keyboard</Type>"
      "</Setup><Tunings><Tuning><Name><A>Full</A></Name><MidiMin>21</MidiMin>"
      "<MidiMax>108</MidiMax></Tuning></Tunings></Instrument></StandardInstruments>",
      "<Tunings/>");
  Open();
  ASSERT_EQ(page->LV->Count(), 1);
  EXPECT_EQ(page->LV->ItemIndex(), 0);
  ASSERT_NE(page->CURRENT(), nullptr);
  EXPECT_EQ(page->CURRENT()->VAL("ID"), "P");
}

TEST_F(InstrumentsPage, NewTuningFormInputsAndErrors) {
  // The notes are split at single spaces, so an extra space makes an empty note. A leading one
  // gives invalid note #1, and the double space after A2 gives #3. Both are expected as note
  // errors although the number of pieces is wrong too.
  const struct {
    const char* notes;
    const char* name;
    int32_t answer;
    const char* dialog;  // "" none
    const char* stored;  // the stored name, "" nothing
  } cases[] = {
      {"E2 A2 D3 G3 B3 E4", "Mine", mrOk, "", "Mine"},
      {"D2 A2 D3 G3 B3 E4", "  Drop  ", mrOk, "", "Drop"},
      {"E2 A2 D3 G3 B3 E4", "", mrYes, "You didn't write a name for this tuning. Proceed anyway?",
       "Custom"},
      {"E2 A2 D3 G3 B3 E4", " ", mrNo, "You didn't write a name for this tuning. Proceed anyway?",
       ""},
      {"E2 A2 D3 G3 B3", "Five", mrOk, "Error - You specified 5 strings, but 6 strings are needed.",
       ""},
      {" E2 A2 D3 G3 B3 E4", "Lead", mrOk, "Error - Invalid note #1", ""},
      {"E2 A2  D3 G3 B3 E4", "Twice", mrOk, "Error - Invalid note #3", ""},
      {"E2 A2 D3 G3 B3 H4", "Bad", mrOk, "Error - Invalid note #6", ""},
  };
  // One page serves all the cases, so stored tunings pile up. Each round therefore compares with
  // its own starting count and clears the recorded dialogs.
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.notes) + "|" + c.name);
    dialogs.clear();
    answer = c.answer;
    const size_t before = UserTunings().size();
    ASSERT_TRUE(page->DOCMD("CMD_NEW_TUNING:"));
    EXPECT_EQ(page->TEMP()->VAL("do > what"), "tuning");
    Submit(c.notes, c.name);
    if (*c.dialog) {
      ASSERT_FALSE(dialogs.empty());
      EXPECT_EQ(dialogs.back(), c.dialog);
    } else {
      EXPECT_TRUE(dialogs.empty());
    }
    const auto tunings = UserTunings();
    // An error, or No to the missing name, must leave the number of tunings as it was.
    if (!*c.stored) {
      EXPECT_EQ(tunings.size(), before);
      continue;
    }
    ASSERT_EQ(tunings.size(), before + 1);
    TCvnInstrumentTuning* t = tunings.back();
    const std::string id = t->VAL("ID");
    // The element name is the ID with "tuning." before it, and the two have to agree.
    EXPECT_EQ(t->Name, "tuning." + id);
    EXPECT_EQ(id.rfind("c12n", 0), 0u);
    EXPECT_EQ(t->VAL("InstrID"), "G");
    EXPECT_EQ(t->VAL("Name > A"), c.stored);
    // Turning the stored MIDI numbers back into names must give the typed text again, low string
    // first.
    EXPECT_EQ(t->MIDINOTELIST(true), c.notes);
    // Submitting alone must write the file; the test makes no separate save.
    EXPECT_TRUE(Contains(ReadData("users/unreg/user.sync"), "<tuning." + id + ">"));
    // The new row is selected, the description shown again.
    EXPECT_EQ(page->ROWTUNING(page->LV->ItemIndex()), t);
    EXPECT_EQ(page->TEMP()->FINDCHILD("do"), nullptr);
  }
  // The first one: the pre-filled notes, S1 the highest string.
  const auto tunings = UserTunings();
  ASSERT_FALSE(tunings.empty());
  EXPECT_EQ(tunings[0]->Name, "tuning.c12n1");
  // The typed order is low to high while the strings are numbered from the top. The last note, E4,
  // becomes S1 with MIDI 64, and the first, E2, becomes S6 with 40.
  EXPECT_EQ(tunings[0]->IVAL("Strings > S1 > N1 > MIDI", 0), 64);
  EXPECT_EQ(tunings[0]->IVAL("Strings > S6 > N1 > MIDI", 0), 40);
}

// The page's questions and errors are asked in the interface language.
TEST_F(InstrumentsPage, ItsBoxesSpeakTheInterfaceLanguage) {
  AddUserEntries();
  Open();
  // The tables the program registers at its start.
  REGISTERBUILTINTABLES();
  _S_LANGUAGE_SET("deu");
  // Cancelling keeps both entries, so row 4 is still there for the second question.
  answer = mrCancel;
  Select(3);
  ASSERT_TRUE(page->DOCMD("CMD_DEL_TUNING:"));
  Select(4);
  ASSERT_TRUE(page->DOCMD("CMD_DEL_INSTRU:"));
  // Back to the catalogue's guitar, since the new-tuning form is not offered on the user's own
  // instrument.
  Select(1);
  // The missing name is asked about before the notes are checked. Only Yes leads on to the note
  // error, so the first submit below gives two dialogs.
  answer = mrYes;
  ASSERT_TRUE(page->DOCMD("CMD_NEW_TUNING:"));
  Submit("E2 A2  D3 G3 B3 E4", "");
  ASSERT_TRUE(page->DOCMD("CMD_NEW_TUNING:"));
  Submit("E2 A2 D3 G3 B3", "Fünf");
  // The language is a global setting and is put back for later tests. The comparison below uses
  // texts already recorded, so the switch does not affect it.
  _S_LANGUAGE_SET("eng");
  EXPECT_EQ(dialogs,
            (std::vector<std::string>{
                "Stimmung Open G (D2 G2 D3 G3 B3 D4  - Open G *) löschen?",
                "Benutzerdefiniertes Instrument löschen: Bari",
                "Sie haben keinen Namen für diese Stimmung eingegeben. Trotzdem fortfahren?",
                "Fehler - Ungültige Note Nr. 3",
                "Fehler - Angegebene Saiten: 5; benötigt werden: 6.",
            }));
}

// The new-tuning form in the interface language: its heading, its Cancel
// link, the current tuning's heading and the help with its examples (the
// notes written as the form reads them); a tuning sent without a name is
// named in the language; the editor proposes the name in it too.
TEST_F(InstrumentsPage, TheNewTuningFormAndTheEditorSpeakTheInterfaceLanguage) {
  Open();
  REGISTERBUILTINTABLES();
  // The page was opened before the switch, so its texts have to be looked up when the form is
  // written and not kept from the opening.
  _S_LANGUAGE_SET("deu");
  Select(1);
  ASSERT_TRUE(page->DOCMD("CMD_NEW_TUNING:"));
  const std::string html = Page();
  for (const char* shown :
       {"<h2>Neue Stimmung f\u00FCr: Guitar</h2>", "<p><a href=abort>ABBRECHEN</a></p>",
        "<h2>Urspr\u00FCngliche/Standardstimmung: E2 A2 D3 G3 B3 E4  &ndash; Standard</h2>",
        "<li>Geben Sie von tief nach hoch Notennamen und Oktaven ein, zum Beispiel so:",
        "<li>Eingestrichenes C am Klavier: C4 oder Do4",
        "<li>E-Saite der Violine/Mandoline: E5 oder Mi5"})
    EXPECT_TRUE(Contains(html, shown)) << shown << "\n" << html;
  // Catches a phrase that is left in English beside its translation.
  for (const char* english :
       {"New tuning for", "CANCEL", "Original/standard", "From low to high", "Middle C"})
    EXPECT_FALSE(Contains(html, english)) << english;
  answer = mrYes;
  Submit("E2 A2 D3 G3 B3 E4", "");
  ASSERT_EQ(UserTunings().size(), 1u);
  // The fallback name is stored in the user's data in the language of the moment; in English the
  // same submit stores "Custom".
  EXPECT_EQ(UserTunings()[0]->VAL("Name > A"), "Benutzerdefiniert");
  ASSERT_TRUE(page->DOCMD("CMD_NEW_INSTRU:"));
  ASSERT_NE(page->Editor, nullptr);
  EXPECT_EQ(page->Editor->edName->Text(), "Guitar (benutzerdefiniert)");
  EXPECT_EQ(page->Editor->lbStaff->Caption(), "Notensystem");
  EXPECT_EQ(page->Editor->lbSound->Caption(), "Ton");
  // The sounds in German; an item's index and number stay its patch.
  TComboBox& sounds = *page->Editor->Patch;
  // The count is asserted first because the lookups below index into the list.
  ASSERT_EQ(sounds.ItemCount(), 112);
  EXPECT_EQ(sounds.ItemText(25), "Gitarre (Stahl)");
  EXPECT_EQ(sounds.ItemData(25), 25);
  // Comparing with the table alone would also pass if the table gave the English text back, so the
  // second check demands a real difference.
  EXPECT_EQ(sounds.ItemText(0), _S("Grand Piano"));
  EXPECT_NE(sounds.ItemText(0), "Grand Piano");
  page->WIZCANCEL(nullptr);
  _S_LANGUAGE_SET("eng");
}

TEST_F(InstrumentsPage, NewTuningFormIsPrefilledForTheCurrentGuitar) {
  Open();
  ASSERT_TRUE(page->DOCMD("CMD_NEW_TUNING:"));
  const std::string html = Page();
  // The hidden field holds the instrument's handle, which differs by run.
  const std::string token = std::to_string(page->CURRENT()->Handle());
  std::string stable = html;
  // The whole attribute is searched for, not just the number, since the same digits could turn up
  // elsewhere in the page.
  const std::string field = "name=instrument value=\"" + token + "\"";
  const size_t at = stable.find(field);
  ASSERT_NE(at, std::string::npos);
  // Only the copy is changed. The golden file can then match on every run, while the checks below
  // still read the real HTML.
  stable.replace(at, field.size(), "name=instrument value=\"HANDLE\"");
  ExpectGoldenText("instruments_new_tuning.html", stable);
  EXPECT_TRUE(Contains(html, "<h2>New tuning for: Guitar</h2>\n<form action=new_tuning>\n"));
  EXPECT_TRUE(Contains(html,
                       "<br><input size=32 maxlength=\"30\" type=text "
                       "name=new_tuning_notes value=\"E2 A2 D3 G3 B3 E4\" "));
  EXPECT_TRUE(Contains(html, "<p><a href=abort>CANCEL</a></p>\n<form/>\n"));
  // The same command that the form's Cancel link carries.
  ASSERT_TRUE(page->DOCMD("abort"));
  EXPECT_TRUE(Contains(Page(), "<h3>Instrument: Guitar</h3>"));
  // Not offered on the piano, nor on the user's own instrument.
  Select(0);
  ASSERT_TRUE(page->DOCMD("CMD_NEW_TUNING:"));
  // DOCMD returns true because it took the command. The missing "do" node shows that no form was
  // started.
  EXPECT_EQ(page->TEMP()->FINDCHILD("do"), nullptr);
}

TEST_F(InstrumentsPage, DeletingAsksAndActsOnlyOnOwnEntries) {
  AddUserEntries();
  Open();
  const std::string file = ReadData("users/unreg/user.sync");
  // Catalogue entries: nothing is asked, nothing changes.
  ASSERT_TRUE(page->DOCMD("CMD_DEL_TUNING:"));
  ASSERT_TRUE(page->DOCMD("CMD_DEL_INSTRU:"));
  ASSERT_TRUE(page->DOCMD("CMD_MOD_INSTRU:"));
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(page->Editor, nullptr);
  EXPECT_EQ(page->LV->Count(), 5);

  // Cancel leaves the file as it was.
  Select(3);
  answer = mrCancel;
  ASSERT_TRUE(page->DOCMD("CMD_DEL_TUNING:"));
  ASSERT_EQ(dialogs.size(), 1u);
  // The name comes first, then the row's text with its star but without the " (C) " mark.
  EXPECT_EQ(dialogs[0], "Delete tuning: Open G (D2 G2 D3 G3 B3 D4  - Open G *) ?");
  // Comparing the whole text shows that cancelling wrote no change at all.
  EXPECT_EQ(ReadData("users/unreg/user.sync"), file);
  Select(4);
  ASSERT_TRUE(page->DOCMD("CMD_DEL_INSTRU:"));
  EXPECT_EQ(dialogs.back(), "Delete custom instrument: Bari");
  EXPECT_EQ(ReadData("users/unreg/user.sync"), file);
  EXPECT_EQ(page->LV->Count(), 5);

  // OK trashes with a time stamp and saves; the first instrument is current.
  answer = mrOk;
  // Row 4 is still selected from the cancelled attempt, so the same command now goes through.
  ASSERT_TRUE(page->DOCMD("CMD_DEL_INSTRU:"));
  // The entry keeps its place in the tree and is only marked, which is why index 0 still finds it.
  EXPECT_TRUE(sync()->INSTRUMENTS()->GETNODE(0)->ISTRASH());
  EXPECT_NE(sync()->INSTRUMENTS()->GETNODE(0)->GETATTRIBUTE("tm"), "");
  EXPECT_NE(ReadData("users/unreg/user.sync"), file);
  EXPECT_EQ(page->LV->Count(), 4);
  EXPECT_EQ(page->CURRENT()->VAL("ID"), "P");
  EXPECT_EQ(page->LV->ItemIndex(), 0);

  // The deleted instrument stood below the tunings, so the user's tuning is still row 3.
  Select(3);
  ASSERT_TRUE(page->DOCMD("CMD_DEL_TUNING:"));
  // Both user tunings are trash now: c12n7 from this command, c12n8 from the start.
  EXPECT_TRUE(UserTunings().empty());
  EXPECT_EQ(page->LV->Count(), 3);
  EXPECT_EQ(page->LV->ItemIndex(), 1);  // the guitar's first tuning again
}

TEST_F(InstrumentsPage, EditorOkAddsAnOwnInstrument) {
  Open();
  ASSERT_TRUE(page->DOCMD("CMD_NEW_INSTRU:"));
  ASSERT_NE(page->Editor, nullptr);
  EXPECT_TRUE(page->Editor->Visible());
  EXPECT_FALSE(page->LV->Visible());
  // Accepts the editor's proposed values unchanged, as a click on OK would.
  page->WIZOK(nullptr);
  ASSERT_EQ(sync()->INSTRUMENTS()->Count(), 1);
  TXMLNode* made = sync()->INSTRUMENTS()->GETNODE(0);
  EXPECT_EQ(made->Name, "instrument.c12n1");
  EXPECT_EQ(made->VAL("ID"), "c12n1");
  EXPECT_FALSE(page->Editor->Visible());
  EXPECT_TRUE(page->LV->Visible());
  // The current instrument is the very node in the sync tree, not a copy of it.
  EXPECT_EQ(page->CURRENT(), made);
  // Three catalogue rows plus the new instrument, which comes last and is selected.
  EXPECT_EQ(page->LV->Count(), 4);
  EXPECT_EQ(page->LV->ItemIndex(), 3);
}

TEST_F(InstrumentsPage, ReloadAfterSyncKeepsTheCurrentOwnInstrument) {
  AddUserEntries();
  Open();
  Select(4);
  // Only the handle is kept, because the object behind it is replaced by the reload.
  const uint64_t before = page->CURRENT()->Handle();
  // Another computer renamed it; the file is read again.
  std::string text = ReadData("users/unreg/user.sync");
  const size_t at = text.find("Bari");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 4, "Baritone");
  WriteData("users/unreg/user.sync", text);
  // The order matters: admin reads the file into new entries first, then the page looks up its
  // current instrument among them.
  admin->RELOADSYNC();
  EXPECT_TRUE(page->RELOADSYNC());
  TCvnInstrument* now = page->CURRENT();
  ASSERT_NE(now, nullptr);
  // A different handle with the same ID shows that the page found the new object by its ID and did
  // not hold on to the old one.
  EXPECT_NE(now->Handle(), before);
  EXPECT_EQ(now->VAL("ID"), "c12n5");
  EXPECT_EQ(page->LV->ItemIndex(), 4);
  EXPECT_EQ(page->LV->Cell(4, 0), "Baritone *");
  EXPECT_TRUE(Contains(Page(), "<h3>Instrument: Baritone</h3>"));
}

TEST_F(InstrumentsPage, ReloadAfterSyncKeepsTheCurrentOwnTuning) {
  AddUserEntries();
  Open();
  Select(3);
  // The same text is written back, so any difference afterwards comes from the reload itself.
  WriteData("users/unreg/user.sync", ReadData("users/unreg/user.sync"));
  admin->RELOADSYNC();
  EXPECT_TRUE(page->RELOADSYNC());
  EXPECT_EQ(page->CURRENT()->VAL("ID"), "G");
  EXPECT_EQ(page->LV->ItemIndex(), 3);
  ASSERT_NE(page->ROWTUNING(3), nullptr);
  EXPECT_EQ(page->ROWTUNING(3)->VAL("ID"), "c12n7");
  // The guitar belongs to the catalogue and is not read again, but its chosen tuning is a user
  // entry. It must point to the newly read tuning, the same object as the row's.
  EXPECT_EQ(page->CURRENT()->GETTUNING(), page->ROWTUNING(3));
}

TEST_F(InstrumentsPage, UserNamesShowAsText) {
  AddUserEntries("<b>x</b>");
  Open();
  Select(4);
  const std::string html = Page();
  // Both checks are needed: the escaped name must appear, and the raw markup must not appear
  // anywhere else in the page.
  EXPECT_TRUE(Contains(html, "&lt;b&gt;x&lt;/b&gt;")) << html;
  EXPECT_FALSE(Contains(html, "<b>x</b>"));
}

}  // namespace
}  // namespace hometest
