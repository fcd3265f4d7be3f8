// The user's drills: storing a new drill under a fresh name, reading the
// drills folder, finding drills, the defaults of their settings, and the
// administrator's new drills of each trainer and its drill tabs.
#include <gtest/gtest.h>

#include "foundation/apputils.h"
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
