/*
 * Exercises CVNSERVICES, a table of functions that create fretboards, keyboards and instrument
 * nodes. The fixture fills the table before each test and puts an empty one in its place
 * afterwards; the tests call the entries and cast the results to concrete types. The table, the
 * INSTRUMENTS catalogue and the note-name hook are globals, so a test relies on the teardown of
 * the one before it.
 */
#include "instruments/cvn_instrumentservices.h"

#include <gtest/gtest.h>

#include "instruments/cvn_axe.h"
#include "instruments/cvn_axestrings.h"
#include "instruments/cvn_instrument.h"
#include "instruments/cvn_keyboard2.h"
#include "platform/gui/gui_controls.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_services.h"
#include "ui/cvn_spin5.h"

namespace {

class Services : public ::testing::Test {
protected:
  void SetUp() override { INSTALLINSTRUMENTSERVICES(); }
  void TearDown() override {
    // Needed when a test stops at a failed ASSERT with a catalogue still loaded. It also runs when
    // INSTRUMENTS is already null, so it has to accept that.
    FREEINSTRUMENTS();
    CVNSERVICES = TCvnServices();
    SETMIDITONOTENAMEHOOK(nullptr);
  }
};

// A page that records what its hosted views report.
class ViewPage : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
  void ONAXECLICK(TObject* fretboard, const TAxeNoteInfoRec& info) override {
    // The suffix appears only when the sender is the page's own FAxe, so a test must set that
    // field before it fires a click.
    seen.push_back("click " + std::to_string(info.Midi) + (fretboard == FAxe ? " axe" : ""));
  }
  void ONAXEHOVER(TObject*, const TAxeNoteInfoRec& info) override {
    seen.push_back("hover " + std::to_string(info.Midi));
  }
  void ONVKEY(TObject*, TMouseButton, int32_t key) override {
    seen.push_back("key " + std::to_string(key));
  }
  void ONVKEYOVER(TObject*, TMouseButton, int32_t key) override {
    seen.push_back("over " + std::to_string(key));
  }
  std::vector<std::string> seen;
};

TEST_F(Services, PageViewsAreWiredToThePage) {
  TForm form;
  auto* page = TCvnFrame::CREATE<ViewPage>(&form);
  auto guitar = TXMLNode::CREATE<TCvnInstrument>("instrument");
  guitar->DEFAULTGUITAR(22);
  ASSERT_TRUE(CVNSERVICES.CreateAxe);
  auto* axe = dynamic_cast<TAxe*>(CVNSERVICES.CreateAxe(page, page, guitar.get()));
  ASSERT_NE(axe, nullptr);
  page->FAxe = axe;
  EXPECT_EQ(axe->Owner(), page);
  EXPECT_EQ(axe->Parent(), page);
  EXPECT_EQ(axe->HoverMode, hmRing);
  EXPECT_EQ(axe->Instrument, guitar.get());
  TAxeNoteInfoRec info;
  info.Midi = 64;
  // Fires the handler directly, with no mouse involved, to prove that the hook connected it to the
  // page: Midi 64 must arrive as "click 64 axe".
  axe->OnClick(axe, info);
  info.Midi = 65;
  axe->OnHover(axe, info);
  // A plain node is no instrument: the view stays without one.
  auto plain = TXMLNode::CREATE("instrument");
  auto* bare = dynamic_cast<TAxe*>(CVNSERVICES.CreateAxe(page, page, plain.get()));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->Instrument, nullptr);

  ASSERT_TRUE(CVNSERVICES.CreateKeyboard);
  auto* keys = dynamic_cast<TVKeyboard2*>(CVNSERVICES.CreateKeyboard(page, page, 24, 95));
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->Owner(), page);
  EXPECT_EQ(keys->KeyLow, 24);
  EXPECT_EQ(keys->KeyHigh, 95);
  // Colours keep blue in the third byte, so 0xC00000 is blue at 192.
  EXPECT_EQ(keys->HoverColorBlack, 0xC00000);
  keys->OnKeyDown(keys, mbLeft, 60);
  keys->OnKeyOver(keys, mbLeft, 61);
  EXPECT_EQ(page->seen, (std::vector<std::string>{"click 64 axe", "hover 65", "key 60", "over 61"}));
  // Done while guitar is still alive, because the fretboard's Instrument points to it without
  // owning it.
  RELEASEFRAME(page);
}

TEST_F(Services, NoteSpinnersShowNoteNames) {
  TNoteSpinner spinner;
  spinner.SETNUMBER(60);
  spinner.PlusButton->Click();
  EXPECT_EQ(spinner.RESOLVECAPTION(), "C#");
  spinner.MinusButton->Click();
  spinner.MinusButton->Click();
  spinner.SETNOTETYPE(ntDoReMi);
  spinner.SETSHOWOCTAVE(true);
  // 61 less two steps is 59, the B just below middle C: Si in this naming, and in octave 3 because
  // octave 4 starts at 60.
  EXPECT_EQ(spinner.RESOLVECAPTION(), "Si3");
}

TEST_F(Services, StringSkinsAreReadyForTheFretboard) {
  // Every steel skin has its layers; without them strings paint nothing.
  for (int k = 1; k <= 6; ++k) EXPECT_GT(SSD[k].Thickness, 0) << k;
  UNINSTALLINSTRUMENTSERVICES();
  UNINSTALLINSTRUMENTSERVICES();
}

TEST_F(Services, MakeAndFreeTheCatalogue) {
  ASSERT_TRUE(CVNSERVICES.CreateInstruments);
  ASSERT_TRUE(CVNSERVICES.FreeInstruments);
  // The instrument's own tuning list is empty; the ID Standard, expected from GETTUNING below,
  // occurs only in the second document.
  CVNSERVICES.CreateInstruments(
      "<StandardInstruments>\n<Instrument><ID>G</ID>\n<GuitarTunings/>\n</Instrument>\n"
      "</StandardInstruments>\n",
      "<Tunings><Tuning><ID>Standard</ID></Tuning></Tunings>\n");
  ASSERT_NE(INSTRUMENTS, nullptr);
  TCvnInstrument* guitar = INSTRUMENTS->GETINSTRUMENT(0);
  ASSERT_NE(guitar, nullptr);
  ASSERT_NE(guitar->GETTUNING(), nullptr);
  EXPECT_EQ(guitar->GETTUNING()->VAL("ID"), "Standard");
  CVNSERVICES.FreeInstruments();
  // The hook must also null the global. After the call above, guitar points to a freed object and
  // can't be used.
  EXPECT_EQ(INSTRUMENTS, nullptr);
}

TEST_F(Services, TheUsersLists) {
  ASSERT_TRUE(CVNSERVICES.InstrumentNode);
  std::unique_ptr<TXMLNode> instruments = CVNSERVICES.InstrumentNode("instruments");
  ASSERT_NE(instruments, nullptr);
  EXPECT_EQ(instruments->CLASSNAME(), "TCvnInstruments");
  EXPECT_EQ(instruments->Name, "instruments");
  auto* own = dynamic_cast<TCvnInstrument*>(instruments->ADDNEWNODE("instrument.a1"));
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->ISCUSTOM());

  std::unique_ptr<TXMLNode> tunings = CVNSERVICES.InstrumentNode("tunings");
  ASSERT_NE(tunings, nullptr);
  EXPECT_EQ(tunings->CLASSNAME(), "TCvnTunings");
  EXPECT_EQ(tunings->ADDNEWNODE("tuning.b2")->CLASSNAME(), "TCvnInstrumentTuning");

  // Names match by case, so Instruments with a capital gets null although instruments gets a list.
  for (const char* other : {"Instruments", "options", ""})
    EXPECT_EQ(CVNSERVICES.InstrumentNode(other), nullptr) << other;
}

TEST_F(Services, ADrillsInstrumentIsAnInstrumentWithItsPatch) {
  ASSERT_TRUE(CVNSERVICES.NewInstrumentNode);
  ASSERT_TRUE(CVNSERVICES.DefaultPatch);
  std::unique_ptr<TXMLNode> node = CVNSERVICES.NewInstrumentNode();
  ASSERT_NE(dynamic_cast<TCvnInstrument*>(node.get()), nullptr);
  EXPECT_EQ(CVNSERVICES.DefaultPatch(node.get()), 0);  // none set
  node->FOCN("Setup > DefaultPatch")->SETVALUE("33");
  EXPECT_EQ(CVNSERVICES.DefaultPatch(node.get()), 33);
  // A null node gives the same 0 as a node without a patch, so callers can't tell the two apart.
  EXPECT_EQ(CVNSERVICES.DefaultPatch(nullptr), 0);
}

}  // namespace
