// The Drills page's new-drill wizard over a small catalogue (a piano with
// one tuning, a guitar with three), driven by link clicks as the view makes
// them: the steps in order, the tuning step only for several tunings, tokens
// the page did not offer for the step, the title form (an empty title marked,
// the description kept as text), the drill made and listed with its tab
// opened or not, Escape, and the escaping of the offered names.
#include "home/cvn_home_drills.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "home/cvn_home.h"
#include "instruments/cvn_instrument.h"
#include "instruments/cvn_instrumentservices.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_pushbutton.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_drills.h"
#include "tests/home/tuning_text.h"
#include "tests/shell/admin_fixture.h"
#include "ui/cvn_hv.h"

namespace hometest {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A piano whose name holds markup, with one tuning; a guitar with three.
const char* const kCatalogue =
    "<StandardInstruments>"
    "<Instrument><ID>P</ID><Name>Piano</Name><Setup><Type>Keyboard</Type>"
    "</Setup><Tunings><Tuning><Name><A>Full</A></Name><MidiMin>21</MidiMin>"
    "<MidiMax>108</MidiMax></Tuning></Tunings></Instrument>"
    "<Instrument><ID>G</ID><Name>Guitar</Name><Setup><Type>Fretboard</Type>"
    "<StringCount>6</StringCount><FretCount>19</FretCount></Setup>\n"
    "<GuitarTunings/>\n"
    "</Instrument>"
    "</StandardInstruments>";

class DrillWizard : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    INSTALLHOMEMODULE();
    WriteData("users/u7/user.cfg", "<user><tabs><Home></Home></tabs></user>");
    Start("<config><users active=\"u7\"><u7></u7></users></config>");
    APPSTARTING(false);
    INSTALLINSTRUMENTSERVICES();
    MakeCatalogue();
    form->SetBounds(0, 0, 1000, 700);
    form->Show();
    home = CVNHOME();
    ASSERT_NE(home, nullptr);
    home->SetBounds(0, 0, 1000, 700);
    home->SHOW();
    home->OPENMENUITEM(miDrills);
    page = dynamic_cast<TCvnHomeDrills*>(home->PAGE(miDrills));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->FHV, nullptr);
  }
  void TearDown() override {
    platform::SetKeyboardShiftSource(nullptr);
    page = nullptr;
    AdminTest::TearDown();
    FREEINSTRUMENTS();
    UNINSTALLINSTRUMENTSERVICES();
  }
  static void MakeCatalogue() {
    FREEINSTRUMENTS();
    CREATEINSTRUMENTS(kCatalogue, "<Tunings>" + TuningText("Standard", {64, 59, 55, 50, 45, 40}) +
                                      TuningText("Drop D", {64, 59, 55, 50, 45, 38}) +
                                      TuningText("Open G", {62, 59, 55, 50, 43, 38}) +
                                      "</Tunings>");
    // Names that hold markup.
    INSTRUMENTS->GETINSTRUMENT(0)->FINDNODE("Name", false)->SETVALUE("Piano <b>&");
    INSTRUMENTS->GETINSTRUMENT(1)->GETTUNINGS(2)->FINDNODE("Name > A", false)->SETVALUE("Open <G>");
  }

  // A link click as the view reports it; whether the page took it.
  bool Click(const std::string& href) {
    bool handled = false;
    page->FHV->OnHotSpotClick(page->FHV, href, handled);
    return handled;
  }
  std::string Source() { return page->FHV->DocumentSource(); }
  // The token of the link of a step whose caption is shown; "" when none.
  std::string Token(const std::string& step, const std::string& caption) {
    const std::string source = Source();
    const std::string head = "<a href=\"wiz:" + step + "@";
    for (size_t at = source.find(head); at != std::string::npos; at = source.find(head, at + 1)) {
      const size_t from = at + head.size();
      const size_t end = source.find("\">", from);
      if (end != std::string::npos && source.compare(end + 2, caption.size(), caption) == 0 &&
          source.compare(end + 2 + caption.size(), 4, "</a>") == 0)
        return source.substr(from, end - from);
    }
    return std::string();
  }
  bool Choose(const std::string& step, const std::string& caption) {
    const std::string token = Token(step, caption);
    EXPECT_FALSE(token.empty()) << step << " " << caption;
    return Click("wiz:" + step + "@" + token);
  }
  std::string TrainerTitle(const std::string& code) {
    return admin->FTrainers->VAL(code + " > title");
  }
  // The guitar's tuning named name.
  TCvnInstrumentTuning* GuitarTuning(const std::string& name) {
    TCvnInstrument* guitar = INSTRUMENTS->GETINSTRUMENT(1);
    for (int32_t i = 0; i < guitar->TUNINGCOUNT(); ++i)
      if (guitar->GETTUNINGS(i)->VAL("Name > A") == name) return guitar->GETTUNINGS(i);
    return nullptr;
  }
  void StartWizard() {
    page->Button1->OnClick(page->Button1);
    Pump();
  }
  // Trainer WJN and the guitar in Drop D: the title form.
  void ToTheForm() {
    StartWizard();
    ASSERT_TRUE(Choose("trainer", TrainerTitle("WJN")));
    ASSERT_TRUE(Choose("instrument", "Guitar"));
    ASSERT_TRUE(Choose("tuning", GuitarTuning("Drop D")->NOTELIST(true)));
    ASSERT_TRUE(Has(Source(), "<form action=post>"));
  }
  void Submit(const std::string& title, const std::string& description) {
    page->HVFORM(page->FHV, "post", "", "", "", {{"title", title}, {"desc", description}});
    Pump();
  }
  bool InWizard() { return page->FHV->Visible() && !page->LV->Visible(); }
  bool InList() { return !page->FHV->Visible() && page->LV->Visible(); }

  TCvnHome* home = nullptr;
  TCvnHomeDrills* page = nullptr;
};

TEST_F(DrillWizard, TheTableHasItsColumnsAndNewDrillStartsTheWizard) {
  EXPECT_EQ(page->Button1->Caption(), "New drill");
  EXPECT_EQ(page->LV->ColumnWidth(0), 100);
  EXPECT_EQ(page->LV->ColumnWidth(1), 80);
  // The title column takes the rest, at least as wide as its caption and
  // titles need.
  EXPECT_EQ(page->LV->ColumnWidth(2),
            std::max(page->LV->ColumnContentWidth(2),
                     static_cast<QTreeWidget*>(page->LV->Widget())->viewport()->width() - 180));
  EXPECT_TRUE(InList());
  StartWizard();
  EXPECT_TRUE(InWizard());
  EXPECT_NE(page->TEMP()->FINDNODE("new", false), nullptr);
  const std::string source = Source();
  EXPECT_TRUE(Has(source, "<h1>Create new drill</h1>"));
  EXPECT_TRUE(Has(source, "<h2>Select drill trainer</h2>"));
  EXPECT_EQ(CountOf(source, "<a href=\"wiz:trainer@"), 3u);
  for (const char* code : {"HVR", "WJN", "TEST"})
    EXPECT_FALSE(Token("trainer", TrainerTitle(code)).empty()) << code;
  EXPECT_TRUE(Has(source, "<h3><a href=\"wiz:stop\">Cancel</a></h3>"));
}

TEST_F(DrillWizard, SeveralTuningsAddTheTuningStep) {
  StartWizard();
  ASSERT_TRUE(Choose("trainer", TrainerTitle("WJN")));
  std::string source = Source();
  EXPECT_TRUE(Has(source, "<h2>Trainer: " + TrainerTitle("WJN") + "</h2>"));
  EXPECT_TRUE(Has(source, "<h2>Select instrument</h2>"));
  EXPECT_EQ(CountOf(source, "<a href=\"wiz:instrument@"), 2u);
  ASSERT_TRUE(Choose("instrument", "Guitar"));
  source = Source();
  EXPECT_TRUE(Has(source, "<h2>Instrument: Guitar</h2>"));
  EXPECT_TRUE(Has(source, "<h2>Select tuning</h2>"));
  EXPECT_EQ(CountOf(source, "<a href=\"wiz:tuning@"), 3u);
  EXPECT_FALSE(Has(source, "<form"));
  const std::string dropD = GuitarTuning("Drop D")->NOTELIST(true);
  ASSERT_TRUE(Choose("tuning", dropD));
  source = Source();
  EXPECT_TRUE(Has(source, "<h2>Tuning: " + dropD + "</h2>"));
  EXPECT_TRUE(Has(source, "<h2>Title</h2>"));
  EXPECT_TRUE(Has(source, "<input type=text name=title size=50 "));
  EXPECT_TRUE(Has(source, "<input type=text name=desc  value=\"\" "));
  EXPECT_TRUE(Has(source, "<input type=submit value=\"Create new drill\" "));
  EXPECT_EQ(page->CHOSENTUNING(), GuitarTuning("Drop D"));
  EXPECT_EQ(page->TEMP()->VAL("trainer"), "WJN");
}

TEST_F(DrillWizard, OneTuningGoesStraightToTheTitleForm) {
  StartWizard();
  ASSERT_TRUE(Choose("trainer", TrainerTitle("HVR")));
  ASSERT_TRUE(Choose("instrument", "Piano &lt;b&gt;&amp;"));
  const std::string source = Source();
  EXPECT_TRUE(Has(source, "<h2>Instrument: Piano &lt;b&gt;&amp;</h2>"));
  EXPECT_FALSE(Has(source, "Select tuning"));
  EXPECT_FALSE(Has(source, "Tuning:"));
  EXPECT_TRUE(Has(source, "<form action=post>"));
}

TEST_F(DrillWizard, TokensNotOfferedForTheStepChooseNothing) {
  StartWizard();
  const std::string trainerToken = Token("trainer", TrainerTitle("WJN"));
  ASSERT_TRUE(Choose("trainer", TrainerTitle("WJN")));
  const std::string guitarToken = Token("instrument", "Guitar");
  // The catalogue made again: the offered instruments are gone.
  MakeCatalogue();
  struct Case {
    const char* what;
    std::string token;
  };
  const Case cases[] = {{"stale", guitarToken},
                        {"zero", "0"},
                        {"not a number", "x"},
                        {"empty", ""},
                        {"another step's", trainerToken},
                        {"a live object never offered", OBJ2STR(page)},
                        {"with text after it", guitarToken + "x"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(Click("wiz:instrument@" + c.token)) << c.what;
    EXPECT_EQ(page->CHOSENINSTRUMENT(), nullptr) << c.what;
    EXPECT_TRUE(Has(Source(), "<h2>Select instrument</h2>")) << c.what;
  }
  // The instruments of the new catalogue are offered now.
  ASSERT_TRUE(Choose("instrument", "Guitar"));
  EXPECT_EQ(page->CHOSENINSTRUMENT(), INSTRUMENTS->GETINSTRUMENT(1));
  // An instrument token at the tuning step, and a step the wizard has not.
  EXPECT_TRUE(Click("wiz:tuning@" + OBJ2STR(INSTRUMENTS->GETINSTRUMENT(1))));
  EXPECT_TRUE(Click("wiz:title@" + Token("tuning", GuitarTuning("Standard")->NOTELIST(true))));
  EXPECT_EQ(page->CHOSENTUNING(), nullptr);
  EXPECT_EQ(page->TEMP()->FINDNODE("title", false), nullptr);
  EXPECT_TRUE(Has(Source(), "<h2>Select tuning</h2>"));
}

TEST_F(DrillWizard, AnEmptyTitleIsMarkedAndTheDescriptionKeptAsText) {
  ToTheForm();
  const int32_t drills = admin->FDrills->COUNT();
  const std::string description = "a \"quoted\" <b>line</b> & 'more'";
  QLineEdit* title = nullptr;
  QLineEdit* desc = nullptr;
  QPushButton* submit = nullptr;
  for (const auto& c : page->FHV->FormControls()) {
    if (c.Name == "title") title = qobject_cast<QLineEdit*>(c.Control);
    if (c.Name == "desc") desc = qobject_cast<QLineEdit*>(c.Control);
    if (auto* b = qobject_cast<QPushButton*>(c.Control)) submit = b;
  }
  ASSERT_TRUE(title && desc && submit);
  QTest::keyClicks(title, "   ");
  desc->setText(QString::fromStdString(description));
  QTest::mouseClick(submit, Qt::LeftButton);
  Pump();
  EXPECT_TRUE(InWizard());
  EXPECT_EQ(admin->FDrills->COUNT(), drills);
  EXPECT_TRUE(Has(Source(), "<input type=text name=title size=50 "));
  EXPECT_TRUE(Has(Source(), ">&lt;--</td></tr>"));
  EXPECT_FALSE(Has(Source(), "<b>line"));
  desc = nullptr;
  for (const auto& c : page->FHV->FormControls())
    if (c.Name == "desc") desc = qobject_cast<QLineEdit*>(c.Control);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->text().toStdString(), description);
}

TEST_F(DrillWizard, ATitleMakesTheDrillListsItAndBringsTheTableBack) {
  struct Case {
    bool ctrl;
    bool opened;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    ToTheForm();
    const int32_t rows = page->LV->Count();
    const int32_t drills = admin->FDrills->COUNT();
    const size_t lines = log->Lines().size();
    platform::SetKeyboardShiftSource([c] { return c.ctrl ? TShiftState{ssCtrl} : TShiftState{}; });
    page->HVFORM(page->FHV, "post", "", "", "",
                 {{"title", "  Drop D riffs "}, {"desc", " \"Heavy\" <b> "}});
    // The form is answered once the view's own event is over.
    platform::Application().ProcessMessages();
    platform::SetKeyboardShiftSource(nullptr);
    ASSERT_EQ(admin->FDrills->COUNT(), drills + 1) << c.ctrl;
    TCvnDrill* drill = admin->FDrills->GETDRILLS(drills);
    EXPECT_EQ(drill->GETTITLE(), "Drop D riffs");
    EXPECT_EQ(drill->VAL("info > desc"), "\"Heavy\" <b>");
    EXPECT_EQ(drill->TYPECODE(), "WJN");
    EXPECT_NE(dynamic_cast<TCvnWjnDrill*>(drill), nullptr);
    // Stored with the guitar in the chosen tuning alone.
    EXPECT_TRUE(FILEEXISTS_W(admin->DIRUSERDRILLS() + "WJN/" + drill->GUID() + ".cvn3"));
    auto* instrument = dynamic_cast<TCvnInstrument*>(drill->INSTRUMENT());
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->VAL("Name"), "Guitar");
    ASSERT_EQ(instrument->TUNINGCOUNT(), 1);
    EXPECT_EQ(instrument->GETTUNINGS(0)->VAL("Name > A"), "Drop D");
    // The row is appended and selected.
    ASSERT_EQ(page->LV->Count(), rows + 1);
    EXPECT_EQ(page->LV->ItemIndex(), rows);
    EXPECT_EQ(page->LV->Cell(rows, 0), "WJN");
    EXPECT_EQ(page->LV->Cell(rows, 1), "00:00");
    EXPECT_EQ(page->LV->Cell(rows, 2), "Drop D riffs");
    EXPECT_EQ(page->DRILL(rows), drill);
    bool opened = false;
    const std::vector<std::string> now = log->Lines();
    for (size_t i = lines; i < now.size(); ++i)
      opened = opened || Has(now[i], "OpenTab begin " + drill->TABCODE());
    EXPECT_EQ(opened, c.opened) << c.ctrl;
    // 311 brings the table back, the choices forgotten.
    Pump();
    EXPECT_TRUE(InList()) << c.ctrl;
    EXPECT_EQ(Source(), "");
    EXPECT_EQ(page->TEMP()->Count(), 0);
    home->SHOW();
  }
}

// Drills read from their files keep their instruments unread until asked,
// the drills of one instrument sharing its markup. A change of one drill's
// instrument is that drill's alone: the others, their files and the
// catalogue stay as they were, and a new drill still takes the catalogue's
// instrument. A change of one drill's file that only its instrument shows
// reaches that drill at a reload, and no other.
TEST_F(DrillWizard, ChangingOneDrillsInstrumentLeavesTheOthersAndTheCatalogue) {
  TCvnInstrument* guitar = INSTRUMENTS->GETINSTRUMENT(1);
  TCvnInstrumentTuning* dropD = GuitarTuning("Drop D");
  const std::string catalogue = INSTRUMENTS->GETSOURCE();
  std::vector<std::string> guids, files, bytes;
  for (const char* title : {"Riffs", "Scales", "Chords"}) {
    TCvnDrill* made = admin->NEWDRILL(title, "", cvnWJN, guitar, dropD, false);
    ASSERT_NE(made, nullptr);
    guids.push_back(made->GUID());
    files.push_back(made->FileName);
    bytes.push_back(FILETOSTRING(made->FileName));
  }
  const std::string made = TCvnDrill::READ(files[0])->INSTRUMENT()->GETSOURCE();
  // Read as at the start.
  TUserDrills read(nullptr);
  read.LOAD(admin->DIRUSERDRILLS());
  std::vector<TCvnDrill*> drills;
  for (const std::string& guid : guids) {
    drills.push_back(read.FIND(guid));
    ASSERT_NE(drills.back(), nullptr);
  }
  const auto kept = [](TCvnDrill* drill) { return drill->FINDNODE("Instrument", false)->KEPTMARKUP(); };
  const std::shared_ptr<const std::string> shared = kept(drills[0]);
  ASSERT_NE(shared, nullptr);
  for (TCvnDrill* drill : drills) EXPECT_EQ(kept(drill), shared);

  // The first drill's low string retuned, and saved.
  const std::string low = "Tunings > Tuning > Strings > S6 > N1 > MIDI";
  auto* mine = dynamic_cast<TCvnInstrument*>(drills[0]->INSTRUMENT());
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->GETSOURCE(), made);
  ASSERT_EQ(mine->VAL(low), "38");
  mine->FINDNODE(low, false)->SETVALUE("36");
  drills[0]->SAVE("\t");
  EXPECT_EQ(TCvnDrill::READ(files[0])->INSTRUMENT()->VAL(low), "36");
  for (size_t i = 1; i < drills.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kept(drills[i]), shared);
    EXPECT_EQ(FILETOSTRING(files[i]), bytes[i]);
  }
  EXPECT_EQ(INSTRUMENTS->GETSOURCE(), catalogue);
  TCvnDrill* fresh = admin->NEWDRILL("More riffs", "", cvnWJN, guitar, dropD, false);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->INSTRUMENT()->GETSOURCE(), made);

  // The third drill's file changed elsewhere, in its instrument alone.
  {
    auto elsewhere = TCvnDrill::READ(files[2]);
    elsewhere->INSTRUMENT()->FINDNODE(low, false)->SETVALUE("33");
    elsewhere->SAVE("\t");
  }
  read.RELOAD(admin->DIRUSERDRILLS());
  ASSERT_EQ(read.FIND(guids[2]), drills[2]);
  ASSERT_EQ(read.FIND(guids[1]), drills[1]);
  EXPECT_EQ(kept(drills[1]), shared);
  EXPECT_EQ(drills[2]->INSTRUMENT()->VAL(low), "33");
  EXPECT_EQ(drills[1]->INSTRUMENT()->GETSOURCE(), made);
  EXPECT_EQ(drills[0]->INSTRUMENT()->VAL(low), "36");
}

TEST_F(DrillWizard, EscapeAndCancelForgetEveryChoice) {
  for (const char* how : {"escape", "cancel"}) {
    StartWizard();
    ASSERT_TRUE(Choose("trainer", TrainerTitle("TEST")));
    ASSERT_TRUE(Choose("instrument", "Guitar"));
    if (std::string(how) == "escape")
      EXPECT_TRUE(page->ONESCAPE());
    else
      EXPECT_TRUE(Click("wiz:stop"));
    EXPECT_TRUE(InList()) << how;
    EXPECT_EQ(page->TEMP()->Count(), 0) << how;
    EXPECT_EQ(Source(), "") << how;
    // The wizard's links do nothing while the table shows.
    EXPECT_FALSE(page->DOCMD("wiz:stop")) << how;
    EXPECT_FALSE(page->ONESCAPE()) << how;
    StartWizard();
    EXPECT_TRUE(Has(Source(), "<h2>Select drill trainer</h2>")) << how;
    EXPECT_EQ(page->CHOSENTRAINER(), nullptr) << how;
    EXPECT_TRUE(Click("wiz:stop"));
  }
}

TEST_F(DrillWizard, NamesAreShownAsText) {
  admin->FTrainers->FINDNODE("WJN > title", false)->SETVALUE("Scales <i>&</i>");
  StartWizard();
  EXPECT_TRUE(Has(Source(), ">Scales &lt;i&gt;&amp;&lt;/i&gt;</a>"));
  ASSERT_TRUE(Choose("trainer", "Scales &lt;i&gt;&amp;&lt;/i&gt;"));
  EXPECT_TRUE(Has(Source(), "<h2>Trainer: Scales &lt;i&gt;&amp;&lt;/i&gt;</h2>"));
  EXPECT_TRUE(Has(Source(), ">Piano &lt;b&gt;&amp;</a>"));
  ASSERT_TRUE(Choose("instrument", "Guitar"));
  EXPECT_TRUE(Has(Source(), "Open &lt;G&gt;</a>"));
  EXPECT_FALSE(Has(Source(), "<G>"));
}

}  // namespace
}  // namespace hometest
