// The user's drills: storing a new drill under a fresh name, reading the
// drills folder, finding drills, the defaults of their settings, and the
// administrator's new drills of each trainer and its drill tabs.
#include <gtest/gtest.h>

#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "tests/shell/admin_fixture.h"

namespace shelltest {
namespace {

// What the instrument layer makes for "Instrument".
class FakeInstrument : public TXMLNode {};

class Drills : public AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    TDateTime at = 0;
    ASSERT_TRUE(TRYENCODEDATETIME(2024, 1, 31, 17, 45, 2, 0, at));
    SETNOWSOURCE([at] { return at; });
    SETDRILLRANDOMSOURCE([this] {
      const int32_t n = numbers.empty() ? 517 : numbers.front();
      if (!numbers.empty()) numbers.erase(numbers.begin());
      return n;
    });
    Start();
    CVNSERVICES.NewInstrumentNode = [] { return std::unique_ptr<TXMLNode>(new FakeInstrument); };
    CVNSERVICES.DefaultPatch = [](TXMLNode* instrument) {
      return dynamic_cast<FakeInstrument*>(instrument) ? 25 : -1;
    };
    folder = admin->DIRUSERDRILLS();
  }
  void TearDown() override {
    SETNOWSOURCE(nullptr);
    SETDRILLRANDOMSOURCE(nullptr);
    AdminTest::TearDown();
  }
  // A new WJN drill, stored.
  TXmlFilePtr<TCvnDrill> NewDrill(const std::string& title) {
    auto drill = TCvnDrill::CREATEAS<TCvnWjnDrill>("WJN");
    drill->SETDRILLTYPE(cvnWJN);
    drill->SETTITLE(title);
    drill->SETDESC("desc of " + title);
    drill->INSTRUMENT()->FINDNODE("name", true)->SETVALUE("Guitar");
    EXPECT_TRUE(drill->SAVEME(folder));
    return TXmlFilePtr<TCvnDrill>(drill.release());
  }
  // A drill file's text with that guid (and an instrument when asked).
  static std::string DrillText(const std::string& guid, bool instrument = true) {
    return "<WJN><info><type>WJN</type><guid>" + guid + "</guid></info>" +
           (instrument ? "<Instrument><name>Bass</name></Instrument>" : "") + "</WJN>";
  }

  std::vector<int32_t> numbers;
  std::string folder;
};

TEST_F(Drills, ANewDrillIsStoredUnderItsGuidAndReadsBack) {
  auto drill = NewDrill("first");
  const std::string file = folder + "WJN/WJN20240131174502517.cvn3";
  EXPECT_EQ(drill->FileName, file);
  EXPECT_EQ(drill->GUID(), "WJN20240131174502517");
  EXPECT_EQ(drill->TABCODE(), "DRILL:WJN20240131174502517");
  const std::string bytes = cvntest::ReadBytes(file);

  auto back = TCvnDrill::READ(file);
  ASSERT_FALSE(back->LoadFailed);
  EXPECT_TRUE(back->OK());
  EXPECT_NE(dynamic_cast<FakeInstrument*>(back->FINDNODE("Instrument", false)), nullptr);
  EXPECT_EQ(back->GETTITLE(), "first");
  EXPECT_EQ(back->TYPECODE(), "WJN");
  back->SAVEAS(tmp.Path() + "again.cvn3", false);
  EXPECT_EQ(cvntest::ReadBytes(tmp.Path() + "again.cvn3"), bytes);

  // The same second and number again: another number, the first file kept.
  numbers = {517, 517, 604};
  auto second = NewDrill("second");
  EXPECT_EQ(second->GUID(), "WJN20240131174502604");
  EXPECT_EQ(cvntest::ReadBytes(file), bytes);
}

TEST_F(Drills, AGuidLoadedAlreadyIsDrawnAgain) {
  tmp.Write("data/users/unreg/drills/elsewhere/x.cvn3", DrillText("WJN20240131174502517"));
  admin->FDrills->LOAD(folder);
  ASSERT_EQ(admin->FDrills->COUNT(), 1);
  numbers = {517, 300};
  EXPECT_EQ(NewDrill("new")->GUID(), "WJN20240131174502300");
}

TEST_F(Drills, LoadingKeepsDrillsAndSkipsTheRest) {
  std::string deep10 = "data/users/unreg/drills/", deep11;
  for (int i = 1; i <= 10; ++i) deep10 += "d" + std::to_string(i) + "/";
  deep11 = deep10 + "d11/";
  tmp.Write(deep10 + "TEN.cvn3", DrillText("TEN"));
  tmp.Write(deep11 + "ELEVEN.cvn3", DrillText("ELEVEN"));
  const std::string broken = tmp.Write("data/users/unreg/drills/WJN/broken.cvn3", "<WJN><info>");
  const std::string bare =
      tmp.Write("data/users/unreg/drills/WJN/bare.cvn3", DrillText("BARE", false));
  const std::string named = tmp.Write("data/users/unreg/drills/WJN/NAMED7.cvn3", DrillText(""));
  tmp.Write("data/users/unreg/drills/WJN/bad-name.cvn3", DrillText("a b"));
  tmp.Write("data/users/unreg/drills/WJN/a_first.cvn3", DrillText("TWICE"));
  tmp.Write("data/users/unreg/drills/WJN/b_second.cvn3", DrillText("TWICE"));
  const std::string brokenBytes = cvntest::ReadBytes(broken);
  const std::string namedBytes = cvntest::ReadBytes(named);

  std::vector<int32_t> percents;
  admin->FDrills->LOAD(folder, [&](int32_t p) { percents.push_back(p); });
  std::vector<std::string> guids;
  for (int32_t i = 0; i < admin->FDrills->COUNT(); ++i)
    guids.push_back(admin->FDrills->GETDRILLS(i)->GUID());
  std::sort(guids.begin(), guids.end());
  EXPECT_EQ(guids, (std::vector<std::string>{"NAMED7", "TEN", "TWICE"}));
  EXPECT_EQ(admin->FDrills->FIND("TWICE")->FileName, folder + "WJN/a_first.cvn3");
  ASSERT_EQ(percents.size(), 7u);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(cvntest::ReadBytes(broken), brokenBytes);
  EXPECT_EQ(cvntest::ReadBytes(named), namedBytes);
  EXPECT_GE(log->Find("ERROR: UserDrills: " + broken + " cannot be read; skipped"), 0);
  EXPECT_GE(log->Find("ERROR: UserDrills: " + bare + " has no instrument; skipped"), 0);
  admin->FDrills->CLEAR();
  EXPECT_EQ(admin->FDrills->COUNT(), 0);
}

TEST_F(Drills, FindTakesTabCodesFileNamesAndGuids) {
  auto made = NewDrill("found");
  admin->FDrills->LOAD(folder);
  TCvnDrill* drill = admin->FDrills->FIND("WJN20240131174502517");
  ASSERT_NE(drill, nullptr);
  EXPECT_EQ(admin->FDrills->FIND(drill->TABCODE() + ".cvn3"), drill);
  EXPECT_EQ(admin->FDrills->FINDDRILL("DRILL:WJN20240131174502517"), drill);
  EXPECT_EQ(admin->FDrills->FIND("WJN2024"), nullptr);
  EXPECT_EQ(admin->FDrills->FIND(".WJN20240131174502517"), nullptr);
}

// ------------------------------------------------------------ the guid index

// Drills found by guid as they are added, removed, freed and changed.
class DrillIndex : public Drills {
protected:
  // A listed drill of that guid (set through the tree, as SAVEME sets it).
  TCvnDrill* Listed(const std::string& guid) {
    auto drill = TCvnDrill::CREATEAS<TCvnWjnDrill>("WJN");
    drill->FINDNODE("info > guid", true)->SETVALUE(guid);
    TCvnDrill* made = drill.get();
    admin->FDrills->ADD(std::move(drill));
    return made;
  }
  std::vector<TCvnDrill*> List() const { return admin->FDrills->Drills.Items; }
};

TEST_F(DrillIndex, AddedDrillsAreFoundAndRemovedOnesNoLonger) {
  TCvnDrill* a = Listed("A1");
  TCvnDrill* b = Listed("B2");
  TCvnDrill* c = Listed("C3");
  EXPECT_EQ(admin->FDrills->FIND("A1"), a);
  EXPECT_EQ(admin->FDrills->FIND("DRILL:B2.cvn3"), b);
  EXPECT_EQ(admin->FDrills->FIND("C3"), c);
  EXPECT_EQ(admin->FDrills->FIND("D4"), nullptr);

  TXmlFilePtr<TCvnDrill> taken = admin->FDrills->REMOVE(b);
  EXPECT_EQ(taken.get(), b);
  EXPECT_EQ(List(), (std::vector<TCvnDrill*>{a, c}));
  EXPECT_EQ(admin->FDrills->FIND("B2"), nullptr);
  EXPECT_EQ(admin->FDrills->FIND("C3"), c);
  // Not listed (any more): nothing to take.
  EXPECT_EQ(admin->FDrills->REMOVE(b), nullptr);
  EXPECT_EQ(admin->FDrills->REMOVE(nullptr), nullptr);
  // Out of the list, its changes concern the list no more.
  b->FINDNODE("info > guid", true)->SETVALUE("C3");
  EXPECT_EQ(admin->FDrills->FIND("C3"), c);
  taken.reset();

  // Added again, it is found again, at the end of the list.
  admin->FDrills->ADD(TCvnDrill::CREATE("TEST"));
  TCvnDrill* unnamed = List().back();
  EXPECT_EQ(admin->FDrills->FIND(""), unnamed);
  admin->FDrills->CLEAR();
  EXPECT_EQ(admin->FDrills->FIND("A1"), nullptr);
  EXPECT_EQ(admin->FDrills->FIND(""), nullptr);
}

TEST_F(DrillIndex, ADrillFreedWhileListedLeavesTheList) {
  TCvnDrill* a = Listed("A1");
  TCvnDrill* b = Listed("B2");
  a->FREE();
  EXPECT_EQ(List(), (std::vector<TCvnDrill*>{b}));
  EXPECT_EQ(admin->FDrills->FIND("A1"), nullptr);
  EXPECT_EQ(admin->FDrills->FIND("B2"), b);
  // Changed just before it goes: nothing of it stays behind.
  b->FINDNODE("info > guid", true)->SETVALUE("B3");
  b->FREE();
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(admin->FDrills->FIND("B3"), nullptr);
}

TEST_F(DrillIndex, AChangedGuidIsFoundUnderItsNewValue) {
  TCvnDrill* a = Listed("A1");
  TCvnDrill* b = Listed("B2");
  // Through the tree (a stored drill's new guid, a file read again).
  a->FINDNODE("info > guid", true)->SETVALUE("A9");
  EXPECT_EQ(admin->FDrills->FIND("A1"), nullptr);
  EXPECT_EQ(admin->FDrills->FIND("A9"), a);
  a->FINDNODE("info", false)->DELETENODE("guid");
  EXPECT_EQ(admin->FDrills->FIND("A9"), nullptr);
  EXPECT_EQ(admin->FDrills->FIND(""), a);
  // Written without a notice, then told.
  b->FINDNODE("info > guid", true)->Value = "B7";
  admin->FDrills->GUIDCHANGED(b);
  EXPECT_EQ(admin->FDrills->FIND("B2"), nullptr);
  EXPECT_EQ(admin->FDrills->FIND("B7"), b);
  // The drill's file read again with its stored guid.
  b->SETDRILLTYPE(cvnWJN);
  EXPECT_TRUE(b->SAVEME(folder));
  const std::string stored = b->GUID();
  EXPECT_EQ(admin->FDrills->FIND(stored), b);
  b->FINDNODE("info > guid", true)->SETVALUE("B8");
  EXPECT_EQ(admin->FDrills->FIND("B8"), b);
  b->LOAD(b->FileName, false);
  EXPECT_EQ(admin->FDrills->FIND("B8"), nullptr);
  EXPECT_EQ(admin->FDrills->FIND(stored), b);
}

// Which of two drills with one guid answers stays as it was: the first in
// the list, the later file skipped at load.
TEST_F(DrillIndex, OfDrillsSharingAGuidTheFirstListedAnswers) {
  tmp.Write("data/users/unreg/drills/WJN/a_first.cvn3", DrillText("TWICE"));
  tmp.Write("data/users/unreg/drills/WJN/b_second.cvn3", DrillText("TWICE"));
  admin->FDrills->LOAD(folder);
  ASSERT_EQ(admin->FDrills->COUNT(), 1);
  TCvnDrill* first = admin->FDrills->FIND("TWICE");
  EXPECT_EQ(first->FileName, folder + "WJN/a_first.cvn3");
  EXPECT_GE(log->Find("WARNING: UserDrills: " + folder + "WJN/b_second.cvn3 repeats the guid TWICE; skipped"),
            0);

  // Added with a guid listed already: the earlier one answers...
  TCvnDrill* later = Listed("TWICE");
  TCvnDrill* other = Listed("OTHER");
  EXPECT_EQ(admin->FDrills->FIND("TWICE"), first);
  // ...until it goes or takes another guid, and again once it is back.
  first->FINDNODE("info > guid", true)->SETVALUE("ELSE");
  EXPECT_EQ(admin->FDrills->FIND("TWICE"), later);
  other->FINDNODE("info > guid", true)->SETVALUE("TWICE");
  EXPECT_EQ(admin->FDrills->FIND("TWICE"), later);
  first->FINDNODE("info > guid", true)->SETVALUE("TWICE");
  EXPECT_EQ(admin->FDrills->FIND("TWICE"), first);
  TXmlFilePtr<TCvnDrill> gone = admin->FDrills->REMOVE(first);
  EXPECT_EQ(admin->FDrills->FIND("TWICE"), later);
  later->FREE();
  EXPECT_EQ(admin->FDrills->FIND("TWICE"), other);
}

// A drill comes back as the class of its type ("info" > "type", else the
// root's name), in its type's folder or not.
TEST_F(Drills, ADrillIsReadAsTheClassOfItsTypeWhereverItLies) {
  struct Case {
    const char* file;
    const char* root;
    const char* type;  // empty: none
    const char* kind;  // "test", "wjn" or "plain"
  };
  const Case cases[] = {
      {"WJN/a.cvn3", "WJN", "WJN", "wjn"},       {"HVR/b.cvn3", "HVR", "HVR", "test"},
      {"TEST/c.cvn3", "TEST", "TEST", "test"},   {"WJN/d.cvn3", "WJN", "HVR", "test"},
      {"HVR/e.cvn3", "HVR", "WJN", "wjn"},       {"elsewhere/f.cvn3", "X", "WJN", "wjn"},
      {"elsewhere/g.cvn3", "X", "KXV", "plain"}, {"WJN/h.cvn3", "WJN", "KXV", "plain"},
      {"TEST/i.cvn3", "WJN", "", "wjn"},
  };
  for (const Case& c : cases) {
    const std::string type = *c.type ? std::string("<type>") + c.type + "</type>" : "";
    const std::string file =
        tmp.Write(std::string("data/users/unreg/drills/") + c.file,
                  std::string("<") + c.root + "><info>" + type + "<guid>G1</guid></info><Instrument/></" +
                      c.root + ">");
    auto drill = TCvnDrill::READ(file);
    ASSERT_FALSE(drill->LoadFailed) << c.file;
    const std::string kind = dynamic_cast<TCvnTestDrill*>(drill.get())  ? "test"
                             : dynamic_cast<TCvnWjnDrill*>(drill.get()) ? "wjn"
                                                                          : "plain";
    EXPECT_EQ(kind, c.kind) << c.file;
    EXPECT_EQ(drill->GUID(), "G1") << c.file;
    EXPECT_TRUE(drill->OK()) << c.file;
  }
}

// A request to end the program (the session's SIGTERM) during the load of
// many drills: the load stops, the drills read so far are listed and no
// file is touched.
TEST_F(Drills, ALoadAskedToEndStopsWithTheDrillsReadSoFar) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 1; i <= 6; ++i) {
    const std::string name = "data/users/unreg/drills/WJN/D" + std::to_string(i) + ".cvn3";
    files.emplace_back(tmp.Write(name, DrillText("D" + std::to_string(i))), "");
    files.back().second = cvntest::ReadBytes(files.back().first);
  }
  std::vector<int32_t> percents;
  admin->FDrills->LOAD(folder, [&](int32_t p) {
    percents.push_back(p);
    if (percents.size() == 2) platform::Application().NoteQuitRequest();
  });
  platform::Application().NoteQuitRequest(false);
  EXPECT_EQ(admin->FDrills->COUNT(), 2);
  EXPECT_NE(admin->FDrills->FIND("D1"), nullptr);
  EXPECT_NE(admin->FDrills->FIND("D2"), nullptr);
  EXPECT_EQ(admin->FDrills->FIND("D3"), nullptr);
  EXPECT_EQ(percents.size(), 2u);
  EXPECT_GE(log->Find("UserDrills: the program is asked to end; 2 of 6 files read"), 0);
  for (const auto& [file, bytes] : files) EXPECT_EQ(cvntest::ReadBytes(file), bytes) << file;
  // Without the request every drill is read.
  admin->FDrills->LOAD(folder);
  EXPECT_EQ(admin->FDrills->COUNT(), 6);
}

TEST_F(Drills, SettingsReadTheirDefaults) {
  auto drill = TCvnDrill::CREATE("TEST");
  EXPECT_FALSE(drill->OK());
  EXPECT_EQ(drill->GETBEATDN(), 76);
  EXPECT_EQ(drill->GETBEATUP(), 77);
  EXPECT_EQ(drill->GETBEATMODE(), "D");
  EXPECT_EQ(drill->GETBALANCE(), 100);
  EXPECT_EQ(drill->GETLEADPATCH(), 25);
  EXPECT_EQ(drill->GETCHORDPATCH(), 25);
  EXPECT_EQ(drill->GETLEADOCTAVE(), 0);
  EXPECT_TRUE(drill->OK());  // the patch defaults made the instrument
  EXPECT_EQ(drill->GETTITLE(), "");
  drill->FINDNODE("mm > beat_dn", true)->SETVALUE("80");
  drill->FINDNODE("sound > lead", true)->SETVALUE("30");
  drill->FINDNODE("sound > octave", true)->SETVALUE("-1");
  EXPECT_EQ(drill->GETBEATDN(), 80);
  EXPECT_EQ(drill->GETBEATUP(), 80);
  EXPECT_EQ(drill->GETLEADPATCH(), 30);
  EXPECT_EQ(drill->GETCHORDPATCH(), 25);
  EXPECT_EQ(drill->GETLEADOCTAVE(), -1);
  TXMLNode* curve = drill->SPEEDCURVENODE();
  EXPECT_EQ(curve, drill->FINDNODE("mm > speed_curve", false));
}

TEST_F(Drills, PagesAndLocalOptions) {
  auto plain = TCvnDrill::CREATE("HVR");
  auto wjn = TCvnDrill::CREATEAS<TCvnWjnDrill>("WJN");
  auto test = TCvnDrill::CREATEAS<TCvnTestDrill>("TEST");
  EXPECT_EQ(plain->MODULE(true), nullptr);
  EXPECT_EQ(wjn->MODULE(true), nullptr);
  TCvnFrame* page = test->MODULE(false);
  ASSERT_NE(dynamic_cast<TCvnModule*>(page), nullptr);
  EXPECT_EQ(test->MODULE(true), page);
  EXPECT_EQ(static_cast<TCvnModule*>(page)->GETTABINFO(), nullptr);
  const uint64_t handle = page->Handle();
  test.reset();
  EXPECT_EQ(TObject::FromHandle(handle), nullptr);

  auto drill = NewDrill("local");
  auto* options = dynamic_cast<TDrillOptions*>(drill->LOCAL());
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->GETOPTIONDEFI("toolbar_item", 1), 1);
  EXPECT_EQ(options->Name, drill->GUID());
  EXPECT_EQ(drill->LOCAL(), options);
}

// ------------------------------------------------------------ new drills

// A copy of the instrument with only the tuning, as the instrument layer
// makes it; what it was given is recorded.
class NewDrills : public Drills {
protected:
  void SetUp() override {
    Drills::SetUp();
    CVNSERVICES.LoadInstrument = [this](TXMLNode* target, TXMLNode* from, TXMLNode* tuning) {
      loads.push_back({from, tuning});
      if (!dynamic_cast<FakeInstrument*>(target)) return false;
      target->COPYFROM(from);
      if (tuning) {
        TXMLNode* tunings = target->FINDNODE("Tunings", true);
        tunings->CLEARDATA(false);
        tunings->ADDNEWNODE("Tuning")->COPYFROM(tuning);
      }
      return true;
    };
    instrument->FINDNODE("Name", true)->SETVALUE("Guitar");
    TXMLNode* tunings = instrument->FINDNODE("Tunings", true);
    tunings->ADDNEWNODE("Tuning")->FINDNODE("Name", true)->SETVALUE("Standard");
    dropD = tunings->ADDNEWNODE("Tuning");
    dropD->FINDNODE("Name", true)->SETVALUE("Drop D");
  }
  bool Opened(const std::string& tabCode) { return log->Find("OpenTab begin " + tabCode) >= 0; }
  int32_t FilesInDrillsFolder() {
    return static_cast<int32_t>(MAKEFILELIST(folder, "", "*", 10, 0x80000).size());
  }

  std::unique_ptr<TXMLNode> instrument = TXMLNode::CREATE("Instrument");
  TXMLNode* dropD = nullptr;
  std::vector<std::pair<TXMLNode*, TXMLNode*>> loads;
};

TEST_F(NewDrills, EachTrainerMakesItsDrillStoredListedAndOpenedWhenAsked) {
  struct Case {
    TCvnModuleType type;
    const char* code;
    bool test;  // a test drill, else a scale-pattern drill
    bool open;
  };
  const Case cases[] = {
      {cvnHVR, "HVR", true, true}, {cvnWJN, "WJN", false, false}, {cvnTEST, "TEST", true, false}};
  for (const Case& c : cases) {
    const int32_t count = admin->FDrills->COUNT();
    TCvnDrill* drill =
        admin->NEWDRILL("Riffs <1>", "desc \"x\"", c.type, instrument.get(), dropD, c.open);
    ASSERT_NE(drill, nullptr) << c.code;
    EXPECT_EQ(dynamic_cast<TCvnTestDrill*>(drill) != nullptr, c.test) << c.code;
    EXPECT_EQ(dynamic_cast<TCvnWjnDrill*>(drill) != nullptr, !c.test) << c.code;
    ASSERT_EQ(admin->FDrills->COUNT(), count + 1);
    EXPECT_EQ(admin->FDrills->GETDRILLS(count), drill);
    EXPECT_EQ(drill->Name, c.code);
    EXPECT_EQ(drill->GUID(), std::string(c.code) + "20240131174502517");
    EXPECT_EQ(drill->FileName, folder + c.code + "/" + drill->GUID() + ".cvn3");
    EXPECT_EQ(loads.back(), std::make_pair(instrument.get(), dropD));
    EXPECT_EQ(Opened(drill->TABCODE()), c.open) << c.code;
    // What was stored reads back.
    auto back = TCvnDrill::READ(drill->FileName);
    ASSERT_FALSE(back->LoadFailed) << c.code;
    EXPECT_TRUE(back->OK());
    EXPECT_EQ(back->TYPECODE(), c.code);
    EXPECT_EQ(back->GETTITLE(), "Riffs <1>");
    EXPECT_EQ(back->VAL("info > desc"), "desc \"x\"");
    EXPECT_EQ(back->VAL("Instrument > Name"), "Guitar");
    EXPECT_EQ(back->VAL("Instrument > Tunings > Tuning > Name"), "Drop D");
    EXPECT_EQ(back->FINDNODE("Instrument > Tunings", false)->Count(), 1);
    // It reads back as the class that made it, so it has its page again.
    EXPECT_EQ(dynamic_cast<TCvnTestDrill*>(back.get()) != nullptr, c.test) << c.code;
    EXPECT_EQ(dynamic_cast<TCvnWjnDrill*>(back.get()) != nullptr, !c.test) << c.code;
  }
}

// A test drill's tab shows the drill's own page, when it is made and again
// after a new login, which reads the drill from its file.
TEST_F(NewDrills, ATestDrillsTabShowsItsOwnPageAlsoAfterALogin) {
  TCvnDrill* drill = admin->NEWDRILL("t", "", cvnTEST, instrument.get(), nullptr, false);
  ASSERT_NE(drill, nullptr);
  TCvnModule* page = admin->OPENDRILL(drill, false);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page, drill->MODULE(false));
  const std::string tab = drill->TABCODE();
  admin->CLOSEUSERTABS(true);
  admin->FDrills->LOAD(folder);
  TCvnDrill* again = admin->FDrills->FIND(tab);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(admin->OPENTAB(tab, true), nullptr);
  // A drill's tab without its drill has no page: the tab is marked bad.
  EXPECT_EQ(admin->OPENTAB("DRILL:TEST00000000000000123", true), nullptr);
}

// Asked to end while it logs in (the session's SIGTERM during a long
// start), the login opens no tab: a drill's tab would miss its drill and be
// dropped. The records stay for the next start.
TEST_F(NewDrills, ALoginAskedToEndOpensNoTabAndKeepsTheirRecords) {
  TCvnDrill* drill = admin->NEWDRILL("t", "", cvnTEST, instrument.get(), nullptr, true);
  ASSERT_NE(drill, nullptr);
  const std::string tab = drill->TABCODE();
  ASSERT_TRUE(Opened(tab));
  const int32_t records = admin->GETOPENTABCOUNT();
  ASSERT_GE(records, 2);

  platform::Application().NoteQuitRequest();
  const int mark = static_cast<int>(log->Lines().size());
  EXPECT_TRUE(admin->LOGIN(nullptr));
  platform::Application().NoteQuitRequest(false);
  EXPECT_EQ(log->Find("OpenTab begin " + tab, mark), -1);
  EXPECT_EQ(log->Find("LoadUserTabs begin", mark), -1);
  EXPECT_GE(log->Find("Login end: the program is asked to end", mark), 0);
  EXPECT_EQ(admin->GETOPENTABCOUNT(), records);
  EXPECT_NE(admin->USERTABS()->FINDNODE(tab, false), nullptr);
  EXPECT_EQ(admin->FDrills->COUNT(), 0);

  // The next login reads the drill and opens its tab again.
  const int again = static_cast<int>(log->Lines().size());
  EXPECT_TRUE(admin->LOGIN(nullptr));
  EXPECT_EQ(admin->FDrills->COUNT(), 1);
  EXPECT_GE(log->Find("OpenTab begin " + tab, again), 0);
  EXPECT_EQ(admin->GETOPENTABCOUNT(), records);
}

TEST_F(NewDrills, OtherTrainersOrNoInstrumentMakeNothing) {
  EXPECT_EQ(admin->NEWDRILL("t", "", cvnKXV, instrument.get(), nullptr, true), nullptr);
  EXPECT_EQ(admin->NEWDRILL("t", "", mtUnknown, instrument.get(), nullptr, true), nullptr);
  EXPECT_EQ(admin->NEWDRILL("t", "", cvnWJN, nullptr, nullptr, true), nullptr);
  EXPECT_EQ(admin->FDrills->COUNT(), 0);
  EXPECT_EQ(FilesInDrillsFolder(), 0);
  EXPECT_FALSE(Opened("DRILL:"));
  EXPECT_TRUE(loads.empty());
}

TEST_F(NewDrills, ADrillThatCannotBeStoredIsNotKept) {
  // A file where the type's folder belongs.
  tmp.Write("data/users/unreg/drills/WJN", "in the way");
  EXPECT_EQ(admin->NEWDRILL("t", "", cvnWJN, instrument.get(), nullptr, true), nullptr);
  EXPECT_EQ(admin->FDrills->COUNT(), 0);
  EXPECT_FALSE(Opened("DRILL:"));
  // An instrument the layer refuses.
  CVNSERVICES.LoadInstrument = [](TXMLNode*, TXMLNode*, TXMLNode*) { return false; };
  EXPECT_EQ(admin->NEWDRILL("t", "", cvnHVR, instrument.get(), nullptr, true), nullptr);
  EXPECT_EQ(admin->FDrills->COUNT(), 0);
  EXPECT_EQ(FilesInDrillsFolder(), 1);
}

TEST_F(NewDrills, OpenDrillOpensTheDrillsTab) {
  TCvnDrill* drill = admin->NEWDRILL("t", "", cvnWJN, instrument.get(), nullptr, false);
  ASSERT_NE(drill, nullptr);
  EXPECT_EQ(loads.back().second, nullptr);
  admin->OPENDRILL(drill, false);
  EXPECT_TRUE(Opened(drill->TABCODE()));
  EXPECT_NE(admin->USERTABS()->FINDNODE(drill->TABCODE(), false), nullptr);
  EXPECT_EQ(admin->OPENDRILL(nullptr, true), nullptr);
}

}  // namespace
}  // namespace shelltest
