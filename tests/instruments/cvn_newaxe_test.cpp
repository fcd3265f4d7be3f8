/*
 * Tests the form for a custom instrument by feeding it instruments built from markup and reading
 * back what it shows and writes. INIT loads a source instrument into the controls and into a copy
 * that the form owns and that keeps just the current tuning. Edits go to that copy, which the
 * tests read by node path, and SAVEINSTRUMENT carries it into a target trimmed to the string
 * count. A counter in the fixture records the change notices. The row controls exist only after
 * the first INIT, and strings count from 1 while Rows counts from 0.
 */
#include "instruments/cvn_newaxe.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "instruments/cvn_instrument.h"
#include "instruments/cvn_instrumentservices.h"
#include "shell/cvn_services.h"
#include "tests/support/image_compare.h"
#include "ui/cvn_spin5.h"

namespace {

// A fretted instrument: strings 1..count with their notes, skins for the
// strings given, and the other settings as asked.
std::string instrumentMarkup(const std::string& setup, const std::vector<int>& notes,
                             const std::vector<std::string>& skins,
                             const std::string& element = "Instrument") {
  std::string text = "<" + element + "><ID>G6</ID><Name>Guitar</Name><Setup>" + setup + "</Setup>";
  // An empty list leaves out the whole Skins node, while an empty entry leaves out just that
  // string: {"", "Steel1"} writes S2 alone. The outer S1, S2 and so on are the strings, and the
  // skin code sits in an S1 inside each.
  if (!skins.empty()) {
    text += "<Skins><Skin><Strings>";
    for (size_t i = 0; i < skins.size(); ++i)
      if (!skins[i].empty()) {
        const std::string s = "S" + INTTOSTR(static_cast<int64_t>(i + 1));
        text += "<" + s + "><S1>" + skins[i] + "</S1></" + s + ">";
      }
    // A second skin follows with Nylon3 for string 1, and below, the Open tuning with note 62
    // comes before Standard. Neither value may turn up in the form, which shows that it reads the
    // first skin and the current tuning.
    text += "</Strings></Skin><Skin><Strings><S1><S1>Nylon3</S1></S1></Strings></Skin></Skins>";
  }
  text += "<Tunings><Tuning><ID>Open</ID><Strings><S1><N1><MIDI>62</MIDI></N1></S1></Strings>"
          "</Tuning><Tuning><ID>Standard</ID><Strings>";
  for (size_t i = 0; i < notes.size(); ++i) {
    const std::string s = "S" + INTTOSTR(static_cast<int64_t>(i + 1));
    text += "<" + s + "><N1><MIDI>" + INTTOSTR(notes[i]) + "</MIDI></N1></" + s + ">";
  }
  text += "</Strings></Tuning></Tunings></" + element + ">";
  return text;
}

const std::vector<int> kStandard = {64, 59, 55, 50, 45, 40};
// Frets, patch and staff differ from what the form falls back to (21, 0 and the first staff), so a
// value that was not read shows up as a failure.
const std::string kSetup =
    "<StringCount>6</StringCount><FretCount>19</FretCount><DotsPosition>3,5,7,9</DotsPosition>"
    "<DefaultPatch>25</DefaultPatch><Staff>Treble8</Staff>";

std::unique_ptr<TCvnInstrument> makeInstrument(const std::string& markup) {
  auto instrument = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  instrument->SETSOURCE(markup);
  // The second tuning is the current one, as the user chose it.
  instrument->SETTUNING(instrument->GETTUNINGS(1));
  return instrument;
}

class NewAxe : public ::testing::Test {
protected:
  void SetUp() override {
    INSTALLINSTRUMENTSERVICES();
    frame = std::make_unique<TfrNewAxe>();
    // These checks run on each notice in every test: the sender is the form's copy, not the form,
    // and no notice may come while Tag is raised. Tests that count notices compare with the value
    // before their change.
    frame->OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, frame->Instrument());
      EXPECT_EQ(frame->Tag, 0);
      ++notices;
    };
  }
  void TearDown() override {
    // The frame is destroyed while the services it was made with are still installed; only then
    // are they reset.
    frame.reset();
    CVNSERVICES = TCvnServices();
  }
  void init(const std::string& markup) {
    // On a second call the assignment frees the previous source before INIT runs, so the form must
    // not keep using the old one between the two lines.
    source = makeInstrument(markup);
    frame->INIT(source.get());
  }
  // i is the string number, from 1. The row controls are null until the first INIT, so this and
  // the two helpers below need init() first.
  int note(int i) const { return frame->Rows[i - 1].Note->Number(); }
  std::string skin(int i) const {
    const TComboBox* s = frame->Rows[i - 1].Skin;
    return s->ItemIndex() >= 0 ? s->ItemText(s->ItemIndex()) : "";
  }
  bool shown(int i) const {
    const auto& r = frame->Rows[i - 1];
    EXPECT_EQ(r.Note->Visible(), r.Skin->Visible()) << i;
    EXPECT_EQ(r.Caption->Visible(), r.Skin->Visible()) << i;
    return r.Skin->Visible();
  }

  std::unique_ptr<TfrNewAxe> frame;
  std::unique_ptr<TCvnInstrument> source;
  int notices = 0;
};

TEST_F(NewAxe, ControlsAtTheirPlaces) {
  EXPECT_EQ(frame->Width(), 663);
  EXPECT_EQ(frame->Height(), 518);
  // A width or height of -1 is not checked; the two labels use it and have just their position
  // compared.
  const struct {
    TControl* control;
    int l, t, w, h;
  } places[] = {{frame->edName, 100, 5, 176, 23},     {frame->StringCount, 100, 47, 72, 23},
                {frame->FretCount, 100, 89, 72, 23},  {frame->edDots, 100, 131, 176, 23},
                {frame->Staff, 100, 173, 176, 23},    {frame->Patch, 100, 215, 176, 23},
                {frame->btnSave, 10, 264, 111, 40},   {frame->btnCancel, 166, 264, 110, 40},
                {frame->lbName, 10, 7, -1, -1},       {frame->lbSound, 10, 218, -1, -1}};
  for (const auto& p : places) {
    EXPECT_EQ(p.control->Left(), p.l) << p.control->Name();
    EXPECT_EQ(p.control->Top(), p.t) << p.control->Name();
    if (p.w >= 0) EXPECT_EQ(p.control->Width(), p.w) << p.control->Name();
    if (p.h >= 0) EXPECT_EQ(p.control->Height(), p.h) << p.control->Name();
  }
  EXPECT_EQ(frame->StringCount->Value(), 6);
  // This is the value before any INIT. An instrument without a fret count later sets it to 21, not
  // 12.
  EXPECT_EQ(frame->FretCount->Value(), 12);
  EXPECT_EQ(frame->edDots->Text(), "3,5,7,9,12,15,17,19,24");
  ASSERT_EQ(frame->Patch->ItemCount(), 112);
  for (int k : {0, 25, 111}) EXPECT_EQ(frame->Patch->ItemData(k), k);
  EXPECT_EQ(frame->Rows[0].Note, nullptr);
  EXPECT_EQ(frame->Instrument()->Name, "instrument");
}

TEST_F(NewAxe, RowsStackedOnTheFirstInit) {
  init(instrumentMarkup(kSetup, kStandard, {}));
  const auto first = frame->Rows;
  // Rows are 41 apart, a skin box of 31 and a gap of 10, so row 9 starts at 5 + 8 * 41 = 333 and
  // ends at 364. The note box is 25 high and starts 3 lower, which centres it beside the skin box.
  int top = 5;
  for (int i = 1; i <= 10; ++i) {
    const auto& r = frame->Rows[i - 1];
    EXPECT_EQ(r.Caption->Caption(), INTTOSTR(i));
    EXPECT_EQ(r.Caption->Left(), 301);
    EXPECT_EQ(r.Note->Left(), 329);
    EXPECT_EQ(r.Note->Width(), 80);
    EXPECT_EQ(r.Note->Height(), 25);
    EXPECT_EQ(r.Skin->Left(), 429);
    EXPECT_EQ(r.Skin->Width(), 200);
    EXPECT_EQ(r.Skin->Top(), top);
    EXPECT_EQ(r.Skin->Height(), 31);  // 25-pixel items
    EXPECT_EQ(r.Note->Top(), top + 3);
    EXPECT_EQ(r.Caption->Top() + r.Caption->Height() / 2, r.Note->Top() + 12);
    EXPECT_EQ(r.Note->Tag, i);
    EXPECT_EQ(r.Skin->Tag, i);
    EXPECT_EQ(r.Note->NumberMin(), 21);
    EXPECT_EQ(r.Note->NumberMax(), 84);
    EXPECT_TRUE(r.Note->ShowOctave());
    EXPECT_EQ(r.Skin->ItemCount(), 13);
    EXPECT_EQ(r.Skin->ItemText(0), "Nylon1");
    EXPECT_EQ(r.Skin->ItemText(12), "Wound7");
    top += 41;
  }
  // Nine rows fit the frame.
  EXPECT_LE(frame->Rows[8].Skin->Top() + frame->Rows[8].Skin->Height(), 518);
  EXPECT_EQ(frame->Staff->ItemCount(), 4);
  EXPECT_EQ(frame->Staff->ItemText(1), "Treble + octave");
  frame->INIT(source.get());
  // The second INIT makes no rows.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(frame->Rows[i].Note, first[i].Note);
    EXPECT_EQ(frame->Rows[i].Skin, first[i].Skin);
  }
  EXPECT_EQ(frame->Staff->ItemCount(), 4);
}

TEST_F(NewAxe, LoadsTheInstrumentAndItsCurrentTuning) {
  init(instrumentMarkup(kSetup, kStandard, {"Steel1", "Steel2", "Steel3", "Wound4", "Wound5",
                                            "Wound6"}));
  EXPECT_EQ(frame->edName->Text(), "Guitar custom");
  EXPECT_EQ(frame->edDots->Text(), "3,5,7,9");
  EXPECT_EQ(frame->StringCount->Value(), 6);
  EXPECT_EQ(frame->FretCount->Value(), 19);
  EXPECT_EQ(frame->Patch->ItemIndex(), 25);
  EXPECT_EQ(frame->Staff->ItemIndex(), 1);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(note(i), kStandard[i - 1]) << i;
  // Strings without a note take the one before them, so the hidden rows repeat 40, the note of
  // string 6.
  for (int i = 7; i <= 10; ++i) EXPECT_EQ(note(i), 40) << i;
  const char* skins[] = {"Steel1", "Steel2", "Steel3", "Wound4", "Wound5", "Wound6"};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(skin(i), skins[i - 1]) << i;
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(shown(i), i <= 6) << i;
  // The copy holds one tuning, the current one, as "Tuning".
  TXMLNode* tunings = frame->Instrument()->FINDNODE("Tunings", false);
  // With false as its second argument FINDNODE gives null for a missing path, so the pointer is
  // checked before use.
  ASSERT_NE(tunings, nullptr);
  ASSERT_EQ(tunings->Count(), 1);
  EXPECT_EQ(tunings->GETNODE(0)->Name, "Tuning");
  EXPECT_EQ(tunings->GETNODE(0)->VAL("ID"), "Standard");
  EXPECT_EQ(notices, 1);
  // Nothing was written to the source.
  EXPECT_EQ(source->VAL("Name"), "Guitar");
  EXPECT_EQ(source->FINDNODE("Tunings", false)->Count(), 2);
}

TEST_F(NewAxe, MissingNodesReadAsDefaults) {
  // One frame serves all the cases, so they also show that nothing stays from the case before: 4
  // strings return to 6, 15 frets to 21, and patch 7 to 0. An unknown staff code such as Alto
  // selects item 0, like a missing one.
  const struct {
    std::string markup;
    int strings, frets, patch, staff;
  } cases[] = {
      {instrumentMarkup("<DefaultPatch>7</DefaultPatch>", kStandard, {}), 6, 21, 7, 0},
      {instrumentMarkup("<StringCount>4</StringCount><Staff>Alto</Staff>", kStandard, {}), 4, 21,
       0, 0},
      {instrumentMarkup("<FretCount>15</FretCount><Staff>Bass8</Staff>", kStandard, {}), 6, 15, 0,
       3},
      {instrumentMarkup("<Staff>Bass</Staff>", kStandard, {}), 6, 21, 0, 2},
      {"<Instrument/>", 6, 21, 0, 0},
  };
  for (const auto& c : cases) {
    init(c.markup);
    EXPECT_EQ(frame->StringCount->Value(), c.strings) << c.markup;
    EXPECT_EQ(frame->FretCount->Value(), c.frets) << c.markup;
    EXPECT_EQ(frame->Patch->ItemIndex(), c.patch) << c.markup;
    EXPECT_EQ(frame->Staff->ItemIndex(), c.staff) << c.markup;
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(skin(i), "Wound2") << i;
    // Missing counts stay missing in the copy.
    if (c.markup.find("<FretCount>") == std::string::npos)
      EXPECT_EQ(frame->Instrument()->FINDNODE("Setup > FretCount", false), nullptr);
  }
  // The last case has no name, so only the added suffix is left, with its leading space.
  EXPECT_EQ(frame->edName->Text(), " custom");
}

TEST_F(NewAxe, MissingNotesAndSkinsFollowThePreviousRow) {
  // Row 1 has no row before it and takes Wound2. Row 3 repeats Steel1 from row 2, and rows 5 to 10
  // repeat note 50 and Wound5 from row 4.
  init(instrumentMarkup(kSetup, {64, 59, 55, 50}, {"", "Steel1", "", "Wound5"}));
  for (int i = 5; i <= 10; ++i) EXPECT_EQ(note(i), 50) << i;
  EXPECT_EQ(skin(1), "Wound2");
  EXPECT_EQ(skin(2), "Steel1");
  EXPECT_EQ(skin(3), "Steel1");
  EXPECT_EQ(skin(4), "Wound5");
  EXPECT_EQ(skin(10), "Wound5");
  // An unknown code selects nothing: the rows keep what they showed.
  init(instrumentMarkup(kSetup, kStandard, {"Gut9"}));
  // The values expected here come from the first init above. Gut9 matches no item, and the strings
  // after it name no skin of their own, so each row keeps its earlier selection.
  EXPECT_EQ(skin(1), "Wound2");
  EXPECT_EQ(skin(2), "Steel1");
  EXPECT_EQ(skin(10), "Wound5");
}

TEST_F(NewAxe, FewerStringsAreHiddenAndSavedTrimmed) {
  init(instrumentMarkup(kSetup, kStandard, {"Steel1", "Steel2", "Steel3", "Wound4", "Wound5",
                                            "Wound6"}));
  frame->StringCount->SetValue(4);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(shown(i), i <= 4) << i;
  frame->Rows[1].Note->SETNUMBER(60);
  // The target starts with its own ID and two tunings, so the checks show that saving replaces the
  // old content while the node keeps its name, instrument.u7.
  auto target = TXMLNode::CREATE<TCvnInstrument>("instrument.u7");
  target->SETSOURCE("<instrument.u7><ID>old</ID><Tunings><Tuning/><Tuning/></Tunings>"
                    "</instrument.u7>");
  frame->SAVEINSTRUMENT(target.get());
  EXPECT_EQ(target->Name, "instrument.u7");
  EXPECT_EQ(target->VAL("Setup > StringCount"), "4");
  // The name is written only when the user edits it.
  EXPECT_EQ(target->VAL("Name"), "Guitar");
  TXMLNode* skins = target->FINDNODE("Skins", false);
  TXMLNode* tunings = target->FINDNODE("Tunings", false);
  ASSERT_NE(skins, nullptr);
  ASSERT_NE(tunings, nullptr);
  EXPECT_EQ(skins->Count(), 1);
  EXPECT_EQ(tunings->Count(), 1);
  TXMLNode* skinStrings = target->FINDNODE("Skins > Skin > Strings", false);
  TXMLNode* noteStrings = target->FINDNODE("Tunings > Tuning > Strings", false);
  ASSERT_NE(skinStrings, nullptr);
  ASSERT_NE(noteStrings, nullptr);
  ASSERT_EQ(skinStrings->Count(), 4);
  ASSERT_EQ(noteStrings->Count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(skinStrings->GETNODE(i)->Name, "S" + INTTOSTR(i + 1));
    EXPECT_EQ(noteStrings->GETNODE(i)->Name, "S" + INTTOSTR(i + 1));
  }
  EXPECT_EQ(target->VAL("Tunings > Tuning > Strings > S2 > N1 > MIDI"), "60");
  EXPECT_EQ(target->VAL("Tunings > Tuning > Strings > S3 > N1 > MIDI"), "55");
  EXPECT_EQ(target->VAL("Skins > Skin > Strings > S4 > S1"), "Wound4");
  // The current tuning has to be the target's own node. A pointer into the form's copy would
  // dangle once the form is gone.
  EXPECT_EQ(target->GETTUNING(), tunings->GETNODE(0));
  EXPECT_EQ(target->VAL("Tunings > Tuning > ID"), "Standard");
}

TEST_F(NewAxe, CountsOutsideTheRangesAreShownAndSavedClamped) {
  std::vector<int> twelve;
  std::vector<std::string> skins;
  for (int i = 0; i < 12; ++i) {
    twelve.push_back(70 - i * 2);
    skins.push_back(i % 2 ? "Steel2" : "Wound3");
  }
  init(instrumentMarkup("<StringCount>12</StringCount><FretCount>30</FretCount>", twelve, skins));
  // Twelve strings and 30 frets come down to the upper limits, 9 and 24. The form has ten rows, so
  // the tenth stays hidden even at the maximum.
  EXPECT_EQ(frame->StringCount->Value(), 9);
  EXPECT_EQ(frame->FretCount->Value(), 24);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(shown(i), i <= 9) << i;
  auto target = TXMLNode::CREATE<TCvnInstrument>("instrument.u8");
  frame->SAVEINSTRUMENT(target.get());
  EXPECT_EQ(target->VAL("Setup > StringCount"), "9");
  EXPECT_EQ(target->VAL("Setup > FretCount"), "24");
  EXPECT_EQ(target->FINDNODE("Tunings > Tuning > Strings", false)->Count(), 9);
  EXPECT_EQ(target->FINDNODE("Skins > Skin > Strings", false)->Count(), 9);
  // Below the ranges, and a count that is no number, likewise.
  init(instrumentMarkup("<StringCount>1</StringCount><FretCount>x</FretCount>", kStandard, {}));
  // One string is raised to the lower limit of 3, and text that is no number gives 21, as a
  // missing count does. Unlike a missing count, both are written to the copy in corrected form.
  EXPECT_EQ(frame->StringCount->Value(), 3);
  EXPECT_EQ(frame->FretCount->Value(), 21);
  EXPECT_EQ(frame->Instrument()->VAL("Setup > StringCount"), "3");
  EXPECT_EQ(frame->Instrument()->VAL("Setup > FretCount"), "21");
}

TEST_F(NewAxe, ChangesWriteTheCopyAndNotifyWhenTheyAffectTheBoard) {
  init(instrumentMarkup(kSetup, kStandard, {}));
  TCvnInstrument* copy = frame->Instrument();
  EXPECT_EQ(notices, 1);
  // The cases run in order on one form, so the change to 7 strings comes before the edit of string
  // 7. Name and patch are written without a notice, while dots, counts, notes and skins give one
  // each. The dots text is stored exactly as typed.
  const struct {
    std::function<void()> change;
    const char* path;
    const char* value;
    int notices;
  } cases[] = {
      {[&] { frame->edName->SetText("Mine"); }, "Name", "Mine", 0},
      {[&] { frame->edDots->SetText("1, x,,99"); }, "Setup > DotsPosition", "1, x,,99", 1},
      {[&] { frame->FretCount->SetValue(22); }, "Setup > FretCount", "22", 1},
      {[&] { frame->StringCount->SetValue(7); }, "Setup > StringCount", "7", 1},
      {[&] { frame->Rows[6].Note->SETNUMBER(30); },
       "Tunings > Tuning > Strings > S7 > N1 > MIDI", "30", 1},
      {[&] {
         frame->Rows[2].Skin->SetItemIndex(4);
         // After setting a combo box by index the test calls the handler itself, here and for
         // patch and staff. The text, count and note setters reach the copy without that.
         frame->STRINGSKINCHANGE(frame->Rows[2].Skin);
       },
       "Skins > Skin > Strings > S3 > S1", "Steel2", 1},
      {[&] {
         frame->Patch->SetItemIndex(40);
         frame->PATCHCHANGE(frame->Patch);
       },
       "Setup > DefaultPatch", "40", 0},
  };
  for (const auto& c : cases) {
    const int before = notices;
    c.change();
    EXPECT_EQ(copy->VAL(c.path), c.value) << c.path;
    EXPECT_EQ(notices - before, c.notices) << c.path;
  }
  const char* codes[] = {"Treble", "Treble8", "Bass", "Bass8"};
  for (int item = 0; item < 4; ++item) {
    frame->Staff->SetItemIndex(item);
    frame->STAFFCHANGE(frame->Staff);
    EXPECT_EQ(copy->VAL("Setup > Staff"), codes[item]);
  }
  // No selection is written as Treble. The loop above ended on Bass8, so the value cannot be left
  // over from it.
  frame->Staff->SetItemIndex(-1);
  frame->STAFFCHANGE(frame->Staff);
  EXPECT_EQ(copy->VAL("Setup > Staff"), "Treble");

  // While the tag is raised nothing is written and nothing notified.
  const int before = notices;
  // Tag works as a counter, raised and lowered in pairs. The new values differ from those in the
  // copy, 5 against the old dots and 13 against 22 frets, so a write would show.
  ++frame->Tag;
  frame->edDots->SetText("5");
  frame->FretCount->SetValue(13);
  frame->Rows[0].Note->SETNUMBER(70);
  --frame->Tag;
  EXPECT_EQ(copy->VAL("Setup > DotsPosition"), "1, x,,99");
  EXPECT_EQ(copy->VAL("Setup > FretCount"), "22");
  EXPECT_EQ(notices, before);
}

TEST_F(NewAxe, SaveAndCancelButtons) {
  std::vector<std::string> clicks;
  // The handlers are set before INIT and must still be in place after it. Cancel is clicked first,
  // so swapped buttons would reverse the list.
  frame->SETONOK([&](TObject*) { clicks.push_back("ok"); });
  frame->SETONCANCEL([&](TObject*) { clicks.push_back("cancel"); });
  init(instrumentMarkup(kSetup, kStandard, {}));
  EXPECT_EQ(frame->btnSave->Caption(), "Save");
  EXPECT_EQ(frame->btnCancel->Caption(), "Cancel");
  EXPECT_EQ(frame->lbStaff->Caption(), "Staff");
  frame->btnCancel->OnClick(frame->btnCancel);
  frame->btnSave->OnClick(frame->btnSave);
  EXPECT_EQ(clicks, (std::vector<std::string>{"cancel", "ok"}));
}

TEST_F(NewAxe, PictureAfterInit) {
  init(instrumentMarkup(kSetup, kStandard, {"Steel1", "Steel2", "Steel3", "Wound4", "Wound5",
                                            "Wound6"}));
  // grab() draws the frame although it was never shown. The picture matches the frame's size of
  // 663 by 518 only at a device pixel ratio of 1, so the size checks come before the comparison.
  const QImage picture = frame->Widget()->grab().toImage();
  EXPECT_EQ(picture.width(), 663);
  EXPECT_EQ(picture.height(), 518);
  EXPECT_TRUE(cvntest::MatchesGolden(picture, "tests/instruments/golden/newaxe_guitar.png",
                                     {60, 0.02}));
}

}  // namespace
