// The number and note spinners: value rules, texts, the note names, the
// buttons' auto-repeat on the manual timer clock, the on/off box and the
// painted look.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "tests/instruments/log_capture.h"
#include "tests/support/image_compare.h"
#include "foundation/apputils.h"
#include "ui/cvn_spin5.h"

namespace {

class Spinner : public ::testing::Test {
protected:
  // The spinner starts at 0 with equal bounds, and several tests build on that. The handler stores
  // the number as it reads during the call, so the list also shows that the value is already set
  // when OnChange runs.
  void SetUp() override {
    TTimer::SETMANUALMODE(true);
    spin = new TNumberSpinner(&form);
    spin->SetParent(&form);
    spin->OnChange = [this](TObject*) { changes.push_back(spin->Number()); };
  }
  // The keyboard source, the naming hook and the timer mode are shared beyond one test. Hooks set
  // by a test may refer to its local variables and must not remain after it.
  void TearDown() override {
    platform::SetKeyboardModifiersForTests(nullptr);
    SETMIDITONOTENAMEHOOK(nullptr);
    TTimer::SETMANUALMODE(false);
  }
  // Replaces the keyboard state with a fixed one until the next call or TearDown. The flags are
  // captured by value because the function object outlives this call.
  void Keys(bool shift, bool ctrl) {
    platform::SetKeyboardModifiersForTests([shift, ctrl]() {
      platform::TShiftKeys k;
      k.Shift = shift;
      k.Ctrl = ctrl;
      return k;
    });
  }
  static QWidget* W(TWinControl* c) { return c->Widget(); }

  TForm form;
  TNumberSpinner* spin = nullptr;
  std::vector<int32_t> changes;
};

// The lower bound stays 0. With Loop, 10 plus one gives 0 and 0 minus one gives 10; without it the
// value stays at the bound. LastInc tells the direction of the click, so it is 1 even when 10
// stays 10.
TEST_F(Spinner, WrapsAtTheBoundsOnlyWithLoop) {
  struct Case {
    bool loop;
    int32_t start;
    bool plus;
    int32_t expected;
  } cases[] = {{true, 10, true, 0}, {true, 0, false, 10}, {false, 10, true, 10}, {false, 0, false, 0},
               {true, 5, true, 6},  {false, 5, false, 4}};
  spin->SETNUMBERMAX(10);
  for (const Case& c : cases) {
    spin->Loop = c.loop;
    spin->SETNUMBER(c.start);
    (c.plus ? spin->PlusButton : spin->MinusButton)->Click();
    EXPECT_EQ(spin->Number(), c.expected) << c.start << (c.plus ? " plus" : " minus") << c.loop;
    EXPECT_EQ(spin->LastInc(), c.plus ? 1 : -1);
  }
}

TEST_F(Spinner, RegistersWithTheObjectRegistry) {
  std::vector<TObject*> added, loaded, removed;
  // The hooks go in after SetUp has built its own spinner, so that one does not appear in the
  // added list.
  OBJECTONADD = [&](TObject* o) { added.push_back(o); };
  OBJECTONLOAD = [&](TObject* o) { loaded.push_back(o); };
  OBJECTONDEL = [&](TObject* o) { removed.push_back(o); };
  auto* other = new TNumberSpinner(&form);
  other->BeginLoading();
  other->LOADED();
  delete other;
  // The hooks are taken out before the test ends. The fixture's spinner is destroyed after this
  // body, when the vectors the hooks refer to no longer exist.
  OBJECTONADD = nullptr;
  OBJECTONLOAD = nullptr;
  OBJECTONDEL = nullptr;
  EXPECT_EQ(added, (std::vector<TObject*>{other}));
  EXPECT_EQ(loaded, (std::vector<TObject*>{other}));
  EXPECT_EQ(removed, (std::vector<TObject*>{other}));
}

// Equal bounds mean no limit. A new spinner has such bounds, so one click goes from 0 to -1, and
// -500 is stored as it is.
TEST_F(Spinner, EqualBoundsDoNotClamp) {
  spin->MinusButton->Click();
  EXPECT_EQ(spin->Number(), -1);
  spin->SETNUMBER(-500);
  EXPECT_EQ(spin->Number(), -500);
}

// Shift steps by 10, Ctrl by 20 and both together by 30. The bound still applies: 80 plus 30 would
// be 110 and ends at 100.
TEST_F(Spinner, ModifierKeysChooseTheStep) {
  struct Case {
    bool shift, ctrl;
    int32_t start, expected;
  } cases[] = {{false, false, 0, 1}, {true, false, 0, 10}, {false, true, 0, 20},
               {true, true, 0, 30},  {true, true, 80, 100}, {true, false, 20, 10}};
  // An upper bound other than the lower one is needed here, since equal bounds would switch the
  // clamping off.
  spin->SETNUMBERMAX(100);
  for (const Case& c : cases) {
    Keys(c.shift, c.ctrl);
    spin->SETNUMBER(c.start);
    // The direction follows from the expected value, so 20 to 10 with Shift uses the minus button.
    if (c.expected >= c.start)
      spin->PlusButton->Click();
    else
      spin->MinusButton->Click();
    EXPECT_EQ(spin->Number(), c.expected) << c.shift << c.ctrl << c.start;
  }
}

TEST_F(Spinner, OnChangeOnEverySetButNotFromTheBoundsOrWhileLoading) {
  spin->SETNUMBERMAX(10);
  spin->SETNUMBER(4);
  // Setting the same 4 again is reported as well, so a handler cannot take a call to mean that the
  // number differs.
  spin->SETNUMBER(4);
  EXPECT_EQ(changes, (std::vector<int32_t>{4, 4}));
  spin->SETNUMBERMAX(2);  // clamps the value silently
  EXPECT_EQ(spin->Number(), 2);
  spin->SETNUMBERMIN(1);
  // The 7 is set while loading and raises no event. After LOADED the number is 2, the upper bound,
  // and the list still has its two entries.
  spin->BeginLoading();
  spin->SETNUMBER(7);
  spin->LOADED();
  EXPECT_EQ(spin->Number(), 2);
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(Spinner, AnAbortedClickChangesNothing) {
  int calls = 0;
  // The handler runs before the number changes and answers through the reference. Setting aborted
  // drops both the step and OnChange.
  spin->OnButtonClick = [&](TObject*, TObject* button, bool& aborted) {
    ++calls;
    EXPECT_EQ(button, spin->PlusButton);
    aborted = true;
  };
  spin->PlusButton->Click();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(spin->Number(), 0);
  EXPECT_TRUE(changes.empty());
}

TEST_F(Spinner, Texts) {
  // Comma places the decimal point, so 5 with two places reads 0.05. The plus sign is also given
  // to zero, and padding fills with spaces on the left up to the width. {1} stands for the number,
  // and a caption without it is replaced by the bare number. The ending in double brackets is
  // dropped for exactly 1 and kept in its own case otherwise, so 0 and -1 read as plurals. The
  // last row is the lowest int32_t, which has no positive counterpart.
  struct Case {
    int32_t comma;
    bool plus;
    int32_t padding;
    const char* caption;
    int32_t number;
    const char* text;
  } cases[] = {
      {2, false, 0, "", 5, "0.05"},
      {2, false, 0, "", -5, "-0.05"},
      {2, false, 0, "", 120, "1.20"},
      {2, true, 0, "", 0, "+0.00"},
      {1, false, 0, "", 1234, "123.4"},
      {0, false, 4, "", 7, "   7"},
      {0, false, 0, " Repeat notes {1} times", 5, " Repeat notes 5 times"},
      {0, false, 0, "{1} bar((s))", 1, "1 bar"},
      {0, false, 0, "{1} bar((s))", 3, "3 bars"},
      {0, false, 0, "{1} bar((s))", 0, "0 bars"},
      {0, false, 0, "{1} bar((s))", -1, "-1 bars"},
      {0, false, 0, "{1} BAR((S))", 2, "2 BARS"},
      {0, false, 0, "no value here", 8, "8"},
      {0, false, 0, "", -2147483647 - 1, "-2147483648"},
  };
  // One spinner serves all rows, so each row sets every property to leave nothing over from the
  // row before. The bounds are still equal, so 1234 and the negative numbers are not clamped.
  for (const Case& c : cases) {
    spin->SETCOMMA(c.comma);
    spin->SETPLUSIFPOSITIVE(c.plus);
    spin->SETNUMBERPADDING(c.padding);
    spin->SetCaption(c.caption);
    spin->SETNUMBER(c.number);
    EXPECT_EQ(spin->RESOLVECAPTION(), c.text) << c.caption << " " << c.number;
  }
  spin->SETNUMBERPADDING(25);
  EXPECT_EQ(spin->NumberPadding(), 20);
}

TEST_F(Spinner, CaptionTailIsCutAfterOneHundredUnitsThenRewrittenThenPluralised) {
  // Of the 120 units after the placeholder 100 remain. The number in front does not count towards
  // them.
  spin->SetCaption("{1}" + std::string(120, 'x'));
  EXPECT_EQ(spin->RESOLVECAPTION(), "0" + std::string(100, 'x'));
  spin->SetCaption("{1} x");
  // The handler gets the text with the number already filled in, here "2 x", and appends to it.
  // Plurals are resolved afterwards, otherwise the brackets it adds would stay in the result.
  spin->OnCustomWrite = [](TObject*, std::string& text) { text += " day((s))"; };
  spin->SETNUMBER(2);
  EXPECT_EQ(spin->RESOLVECAPTION(), "2 x days");
}

// Builds on Spinner for its clock, form and clean-up. The inherited TearDown also removes the
// naming hook these tests install.
class NoteSpinner : public Spinner {
protected:
  void SetUp() override {
    Spinner::SetUp();
    note = new TNoteSpinner(&form);
    note->SetParent(&form);
  }
  TNoteSpinner* note = nullptr;
};

TEST_F(NoteSpinner, NamesSharpUpAndFlatDown) {
  // The made-up name carries each argument, so "n61#2" reads as note 61, sharp, note type value 2.
  // The hook must be asked without the octave each time, even when the spinner shows one.
  SETMIDITONOTENAMEHOOK([](int32_t n, bool sharp, bool octave, TNoteType type) {
    EXPECT_FALSE(octave);
    return "n" + std::to_string(n) + (sharp ? "#" : "b") + std::to_string(type);
  });
  note->SETNOTETYPE(ntDoReMi);
  note->SETNUMBER(60);
  Keys(true, true);  // the note spinner steps by IncSize whatever the keys
  note->PlusButton->Click();
  EXPECT_EQ(note->RESOLVECAPTION(), "n61#2");
  note->SETNUMBER(62);
  // Going down from 62 reaches the same 61 as before but now as a flat, so the name depends on the
  // direction of the last click.
  note->MinusButton->Click();
  EXPECT_EQ(note->RESOLVECAPTION(), "n61b2");
  EXPECT_FALSE(note->GETSHARP());
  note->SETNUMBER(60);
  note->SETSHOWOCTAVE(true);
  // The hook's text ends in the note type 2, so a final 4 can only be the octave the spinner adds.
  // Note 60 lies in octave 4, and an offset of -1 makes it 3.
  EXPECT_EQ(note->RESOLVECAPTION().back(), '4');
  note->SETOCTAVEOFFSET(-1);
  EXPECT_EQ(note->GETOCTAVE(), 3);
}

// For these white keys the flag is ignored: 65 reads as flat even when sharp is set, the others as
// sharp even when it is not. The black keys 61 and 70 follow the flag.
TEST_F(NoteSpinner, SharpReadsTheWhiteKeysFixed) {
  struct Case {
    int32_t note;
    bool flag, sharp;
  } cases[] = {{60, false, true}, {62, false, true}, {64, false, true}, {65, true, false},
               {67, false, true}, {69, false, true}, {71, false, true}, {61, true, true},
               {61, false, false}, {70, true, true}};
  for (const Case& c : cases) {
    note->SETNUMBER(c.note);
    note->SETSHARP(c.flag);
    EXPECT_EQ(note->GETSHARP(), c.sharp) << c.note;
  }
}

TEST_F(NoteSpinner, WithoutANamerOrBelowZeroTheNumberShows) {
  cvntest::LogCapture log;
  // No hook is set at this point, so the text falls back to the plain number.
  note->SETNUMBER(61);
  EXPECT_EQ(note->RESOLVECAPTION(), "61");
  bool called = false;
  SETMIDITONOTENAMEHOOK([&](int32_t, bool, bool, TNoteType) {
    called = true;
    return std::string("x");
  });
  note->SETNUMBER(-3);
  EXPECT_EQ(note->RESOLVECAPTION(), "-3");
  EXPECT_EQ(note->RESOLVECAPTION(), "-3");
  EXPECT_FALSE(called);
  // One warning is allowed for the whole test, although three texts are resolved and -3 is asked
  // for twice. Repeated painting therefore does not fill the log.
  EXPECT_EQ(log.Count("WARNING: "), 1);
}

// Holds the plus button from 0 for the given time in 50 ms ticks and
// answers the clock times of the changes.
std::vector<int64_t> HoldPlus(TNumberSpinner* spin, int64_t holdMs, bool dropCapture = false) {
  std::vector<int64_t> times;
  int64_t now = 0;
  // Takes the place of the fixture's handler and refers to the local times and now. It has to be
  // removed before the function returns.
  spin->OnChange = [&](TObject*) { times.push_back(now); };
  QWidget* w = spin->PlusButton->Widget();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5));
  if (dropCapture) spin->PlusButton->SetMouseCapture(false);
  for (; now < holdMs;) {
    // The time is advanced before the timers run, so a click raised by this tick is stamped with
    // the end of the tick.
    now += 50;
    TTimer::ADVANCE(50);
  }
  // The release makes a click of its own, stamped with the time at which the loop stopped.
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5));
  spin->OnChange = nullptr;
  return times;
}

TEST_F(Spinner, HeldButtonRepeatsAfter500ThenEvery150AndClicksOnRelease) {
  // Repeats come at 500, 650, 800 and 950 and the release adds one at 1000, which takes the number
  // from 0 to 5. A hold of 300 ends before the first repeat and leaves just the click of the
  // release.
  EXPECT_EQ(HoldPlus(spin, 1000), (std::vector<int64_t>{500, 650, 800, 950, 1000}));
  EXPECT_EQ(spin->Number(), 5);
  EXPECT_EQ(HoldPlus(spin, 300), (std::vector<int64_t>{300}));
  // Without the mouse capture the repetition clicks nothing.
  EXPECT_EQ(HoldPlus(spin, 1000, true), (std::vector<int64_t>{1000}));
}

TEST_F(Spinner, AThrowingHandlerStopsTheRepetition) {
  cvntest::LogCapture log;
  int calls = 0;
  spin->OnChange = [&](TObject*) {
    // Only the first call throws. It comes from the repeat at 500 ms, so with the timer stopped
    // the rest of the 2000 ms brings no further call.
    if (++calls == 1) throw std::runtime_error("boom");
  };
  QWidget* w = spin->PlusButton->Widget();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5));
  TTimer::ADVANCE(2000);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(spin->PlusButton->RepeatTimer->Enabled());
  // The release still clicks after the failure, and this second call returns normally, so the log
  // keeps its single entry.
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(log.Count("EXCEPTION: "), 1);
}

TEST_F(Spinner, ThePressInTheOnOffBoxTogglesDisabled) {
  spin->SETCANDISABLE(true);
  (void)W(spin)->grab();  // the box is placed while painting
  const TRect box = spin->ToggleRect();
  // An empty rectangle would put the press somewhere else and make the checks below meaningless,
  // so the test stops here.
  ASSERT_LT(box.Left, box.Right);
  // The box reacts to the press and does not wait for a release. Toggling counts as a change
  // although the number stays the same.
  QTest::mousePress(W(spin), Qt::LeftButton, {}, QPoint((box.Left + box.Right) / 2, 10));
  EXPECT_TRUE(spin->Disabled());
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_FALSE(spin->PlusButton->Enabled());
  EXPECT_FALSE(spin->MinusButton->Enabled());
  // A press outside the box leaves it.
  QTest::mousePress(W(spin), Qt::LeftButton, {}, QPoint(box.Right + 5, 10));
  EXPECT_TRUE(spin->Disabled());
  spin->SETDISABLED(false);
  EXPECT_TRUE(spin->PlusButton->Enabled());
  // The buttons are disabled by either state: here the spinner is no longer Disabled, but
  // switching it off as a whole turns them off too.
  spin->SETENABLED2(false);
  EXPECT_FALSE(spin->MinusButton->Enabled());
}

TEST_F(Spinner, ButtonsSitAtTheEndAndGetGlyphs) {
  spin->SETBORDERLINE(true);
  // The border takes one pixel on each side of the 80 by 20 spinner. Two buttons of 20 then fill
  // 39 to 79, and the text ends at 38, one pixel before them.
  EXPECT_EQ(spin->PlusButton->BoundsRect(), (TRect{59, 1, 79, 19}));
  EXPECT_EQ(spin->MinusButton->BoundsRect(), (TRect{39, 1, 59, 19}));
  EXPECT_EQ(spin->TextLeft(), 1);
  EXPECT_EQ(spin->TextRight(), 38);
  // c = 2 * round(0.25 * 18) = 8 (4.5 rounds to 4).
  EXPECT_EQ(spin->PlusButton->Glyph().Width(), 16);
  EXPECT_EQ(spin->PlusButton->Glyph().Height(), 8);
  // On the left the order is turned round, with minus at 1 and plus at 21. The buttons end at 41
  // and the text starts one pixel later.
  spin->SETLEFTY(true);
  EXPECT_EQ(spin->MinusButton->Left(), 1);
  EXPECT_EQ(spin->PlusButton->Left(), 21);
  EXPECT_EQ(spin->TextLeft(), 42);
  EXPECT_EQ(spin->TextRight(), 79);
  // A square button takes its width from its height, and the border leaves 18 of the 20 pixels.
  spin->SETSQUAREBUTTONS(true);
  EXPECT_EQ(spin->ButtonWidth(), 18);
  spin->SetBounds(0, 0, 80, 4);  // too small for a glyph
  EXPECT_TRUE(spin->PlusButton->Glyph().Empty());
}

TEST_F(Spinner, Pictures) {
  spin->SETCANDISABLE(true);
  spin->SETBORDERLINE(true);
  spin->SETNUMBER(3);
  const cvntest::ImageTolerance text{64, 0.04};
  EXPECT_TRUE(cvntest::MatchesGolden(W(spin)->grab().toImage(), "tests/ui/golden/spinner_on.png", text));
  // The first picture is already taken, so the off look is painted by the same spinner with the
  // same number.
  spin->SETDISABLED(true);
  EXPECT_TRUE(cvntest::MatchesGolden(W(spin)->grab().toImage(), "tests/ui/golden/spinner_off.png", text));
}

}  // namespace
