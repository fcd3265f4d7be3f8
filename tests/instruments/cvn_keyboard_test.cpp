// The keyboard of the instrument view, on its own (the key layout, ranges,
// width snapping, mark texts, pictures and the mouse) and inside the view
// (note events, the red square, the shipped piano and tenor saxophone).
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "data/appresources.h"
#include "foundation/apputils.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_instrument.h"
#include "instruments/cvn_keyboard.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_cursor.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_screen.h"
#include "tests/support/image_compare.h"

namespace {

const cvntest::ImageTolerance kText{0, 0.02};

// One logged callback: kind is 1 for key down, 2 for key up and 3 for key over, and the rest are
// the callback's arguments. The defaulted comparison lets a test compare whole event lists, order
// included.
struct KeyEvent {
  int kind, info, key;
  bool sharp;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Puts a bare keyboard on a form of the same size and logs its callbacks in events. Tests send
// mouse input to the Qt widget or call methods directly, then check the log and the public fields.
class Keyboard : public ::testing::Test {
protected:
  void SetUp() override {
    form.SetBounds(0, 0, 800, 120);
    form.Show();
    kb = new TVirtualKeyboard(&form);
    kb->LOADED();
    kb->SetParent(&form);
    kb->SetBounds(0, 0, 800, 120);
    kb->OnKeyDown = [this](TObject*, int32_t i, int32_t k, bool s) { events.push_back({1, i, k, s}); };
    kb->OnKeyUp = [this](TObject*, int32_t i, int32_t k, bool s) { events.push_back({2, i, k, s}); };
    kb->OnKeyOver = [this](TObject*, int32_t i, int32_t k, bool s) { events.push_back({3, i, k, s}); };
  }
  void TearDown() override { delete kb; }
  QImage picture() {
    QImage img(kb->Width(), kb->Height(), QImage::Format_ARGB32);
    kb->PaintTo(img);
    return img;
  }
  QWidget* widget() { return kb->Widget(); }
  // BUILDKEYDATA runs first so that KeyRect fits the current size. For a white key the point moves
  // 30 pixels down from the middle, away from the black keys, which the hit test tries first.
  QPoint centre(int k) {
    kb->BUILDKEYDATA();
    const TRect& r = kb->KEY(k)->KeyRect;
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 + (kb->ISWHITE(k) ? 30 : 0));
  }

  TForm form;
  TVirtualKeyboard* kb = nullptr;
  std::vector<KeyEvent> events;
};

TEST_F(Keyboard, WhiteKeysShareTheAreaAndTheLastEndsOnePixelShort) {
  for (int width : {800, 531, 300}) {
    kb->SetBounds(0, 0, width, 120);
    kb->BUILDKEYDATA();
    ASSERT_EQ(kb->WHITECOUNT(), 52);
    // W leaves out 3 pixels on each side. Each left edge is rounded from the whole product W * i /
    // 52, so rounding errors do not add up: at width 300, W is 294 and the first keys start at 3,
    // 8, 14 and 19.
    const int W = width - 6;
    int i = 0;
    for (int k = 21; k <= 108; ++k) {
      if (!kb->ISWHITE(k)) continue;
      EXPECT_EQ(kb->KEY(k)->KeyRect.Left, 3 + W * i / 52) << width << " " << k;
      ++i;
    }
    // Key 107 ends exactly where 108 starts, but 108 stops one pixel before the area does. At
    // width 800 these right edges are 781 and 796.
    EXPECT_EQ(kb->KEY(108)->KeyRect.Right, 3 + W - 1) << width;
    EXPECT_EQ(kb->KEY(107)->KeyRect.Right, 3 + W * 51 / 52) << width;
    // The inner division rounds first: 794 / 52 gives 15, so black keys are 10 wide at width 800.
    // At 531 they are 6 and at 300 they are 3.
    EXPECT_EQ(kb->BlackWidth, ((W / 52) * 2) / 3);
  }
  // Under 156 pixels: black keys of 0 or 1 and mark squares of 3.
  kb->SetBounds(0, 0, 150, 120);
  kb->BUILDKEYDATA();
  EXPECT_LE(kb->BlackWidth, 1);
  for (int k : {21, 22, 60, 61, 108}) {
    const TRect& m = kb->KEY(k)->MarkRect;
    EXPECT_EQ(m.Right - m.Left, 3) << k;
    EXPECT_EQ(m.Bottom - m.Top, 3) << k;
  }
}

TEST_F(Keyboard, BlackKeysSitOnTheBoundaryShiftedByTheirPlace) {
  kb->BUILDKEYDATA();
  const int BW = kb->BlackWidth;
  // With narrower black keys the shifts below round to 0 or 1 and prove little. At width 800 BW is
  // 10, so the five shifts are -1, 1, -2, 0 and 2.
  ASSERT_GT(BW, 6);
  const struct { int key, shift; } cases[] = {{61, -(BW / 6)}, {63, BW / 6}, {66, -(BW / 4)},
                                              {68, 0},         {70, BW / 4}};
  for (const auto& c : cases) {
    const TRect& r = kb->KEY(c.key)->KeyRect;
    // For C# at width 800, C ends at 369, half a black key back is 364, and the shift of -1 gives
    // 363.
    EXPECT_EQ(r.Left, kb->KEY(c.key - 1)->KeyRect.Right - BW / 2 + c.shift) << c.key;
    EXPECT_EQ(r.Right - r.Left, BW) << c.key;
    EXPECT_EQ(r.Bottom, kb->BlackBottom) << c.key;
  }
  // The top of D lies between C# and D#; C at the low end keeps its left side.
  EXPECT_EQ(kb->KEY(62)->TopRect.Left, kb->KEY(61)->KeyRect.Right);
  EXPECT_EQ(kb->KEY(62)->TopRect.Right, kb->KEY(63)->KeyRect.Left);
  EXPECT_EQ(kb->KEY(21)->TopRect.Left, kb->KEY(21)->KeyRect.Left);
  // The hit test tries the black keys first.
  const TRect& cs = kb->KEY(61)->KeyRect;
  kb->CALCKEYOVER(cs.Left + 1, cs.Top + 2);
  EXPECT_EQ(kb->HoverKey, 61);
  // This x is still left of the boundary between C and D, so below the black key the point belongs
  // to C. The later x of 1 lies in the margin before the first key and hits nothing.
  kb->CALCKEYOVER(cs.Left + 1, kb->BlackBottom + 5);
  EXPECT_EQ(kb->HoverKey, 60);
  kb->CALCKEYOVER(1, 50);
  EXPECT_EQ(kb->HoverKey, -1);
}

TEST_F(Keyboard, KeyEndsAndRanges) {
  // The keyboard ends on white keys: black 22 moves outward to 21 and black 106 to 107. Values
  // past the limits become 12 and 108, and white 24 is kept.
  const struct { bool low; int value, stored; } ends[] = {
      {true, 22, 21}, {false, 106, 107}, {true, 5, 12}, {false, 120, 108}, {true, 24, 24}};
  for (const auto& e : ends) {
    if (e.low) {
      kb->SETKEYLOW(e.value);
      EXPECT_EQ(kb->KeyLow, e.stored) << e.value;
    } else {
      kb->SETKEYHIGH(e.value);
      EXPECT_EQ(kb->KeyHigh, e.stored) << e.value;
    }
  }
  kb->SETKEYLOW(21);
  kb->SETKEYHIGH(108);
  // Zero leaves a side open, so {0, 0} gives all keys, 21 to 108. A limit past an end key is
  // pulled in to it: 10 becomes 21 and 120 becomes 108.
  const struct { int min, max, effMin, effMax; } ranges[] = {
      {49, 81, 49, 81}, {49, 120, 49, 108}, {0, 0, 21, 108}, {10, 60, 21, 60}};
  for (const auto& r : ranges) {
    kb->SETRANGEMIN(r.min);
    kb->SETRANGEMAX(r.max);
    EXPECT_EQ(kb->EffMin, r.effMin) << r.min << ".." << r.max;
    EXPECT_EQ(kb->EffMax, r.effMax) << r.min << ".." << r.max;
  }
  kb->SETRANGEMIN(49);
  kb->SETRANGEMAX(81);
  EXPECT_TRUE(kb->KEYOUTSIDERANGE(48));
  EXPECT_FALSE(kb->KEYOUTSIDERANGE(49));
  EXPECT_TRUE(kb->KEYOUTSIDERANGE(82));
  kb->RANGECLEAR();
  EXPECT_FALSE(kb->KEYOUTSIDERANGE(21));
  EXPECT_FALSE(kb->KEYOUTSIDERANGE(108));
}

TEST_F(Keyboard, IntegralWidthSnapsEveryResize) {
  // Both snapped widths have the form 52 * n + 1. For iwNearest, 530 is 9 from 521 and 43 from
  // 573, while 550 is 29 from 521 and 23 from 573. A width that already fits has to stay, or each
  // new layout could change it again.
  const struct { TIntegralWidth mode; int asked, got; } cases[] = {
      {iwNearest, 530, 521}, {iwNearest, 550, 573}, {iwSmaller, 530, 521},
      {iwBigger, 530, 573},  {iwNone, 530, 530},    {iwNearest, 521, 521}};
  for (const auto& c : cases) {
    kb->SETINTEGRALWIDTH(c.mode);
    kb->SetBounds(0, 0, c.asked, 100);
    EXPECT_EQ(kb->Width(), c.got) << c.mode << " " << c.asked;
  }
  // The parent's layout goes through the same bounds.
  TForm host;
  host.SetBounds(0, 0, 530, 100);
  TPaintBox* panel = new TPaintBox(&host);
  panel->SetParent(&host);
  panel->SetBounds(0, 0, 530, 100);
  TVirtualKeyboard* child = new TVirtualKeyboard(&host);
  child->SETINTEGRALWIDTH(iwNearest);
  child->SetParent(&host);
  child->SetAlign(alClient);
  EXPECT_EQ(child->Width(), 521);
}

TEST_F(Keyboard, MarkTextFollowsTheNotation) {
  TMarkRec mark;
  mark.Label = "Abc";
  mark.Accidental = 0;
  const struct { int notation; std::string text; } cases[] = {
      {1, "Abc"}, {2, ""}, {0, ""}, {12, "C#"}, {3, "C#"}, {4, "Do#"}};
  for (const auto& c : cases) {
    mark.Notation = static_cast<TFretboardNotation>(c.notation);
    // Key 61 lies between C and D. With accidental 0, notation 12 names it from below as C#, while
    // 3 and 4 name it from above, hence the checks for Db and Re. Notations 0 and 2 give no text
    // although the label is set.
    const std::string text = TVirtualKeyboard::MARKTEXT(mark, 61);
    if (c.notation == 3)
      EXPECT_EQ(text, "Db") << c.notation;  // no sharp for accidental 0
    else if (c.notation == 4)
      EXPECT_NE(text.find("Re"), std::string::npos) << text;
    else
      EXPECT_EQ(text, c.text) << c.notation;
  }
}

TEST_F(Keyboard, PressReportsTheLastMoveAndLeavingClearsOnce) {
  QTest::mouseMove(widget(), centre(60));
  QTest::mouseMove(widget(), centre(61));
  // The press is sent at 62 with no move before it, so down and up both report 61, the key of the
  // last hover. Info is 1 for the right button; a left press gives 0.
  QTest::mousePress(widget(), Qt::RightButton, Qt::NoModifier, centre(62));
  QTest::mouseRelease(widget(), Qt::RightButton, Qt::NoModifier, centre(62));
  const std::vector<KeyEvent> want = {{3, 0, 60, true}, {3, 0, 61, true}, {1, 1, 61, true},
                                      {2, 1, 61, true}};
  EXPECT_EQ(events, want);
  events.clear();
  kb->MouseLeave();
  EXPECT_EQ(events, (std::vector<KeyEvent>{{3, 0, 0, true}}));
  EXPECT_EQ(kb->HoverKey, -1);
  kb->MouseLeave();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(Keyboard, HoverCheckClearsWhenThePointerHasLeft) {
  TPoint pointer{0, 0};
  // HOVERCHECK works without a mouse event, so the test supplies the pointer position, in screen
  // coordinates. The lambda reads pointer by reference, and assigning to it moves the cursor.
  platform::SetCursorPosForTests([&](TPoint& p) {
    p = pointer;
    return true;
  });
  QTest::mouseMove(widget(), centre(64));
  events.clear();
  pointer = kb->ClientToScreen(TPoint{centre(64).x(), centre(64).y()});
  kb->HOVERCHECK();  // still over the key
  EXPECT_TRUE(events.empty());
  pointer = kb->ClientToScreen(TPoint{-20, 50});
  kb->HOVERCHECK();
  EXPECT_EQ(events, (std::vector<KeyEvent>{{3, 0, 0, true}}));
  // The lambda refers to a local variable and has to be removed before the test returns. The
  // checks above are EXPECT, which continue after a failure; an ASSERT would return early and
  // leave it installed.
  platform::SetCursorPosForTests(nullptr);
}

TEST_F(Keyboard, KeysOutsideTheRangeNeitherHoverNorReport) {
  kb->SETRANGEMIN(49);
  kb->SETRANGEMAX(81);
  QTest::mouseMove(widget(), centre(40));
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, centre(40));
  EXPECT_EQ(kb->HoverKey, -1);
  // Calling back() on an empty vector is undefined, so the test stops here if nothing was logged.
  // The press outside the range does send an event, but with key -1 in place of 40.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (KeyEvent{1, 0, -1, false}));
  const QImage img = picture();
  const QPoint p = centre(40);
  EXPECT_EQ(img.pixel(p.x(), p.y()), 0xFFF0F0F0u);
  const QPoint b = centre(39);
  EXPECT_EQ(img.pixel(b.x(), b.y()), 0xFFE0E0E0u);
  const QPoint in = centre(51);
  EXPECT_EQ(img.pixel(in.x(), in.y()), 0xFF000000u);  // black key inside
}

TEST_F(Keyboard, DraggingTheLeftBorderKeepsTheMinimumSpan) {
  kb->OwnRedDisplay = rsRedLine;
  kb->OwnRedCanDrag = true;
  kb->OwnRedMinSpan = 12;
  kb->SETREDSQUAREFRETLO(48);
  kb->SETREDSQUAREFRETHI(72);
  picture();  // lays out the grips
  const TRect g = kb->GripLeft;
  ASSERT_GT(g.Right, g.Left);
  const QPoint grip((g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2);
  QTest::mouseMove(widget(), grip);
  EXPECT_EQ(kb->Cursor(), crHSplit);
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, grip);
  ASSERT_TRUE(kb->Dragging);
  kb->BUILDKEYDATA();
  const auto toKey = [&](int k) {
    QTest::mouseMove(widget(), QPoint(kb->KEY(k)->TopRect.Left, grip.y()));
  };
  toKey(55);
  EXPECT_EQ(kb->GETREDSQUAREFRETLO(), 55);
  EXPECT_EQ(kb->GETREDSQUAREFRETHI(), 72);
  toKey(67);  // within 5 keys of the right border
  // The minimum of 12 keys counts both borders, so a low border at 67 pushes the high one from 72
  // to 67 + 11 = 78.
  EXPECT_EQ(kb->GETREDSQUAREFRETLO(), 67);
  EXPECT_EQ(kb->GETREDSQUAREFRETHI(), 78);
  toKey(100);
  // A low border at 100 would need a high one at 111, past the last key. The high border stops at
  // 108, which puts the low one at 108 - 11 = 97.
  EXPECT_EQ(kb->GETREDSQUAREFRETHI(), 108);
  EXPECT_EQ(kb->GETREDSQUAREFRETLO(), 97);  // pushed down at the last key
  QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, grip);
  EXPECT_FALSE(kb->Dragging);
}

TEST_F(Keyboard, Pictures) {
  kb->OwnRedDisplay = rsRedLine;
  kb->SETREDSQUAREFRETLO(48);
  kb->SETREDSQUAREFRETHI(72);
  kb->SETHIGHLIGHT(64, true);
  kb->SETHIGHLIGHT(66, true);
  auto mark = [&](int key, int kind, TColor32 fill, int notation, const char* label, uint8_t flags) {
    TMarkRec& m = *kb->MarkInfo->GETMARK(1, key);
    m.Kind = kind;
    m.ColorD = fill;
    m.Alpha = 255;
    m.Notation = static_cast<TFretboardNotation>(notation);
    m.Label = label;
    m.Flags = flags;
  };
  // Marks and highlights each cover both key colours: 48, 55, 67 and 64 are white, 61, 70 and 66
  // are black.
  mark(48, 1, C32YELLOW, 3, "", 0);
  mark(55, 2, C32LIME, 1, "V", 0);
  mark(61, 7, C32RED, 2, "", 0);
  mark(67, 1, C32WHITE, 0, "", MARKFLAG_HIGHLIGHT);
  mark(70, 3, C32AQUA, 3, "", 0);
  EXPECT_TRUE(cvntest::MatchesGolden(picture(), "tests/instruments/golden/keyboard_marks.png", kText));
}

TEST_F(Keyboard, ARangeWithoutWhiteKeysPaintsNoKeys) {
  kb->SETKEYLOW(100);
  kb->SETKEYHIGH(60);
  const QImage img = picture();
  EXPECT_EQ(img.pixel(400, 60), 0xFFFFFFFFu);
  kb->SETINTEGRALWIDTH(iwNearest);
  kb->SetBounds(0, 0, 530, 100);
  // Without white keys there is no key width to snap to, so 530 is kept, where the full keyboard
  // would become 521.
  EXPECT_EQ(kb->Width(), 530);
  int x = 1, y = 1;
  kb->ARROWCALCPOS(70, 0, 0, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

}  // namespace

// ------------------------------------------------------------ inside the view


namespace {

// Places the keyboard inside a TAxe view, which turns key events into note records. The
// instruments come from the built resource pack and are loaded once for the suite, while form,
// view and logs are new for each test.
class ViewKeyboard : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    CVN_AXESTRINGS_INIT();
    const std::string share = std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/";
    RESOURCES = new TResources(nullptr, share + "common.dbx");
    CREATEINSTRUMENTSFROMPACK(*RESOURCES);
  }
  static void TearDownTestSuite() {
    FREEINSTRUMENTS();
    delete RESOURCES;
    RESOURCES = nullptr;
  }
  static TCvnInstrument* byId(const std::string& id) {
    for (TXMLNode* child : INSTRUMENTS->Children())
      if (child->VAL("ID") == id) return dynamic_cast<TCvnInstrument*>(child);
    return nullptr;
  }
  void SetUp() override {
    // Time stands still at 1000 unless a test changes now. The lambda holds this fixture, so
    // TearDown has to remove it.
    SETTICKCOUNTSOURCE([this] { return now; });
    form.SetBounds(0, 0, 800, 120);
    form.Show();
    axe = new TAxe(&form);
    axe->SetParent(&form);
    axe->SetBounds(0, 0, 800, 120);
    axe->SETHOVERMODE(hmRing);
    axe->OnClick = [this](TAxe*, TAxeNoteInfoRec r) { clicks.push_back(r); };
    axe->OnHover = [this](TAxe*, TAxeNoteInfoRec r) { hovers.push_back(r); };
  }
  void TearDown() override {
    delete axe;
    SETTICKCOUNTSOURCE(nullptr);
  }
  // An unknown ID records a failure and gives null, so tests follow the call with ASSERT_NE.
  // Loading another instrument can remove the keyboard, so take the pointer again after each load.
  TVirtualKeyboard* load(const std::string& id) {
    TCvnInstrument* i = byId(id);
    EXPECT_NE(i, nullptr) << id;
    if (!i) return nullptr;
    axe->LOADINSTRUMENT(i);
    return axe->Keyboard;
  }
  QPoint centre(TVirtualKeyboard* kb, int k) {
    kb->BUILDKEYDATA();
    const TRect& r = kb->KEY(k)->KeyRect;
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 + (kb->ISWHITE(k) ? 30 : 0));
  }
  QImage picture(TVirtualKeyboard* kb) {
    QImage img(kb->Width(), kb->Height(), QImage::Format_ARGB32);
    kb->PaintTo(img);
    return img;
  }

  TForm form;
  TAxe* axe = nullptr;
  std::vector<TAxeNoteInfoRec> clicks, hovers;
  int64_t now = 1000;
};

TEST_F(ViewKeyboard, KeyEventsBecomeNoteEvents) {
  // Fret and Midi keep the key that was pressed, and MidiSounding adds the offset: on Trumpet_Bb
  // key 60 sounds as 60 - 2 = 58.
  const struct { const char* id; int sounding, offset; } cases[] = {{"Piano", 60, 0},
                                                                    {"Trumpet_Bb", 58, -2}};
  for (const auto& c : cases) {
    TVirtualKeyboard* kb = load(c.id);
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(axe->GETVIEW(), fvPiano);
    // Here a fret number is the MIDI key number: 60 maps to 60, the count equals the highest key,
    // and 109 is past it and gives 0.
    EXPECT_EQ(axe->GETFRETCOUNT(), 108);
    EXPECT_EQ(axe->SF2MIDI(1, 60), 60);
    EXPECT_EQ(axe->SF2MIDI(1, 109), 0);
    EXPECT_EQ(kb->Width(), 800);
    // The pointer is parked in the margin and the logs are cleared, so the next move is a fresh
    // hover and gives exactly one record.
    QTest::mouseMove(kb->Widget(), QPoint(1, 1));
    clicks.clear();
    hovers.clear();
    QTest::mouseMove(kb->Widget(), centre(kb, 60));
    QTest::mousePress(kb->Widget(), Qt::LeftButton, Qt::NoModifier, centre(kb, 60));
    QTest::mouseRelease(kb->Widget(), Qt::LeftButton, Qt::NoModifier, centre(kb, 60));
    ASSERT_EQ(hovers.size(), 1u) << c.id;
    EXPECT_TRUE(hovers[0].Below);
    EXPECT_EQ(hovers[0].Fret, 60);
    EXPECT_EQ(hovers[0].MidiSounding, c.sounding);
    ASSERT_EQ(clicks.size(), 2u) << c.id;
    EXPECT_EQ(clicks[0].Source, acsMouseLeft);
    EXPECT_EQ(clicks[0].StringNo, 1);
    EXPECT_EQ(clicks[0].Fret, 60);
    EXPECT_EQ(clicks[0].Midi, 60);
    EXPECT_EQ(clicks[0].MidiSounding, c.sounding) << c.id;
    EXPECT_EQ(clicks[0].Offset, c.offset);
    EXPECT_EQ(clicks[1].Source, acsMouseOff);
    EXPECT_EQ(clicks[1].MidiSounding, c.sounding);
  }
  // A fretted instrument frees the keyboard.
  TCvnInstrument* guitar = nullptr;
  for (TXMLNode* child : INSTRUMENTS->Children())
    if (auto* i = dynamic_cast<TCvnInstrument*>(child); i && i->STRINGCOUNT() == 6) {
      guitar = i;
      break;
    }
  ASSERT_NE(guitar, nullptr);
  axe->LOADINSTRUMENT(guitar);
  EXPECT_EQ(axe->Keyboard, nullptr);
  EXPECT_EQ(axe->ChildView, nullptr);
}

TEST_F(ViewKeyboard, RedSquareIsClampedToTheKeys) {
  TVirtualKeyboard* kb = load("Piano");
  ASSERT_NE(kb, nullptr);
  axe->SETREDSQUAREFRETLO(5);
  axe->SETREDSQUAREFRETRIGHT(200);
  EXPECT_EQ(axe->Params.RedSquareLowFret, 21);
  EXPECT_EQ(axe->Params.RedSquareHighFret, 108);
  EXPECT_EQ(kb->GETREDSQUAREMIDIMIN(), 21);
  EXPECT_EQ(kb->GETREDSQUAREAREAMIN(), 6);
}

TEST_F(ViewKeyboard, Pictures) {
  TVirtualKeyboard* kb = load("Piano");
  ASSERT_NE(kb, nullptr);
  axe->Params.RedSquareDisplay = rsRedLine;
  axe->SETREDSQUAREFRETLO(48);
  axe->SETREDSQUAREFRETRIGHT(72);
  kb->SETHIGHLIGHT(64, true);
  axe->SETMARKS("", "P1.48FcDyellowP1.55FtDlimeP1.61FxP1.67FcDwhiteEP1.70F?");
  EXPECT_TRUE(cvntest::MatchesGolden(picture(kb), "tests/instruments/golden/keyboard_view.png", kText));
  kb = load("Sax_Tenor");
  ASSERT_NE(kb, nullptr);
  // With the red square, marks and highlights gone, the second picture shows only what the
  // saxophone itself brings to the keyboard.
  axe->Params.RedSquareDisplay = rsNone;
  axe->SETMARKS("", "");
  kb->CLEARHIGHLIGHTS();
  EXPECT_TRUE(cvntest::MatchesGolden(picture(kb), "tests/instruments/golden/keyboard_tenor_sax.png", kText));
}

}  // namespace
