// The playable-instrument list of a module: the built-in entries, the
// user's own definitions, the default and the selection, the select command
// and the instruments settings page.
#include "instruments/appinstruments.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/appstrings.h"
#include "platform/html/htmlview.h"
#include "shell/appadmin.h"
#include "shell/cvn_services.h"
#include "tests/support/temp_dir.h"

namespace {

// Stands in for the application's administrator: both data files land in the test's folder, UI
// updates are dropped, and page loads are counted so that a test can tell whether a command
// reloaded the page.
class TlistAdmin : public TAppAdmin {
public:
  TlistAdmin(TComponent* owner, std::string folder) : TAppAdmin(owner), folder_(std::move(folder)) {}
  std::string DATAFILENAME(const std::string& kind) override {
    // The name is appended to the folder as it stands, and Cfg() joins its path the same way; a
    // change to one has to be made in the other. Any kind but "sync" gets list.cfg.
    return folder_ + (kind == "sync" ? "list.sync" : "list.cfg");
  }
  void UPDATEUI(int32_t, int64_t) override {}
  void ONLOADHV(const std::string& page, std::vector<std::string>& lines) override {
    // Counted before the page name is looked at, so loads of other pages count too.
    ++reloads;
    if (page == "instruments") PAGEINSTRUMENTS(lines);
  }
  int reloads = 0;

private:
  std::string folder_;
};

class Instruments : public ::testing::Test {
protected:
  // The factory is put into CVNSERVICES before the administrator is created. The fixture's list
  // comes from its own call of that factory, and release() hands it over to the unique_ptr.
  void SetUp() override {
    folder = tmp.Sub("courses");
    CVNSERVICES = {};
    CVNSERVICES.CreatePlayableInstruments = NEWPLAYABLEINSTRUMENTS;
    owner = std::make_unique<TComponent>();
    admin = TAppAdmin::CREATE<TlistAdmin>(owner.get(), folder);
    list.reset(static_cast<TInstruments*>(NEWPLAYABLEINSTRUMENTS(admin).release()));
  }
  // Undoes SetUp in reverse: the list was made with the administrator, and the administrator under
  // the owner, so each goes before what it was built on. Clearing CVNSERVICES keeps the factory
  // out of later tests.
  void TearDown() override {
    list.reset();
    admin->FREE();
    owner.reset();
    CVNSERVICES = {};
  }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (int32_t i = 0; i < list->COUNT(); ++i) ids.push_back(list->ID(i));
    return ids;
  }
  // Reads the file on disk, not the administrator's options in memory, so text found here has
  // really been saved. A missing file gives an empty string.
  std::string Cfg() {
    std::ifstream in(folder + "list.cfg");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  cvntest::TempDir tmp;
  std::string folder;
  std::unique_ptr<TComponent> owner;
  TlistAdmin* admin = nullptr;
  std::unique_ptr<TInstruments> list;
};

}  // namespace

TEST_F(Instruments, BuiltInEntriesAreExact) {
  list->LOADX(true, true, true);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"piano", "guitar", "bass", "violin"}));
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list->GETINSTRUMENTS(i)->VAL("standard"), "1");
    EXPECT_EQ(list->GETINSTRUMENTS(i)->FINDCHILD("custom"), nullptr);
  }
  // One index past the end gives null, not an exception.
  EXPECT_EQ(list->GETINSTRUMENTS(4), nullptr);
  TInstrument* piano = list->GETINSTRUMENTS(0);
  EXPECT_EQ(piano->Name, "i");
  EXPECT_EQ(piano->VAL("name"), "Piano");
  EXPECT_EQ(piano->VAL("patch"), "0");
  EXPECT_EQ(piano->VAL("key_btm"), "36");
  EXPECT_EQ(piano->VAL("key_top"), "84");
  // The piano has a strings node without children and a key range; the guitar has filled strings
  // and no key_btm node at all. FINDCHILD shows whether a node exists, which an empty value alone
  // would not.
  EXPECT_EQ(piano->FINDCHILD("strings")->Count(), 0);
  TInstrument* guitar = list->GETINSTRUMENTS(1);
  TXMLNode* strings = guitar->FINDCHILD("strings");
  ASSERT_EQ(strings->Count(), 6);
  EXPECT_EQ(strings->Items(0)->Name, "s1");
  // s1 is the low string here: 40 for the guitar and 28, an octave lower, for the bass. The
  // fretboard view counts the other way, from the high string.
  EXPECT_EQ(guitar->VAL("strings > s1 > tuning"), "40");
  EXPECT_EQ(guitar->VAL("strings > s5 > style"), "S");
  EXPECT_EQ(guitar->VAL("strings > s6 > gauge"), "10");
  EXPECT_EQ(strings->Items(5)->Name, "s6");
  EXPECT_EQ(guitar->VAL("patch"), "25");
  EXPECT_EQ(guitar->FINDCHILD("key_btm"), nullptr);
  EXPECT_EQ(list->GETINSTRUMENTS(2)->VAL("strings > s1 > tuning"), "28");
  EXPECT_EQ(list->GETINSTRUMENTS(3)->VAL("strings > s4 > style"), "C");

  // A second load replaces the entries instead of adding to them: with the first flag off the
  // piano is gone and three ids remain, not seven.
  list->LOADX(false, true, false);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"guitar", "bass", "violin"}));
}

TEST_F(Instruments, UserDefinitionsJoinedByTabsAreAddedAsCustom) {
  // Tabs part the instruments, line breaks (with or without a carriage return) the fields, commas
  // the strings and slashes a string's parts. The blank entries between the tabs and the empty
  // string in ",," are skipped, which leaves two instruments after the four built-in ones and four
  // strings for the first.
  admin->OPTIONSETS("custom_instruments",
                    "name=Uke\r\nid=uke\r\nstrings=67/S/1, 60//2 ,,64,69/S\t\t \n"
                    "name=Organ\nid=organ\nkey_btm=low\nkey_top=96\nother=x");
  list->LOADX(true, true, true);
  ASSERT_EQ(list->COUNT(), 6);
  TInstrument* uke = list->GETINSTRUMENTS(4);
  EXPECT_EQ(uke->VAL("custom"), "1");
  EXPECT_EQ(uke->FINDCHILD("standard"), nullptr);
  EXPECT_EQ(uke->VAL("name"), "Uke");
  TXMLNode* strings = uke->FINDCHILD("strings");
  ASSERT_EQ(strings->Count(), 4);
  // An empty part followed by another gives an empty node; missing parts none.
  TXMLNode* s2 = strings->Items(1);
  ASSERT_NE(s2->FINDCHILD("style"), nullptr);
  EXPECT_EQ(s2->VAL("style"), "");
  EXPECT_EQ(s2->VAL("gauge"), "2");
  EXPECT_EQ(strings->Items(2)->Count(), 1);  // "64": the tuning only
  EXPECT_EQ(strings->Items(3)->Count(), 2);
  TInstrument* organ = list->GETINSTRUMENTS(5);
  EXPECT_EQ(organ->VAL("custom"), "1");
  EXPECT_EQ(organ->FINDCHILD("key_btm"), nullptr);  // "low" is no number
  EXPECT_EQ(organ->VAL("key_top"), "96");
  EXPECT_NE(organ->FINDCHILD("patch"), nullptr);  // missing keys give empty nodes
  EXPECT_EQ(organ->VAL("patch"), "");
}

TEST_F(Instruments, DefaultAndSelection) {
  EXPECT_EQ(list->GETDEFAULTID(), "");  // an empty list
  list->LOADX(true, true, false);
  EXPECT_EQ(list->GETDEFAULTID(), "piano");  // the first entry
  // An unknown id and an empty one are both ignored, so "bass" survives the next two calls.
  list->SETDEFAULTID("bass");
  list->SETDEFAULTID("harp");
  list->SETDEFAULTID("");
  EXPECT_EQ(list->GETDEFAULTID(), "bass");
  // The option itself takes any text; the check comes on reading. "mandolin" is not in the list,
  // so the default is returned, while "violin" below is found and wins over it.
  admin->OPTIONSETS("selected_instrument", "mandolin");
  EXPECT_EQ(list->GETSELECTEDID(), "bass");
  admin->OPTIONSETS("selected_instrument", "violin");
  EXPECT_EQ(list->GETSELECTEDID(), "violin");
}

TEST_F(Instruments, SelectCommandStoresSavesAndReloads) {
  list->LOADX(true, true, true);
  int changes = 0;
  // Adds 1 for the right sender and 100 for any other, so a total of 1 proves both a single notice
  // and its sender.
  list->OnChange = [&](TObject* sender) { changes += sender == list.get() ? 1 : 100; };
  admin->LOADHV(new THtmlViewer(owner.get()), "instruments");
  // Taken after the viewer's first load, which has already raised the counter.
  const int before = admin->reloads;
  EXPECT_TRUE(list->PROCESSCMD("instruments:select=bass"));
  EXPECT_EQ(admin->GETSELECTEDINSTRUMENT(), "bass");
  EXPECT_NE(Cfg().find("bass"), std::string::npos);  // saved at once
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(admin->reloads, before + 1);  // the page again
  // An unknown verb behind the "instruments:" prefix still counts as handled but changes nothing
  // and reloads nothing. Another prefix returns false, which leaves the command to others.
  EXPECT_TRUE(list->PROCESSCMD("instruments:other"));
  EXPECT_EQ(admin->GETSELECTEDINSTRUMENT(), "bass");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(list->PROCESSCMD("cmd:select=bass"));
  EXPECT_EQ(admin->reloads, before + 1);
}

TEST_F(Instruments, TheAdministratorsPageListsItsInstruments) {
  // The test deletes the string table at its end, so it first makes sure that none exists which it
  // did not create itself.
  ASSERT_EQ(THEAPPSTRINGS, nullptr);
  _S_SYSTEM_INIT(nullptr, nullptr, "", "en", 0);
  std::vector<std::string> lines;
  admin->PAGEINSTRUMENTS(lines);
  // Nothing is selected yet, so the first entry, the piano, is shown as plain text and left out of
  // the links. These lines come from the administrator's own list, not from the fixture's.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "<p>Selected instrument", "<p>Piano", "<p>Change instrument",
                       "<p><a href=\"instruments:select=guitar\">Guitar</a>",
                       "<p><a href=\"instruments:select=bass\">Bass</a>",
                       "<p><a href=\"instruments:select=violin\">Violin</a>"}));
  // The administrator hands link commands to its list and reloads its page.
  EXPECT_TRUE(admin->ONCMD("instruments:select=bass"));
  EXPECT_EQ(admin->fInstruments->GETSELECTEDID(), "bass");
  delete THEAPPSTRINGS;
}
