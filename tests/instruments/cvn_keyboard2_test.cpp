// The stand-alone keyboard: range setters, the keyboard mark string, marks
// drawn at once, hover and presses, move-over play and its pictures.
#include "instruments/cvn_keyboard2.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "tests/support/image_compare.h"

namespace {

const cvntest::ImageTolerance kText{0, 0.02};

// TColor keeps red in the low byte and blue in the third, so 0x0000FF is red; qRgb adds full
// opacity, which the pixel comparisons need.
QRgb rgb(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

struct KeyEvent {
  // 1 is a press, 2 a release, 3 a hover change; key is -1 when the hover ends.
  int kind;
  int button;
  int key;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class Keyboard2 : public ::testing::Test {
protected:
  void SetUp() override {
    form.SetBounds(0, 0, 600, 120);
    form.Show();
    kb = new TVKeyboard2(&form);
    kb->SetParent(&form);
    kb->SetBounds(0, 0, 600, 100);
    kb->OnKeyDown = [this](TObject*, TMouseButton b, int32_t k) { events.push_back({1, b, k}); };
    kb->OnKeyUp = [this](TObject*, TMouseButton b, int32_t k) { events.push_back({2, b, k}); };
    kb->OnKeyOver = [this](TObject*, TMouseButton b, int32_t k) { events.push_back({3, b, k}); };
  }
  void TearDown() override {
    // Deleted by hand although the form is its owner, so it is gone before the clock sources below
    // are taken away. Those are global and would otherwise reach the next test.
    delete kb;
    SETMOUSEOVERPLAYSOURCE(nullptr);
    SETTICKCOUNTSOURCE(nullptr);
    TTimer::SETMANUALMODE(false);
  }
  QImage picture() {
    QImage img(kb->Width(), kb->Height(), QImage::Format_ARGB32);
    kb->PaintTo(img);
    return img;
  }
  // Rebuilds the key data first, so the rectangles fit a range set just before. White keys are
  // probed 30 pixels lower: on a keyboard 100 pixels high that is y 79, below the black keys,
  // which end at 62.
  TPoint centre(int k) {
    kb->BUILDKEYDATA();
    const TRect& r = kb->KEY(k)->KeyRect;
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 + (TVKeyboard2::ISWHITE(k) ? 30 : 0)};
  }
  void moveTo(int k) {
    const TPoint p = centre(k);
    kb->MYMOUSEMOVE(kb, 0, p.X, p.Y);
  }
  // The manual timer clock and the tick count move on together.
  void advance(int ms) {
    // Moves in steps of 10 ms, so ms is rounded up to the next ten. The tick count goes first, so
    // a timer handler reads the time at which it fires.
    for (int i = 0; i < ms; i += 10) {
      now += 10;
      TTimer::ADVANCE(10);
    }
  }
  void startClock(int setting) {
    TTimer::SETMANUALMODE(true);
    SETTICKCOUNTSOURCE([this] { return now; });
    SETMOUSEOVERPLAYSOURCE([setting] { return setting; });
  }
  // Keeps presses only. A move-over play also comes in as kind 1 and is told from a click by its
  // button, mbExtra1.
  std::vector<KeyEvent> plays() const {
    std::vector<KeyEvent> out;
    for (const KeyEvent& e : events)
      if (e.kind == 1) out.push_back(e);
    return out;
  }

  TForm form;
  TVKeyboard2* kb = nullptr;
  std::vector<KeyEvent> events;
  int64_t now = 1000;
};

TEST_F(Keyboard2, AFreshKeyboardShowsItsKeysOutsideTheSelection) {
  EXPECT_EQ(kb->KeyLow, 48);
  EXPECT_EQ(kb->KeyHigh, 72);
  EXPECT_EQ(kb->SelLow, 0);
  EXPECT_EQ(kb->SelHigh, 0);
  const QImage img = picture();
  const TPoint w = centre(60), b = centre(61);
  EXPECT_EQ(img.pixel(w.X, w.Y), rgb(kb->LowColorWhite));
  EXPECT_EQ(img.pixel(b.X, b.Y), rgb(kb->LowColorBlack));
  // Key 60 is drawn, but the selection is still 0 to 0, so the move sets no hover and reports
  // nothing.
  moveTo(60);
  EXPECT_EQ(kb->HoverKey, -1);
  EXPECT_TRUE(events.empty());
}

TEST_F(Keyboard2, KeyEndsAreWhite) {
  // A black key given as an end moves outwards to a white one: 70 goes up to 71, 49 down to 48.
  // Values beyond the limits stop at 12 and 108. Each setter also sets its own end of the
  // selection.
  struct Case {
    bool high;
    int given, stored;
  } cases[] = {{true, 71, 71},  {true, 70, 71}, {false, 49, 48},
               {false, 48, 48}, {false, 5, 12}, {true, 120, 108}};
  for (const Case& c : cases) {
    if (c.high) {
      kb->SETKEYHIGH(c.given);
      EXPECT_EQ(kb->KeyHigh, c.stored) << c.given;
      EXPECT_EQ(kb->SelHigh, c.stored) << c.given;
    } else {
      kb->SETKEYLOW(c.given);
      EXPECT_EQ(kb->KeyLow, c.stored) << c.given;
      EXPECT_EQ(kb->SelLow, c.stored) << c.given;
    }
  }
}

TEST_F(Keyboard2, WhiteKeysFillTheWidthAndBlackKeysSitBetween) {
  kb->SETKEYLOW(48);
  kb->SETKEYHIGH(71);  // 14 white keys over 600 pixels
  kb->BUILDKEYDATA();
  EXPECT_EQ(kb->KEY(48)->KeyRect, (TRect{0, 0, 42, 99}));
  EXPECT_EQ(kb->KEY(71)->KeyRect, (TRect{557, 0, 599, 99}));
  EXPECT_EQ(kb->BlackWidth, 28);
  EXPECT_EQ(kb->BlackHeight, 62);
  // C#: on the C-D boundary (42) less half its width, less a sixth.
  EXPECT_EQ(kb->KEY(49)->KeyRect, (TRect{42 - 14 - 4, 0, 42 - 14 - 4 + 28, 62}));
  // D is narrowed at its top between C# and D#.
  EXPECT_EQ(kb->KEY(50)->TopRect.Left, kb->KEY(49)->KeyRect.Right);
  // C# spans 24 to 52, reaching 10 pixels past the boundary at 42, and D's top starts exactly
  // there; its right end meets D# the same way, leaving no gap.
  EXPECT_EQ(kb->KEY(50)->TopRect.Right, kb->KEY(51)->KeyRect.Left);
}

TEST_F(Keyboard2, MarkStringFlags) {
  kb->SETKEYLOW(12);
  kb->SETKEYHIGH(96);
  auto marks = [&](const std::string& s) { kb->SETMARKS2(s); };
  // '<' is character 60, so it names key 60, and the flags before it build that key's mark: 7
  // gives the code 3 and 4 adds 0x0100.
  marks("\x07\x04<");
  EXPECT_EQ(kb->GETMARK(60), 0x0103);
  EXPECT_EQ(kb->LastMarks2, "\x07\x04<");
  marks("<");
  EXPECT_EQ(kb->GETMARK(60), 0);
  EXPECT_EQ(kb->LastMarks2, "");  // erasing a mark forgets the string
  marks("<");
  EXPECT_EQ(kb->LastMarks2, "<");  // nothing erased: kept
  marks("\x06\x08<");
  EXPECT_EQ(kb->GETMARK(60), 6);
  marks("\x01\x02\x03\x05\x09<");
  EXPECT_EQ(kb->GETMARK(60), 0x0200 | 0x1000 | 0x2000 | 0x4000 | 7);
  // Flags 11 and 12 set the ends of the selection at the key that follows. The string is put
  // together from pieces because a hex escape takes in all hex digits after it: "\x0b2" would be a
  // single escape.
  marks(std::string("\x0b") + char(50) + "\x0c" + char(64));
  EXPECT_EQ(kb->SelLow, 50);
  EXPECT_EQ(kb->SelHigh, 64);
  EXPECT_EQ(kb->GETMARK(50), 0);  // a selection flag alone is no mark
  marks("");
  EXPECT_EQ(kb->SelLow, 12);
  EXPECT_EQ(kb->SelHigh, 96);
  // The character 12 is both a flag and key 12: its first occurrence is the key.
  marks("\x07\x0c<");
  EXPECT_EQ(kb->GETMARK(12), 3);
  EXPECT_EQ(kb->GETMARK(60), 3);
  // For key 60 the same character 12 counts as the flag for the upper end, so one string marks two
  // keys and moves SelHigh.
  EXPECT_EQ(kb->SelHigh, 60);
  // Keys outside the range are ignored.
  marks("\x06\x64");
  EXPECT_EQ(kb->GETMARK(100), 0);
  // Erasing a mark forgets the string.
  marks("\x06<");
  kb->SETMARK(60, 0);
  EXPECT_EQ(kb->LastMarks2, "");
}

TEST_F(Keyboard2, MarkColours) {
  // Codes 1 and 9 depend on the key: 1 is white on a white key and black on a black one, 9 the
  // reverse.
  struct Case {
    int key, code;
    TColor fill;
  } cases[] = {{60, 0, 0x0000FF},   {60, 1, 0xFFFFFF},   {61, 1, 0x000000}, {60, 2, 0x0000FF},
               {60, 225, 0x0000FF}, {60, 102, 0x00FFFF}, {60, 4, 0xC0C0C0}, {60, 203, 0xF0F0F0},
               {60, 6, 0x00FF00},   {60, 7, 0xFFFFFF},   {60, 8, 0x008000}, {60, 9, 0x000000},
               {61, 9, 0xFFFFFF},   {60, 0x25, 0x123456}};
  kb->ColorMark = 0x0000FF;
  for (const Case& c : cases) {
    // Code 0x25 takes its fill from ColorMark, which is changed just before the check. Its row
    // stands last because rows after it would see the new colour.
    if (c.code == 0x25) kb->ColorMark = 0x123456;
    EXPECT_EQ(kb->MARKCOLOR(c.key, c.code), c.fill) << c.key << " " << c.code;
  }
}

TEST_F(Keyboard2, SingleChangesDrawAtOnceBatchesRepaintOnce) {
  kb->SETKEYLOW(48);
  kb->SETKEYHIGH(71);
  kb->Widget()->grab();  // a paint: the back buffer holds the keys
  ASSERT_EQ(kb->Invalidations(), 0);
  const TRect m = kb->KEY(60)->MarkRect;
  const int cx = (m.Left + m.Right) / 2, cy = (m.Top + m.Bottom) / 2;
  EXPECT_EQ(kb->BackBuffer()->pixel(cx, cy), rgb(0xFFFFFF));
  // A single mark goes straight into the back buffer: the pixel is red at once and no repaint is
  // requested.
  kb->SETMARK(60, 2);
  EXPECT_EQ(kb->Invalidations(), 0);
  EXPECT_EQ(kb->BackBuffer()->pixel(cx, cy), rgb(0x0000FF));
  kb->SETMARK(60, 0);
  EXPECT_EQ(kb->BackBuffer()->pixel(cx, cy), rgb(0xFFFFFF));
  const TPoint w = centre(62);
  kb->SETHIGHLIGHT(62, true);
  EXPECT_EQ(kb->Invalidations(), 0);
  EXPECT_EQ(kb->BackBuffer()->pixel(w.X, w.Y), rgb(kb->HighColorWhite));
  // Inside an update nothing is drawn; its end repaints.
  kb->BEGINUPDATE();
  kb->SETMARK(64, 3);
  const TRect m64 = kb->KEY(64)->MarkRect;
  EXPECT_EQ(kb->BackBuffer()->pixel((m64.Left + m64.Right) / 2, (m64.Top + m64.Bottom) / 2),
            rgb(0xFFFFFF));
  kb->ENDUPDATE();
  EXPECT_EQ(kb->Invalidations(), 1);
  // An end without an update still invalidates and leaves the count at 0.
  kb->ENDUPDATE();
  EXPECT_EQ(kb->UpdateCount, 0);
  EXPECT_EQ(kb->Invalidations(), 2);
  kb->CLEARMARKS();
  EXPECT_EQ(kb->GETMARK(64), 0);
}

TEST_F(Keyboard2, PressReportsTheLastMoveAndHoverFollowsTheSelection) {
  kb->SETKEYLOW(48);
  kb->SETKEYHIGH(71);
  moveTo(61);
  EXPECT_EQ(kb->HoverKey, 61);
  EXPECT_EQ(kb->HoverPainted, 61);
  const TPoint p = centre(64);
  // No hit test on the press: the key of the last move.
  kb->MYMOUSEDOWN(kb, mbRight, 0, p.X, p.Y);
  kb->MYMOUSEUP(kb, mbRight, 0, p.X, p.Y);
  // The press was at key 64 yet reports 61. The hover event carries mbLeft though no button is
  // down; press and release carry the real button.
  EXPECT_EQ(events, (std::vector<KeyEvent>{{3, mbLeft, 61}, {1, mbRight, 61}, {2, mbRight, 61}}));
  events.clear();
  kb->HOVERCLEAR();
  EXPECT_EQ(kb->HoverKey, -1);
  EXPECT_EQ(events, (std::vector<KeyEvent>{{3, mbLeft, -1}}));
  // Outside the selection no key hovers.
  kb->SETMARKS2(std::string("\x0b") + char(60) + "\x0c" + char(62));
  events.clear();
  moveTo(64);
  EXPECT_EQ(kb->HoverKey, -1);
  EXPECT_TRUE(events.empty());
  moveTo(62);
  EXPECT_EQ(kb->HoverKey, 62);
}

// A clicked key returns to its colour at the release, though the pointer
// rests on it; the next key the pointer reaches takes the hover colour, and
// so does the clicked one when the pointer comes back to it.
TEST_F(Keyboard2, AClickedKeyReturnsToItsColour) {
  kb->SETKEYLOW(48);
  kb->SETKEYHIGH(71);
  for (const int key : {60, 61}) {
    SCOPED_TRACE(key);
    const TPoint p = centre(key);
    const QRgb own = picture().pixel(p.X, p.Y);
    const QRgb hover = rgb(TVKeyboard2::ISWHITE(key) ? kb->HoverColorWhite : kb->HoverColorBlack);
    moveTo(key);
    EXPECT_EQ(picture().pixel(p.X, p.Y), hover);
    kb->MYMOUSEDOWN(kb, mbLeft, 0, p.X, p.Y);
    EXPECT_EQ(picture().pixel(p.X, p.Y), hover) << "a pressed key shows the press";
    kb->MYMOUSEUP(kb, mbLeft, 0, p.X, p.Y);
    EXPECT_EQ(picture().pixel(p.X, p.Y), own) << "the clicked key stays in the hover colour";
    // One pixel further is still the same key, so the hover colour must not come back until the
    // pointer has been elsewhere.
    kb->MYMOUSEMOVE(kb, 0, p.X + 1, p.Y);
    EXPECT_EQ(picture().pixel(p.X, p.Y), own) << "a move on the same key";
    moveTo(key == 60 ? 62 : 63);
    const TPoint q = centre(key == 60 ? 62 : 63);
    EXPECT_EQ(
        picture().pixel(q.X, q.Y),
        rgb(TVKeyboard2::ISWHITE(key == 60 ? 62 : 63) ? kb->HoverColorWhite : kb->HoverColorBlack));
    moveTo(key);
    EXPECT_EQ(picture().pixel(p.X, p.Y), hover) << "back on the clicked key";
    kb->HOVERCLEAR();
  }
}

TEST_F(Keyboard2, HoverCheckClearsWhenThePointerHasLeft) {
  kb->SETKEYLOW(48);
  kb->SETKEYHIGH(71);
  TPoint pointer{0, 0};
  // Captures the local pointer by reference: later assignments move the cursor, and the hook must
  // be removed before the test returns.
  platform::SetCursorPosForTests([&](TPoint& p) {
    p = pointer;
    return true;
  });
  moveTo(64);
  events.clear();
  pointer = kb->ClientToScreen(centre(64));
  kb->HOVERCHECK();
  EXPECT_TRUE(events.empty());
  pointer = kb->ClientToScreen(TPoint{-20, 50});
  kb->MouseLeave();
  EXPECT_EQ(events, (std::vector<KeyEvent>{{3, mbLeft, -1}}));
  platform::SetCursorPosForTests(nullptr);
}

TEST_F(Keyboard2, MoveOverPlayWaitsBySetting) {
  struct Case {
    // The wait drops by 200 ms per step from 1 to 3, and setting 5 still waits the same 400 ms as
    // 3.
    int setting, wait;
  } cases[] = {{1, 800}, {2, 600}, {3, 400}, {5, 400}};
  for (const Case& c : cases) {
    startClock(c.setting);
    kb->SETKEYLOW(48);
    kb->SETKEYHIGH(71);
    events.clear();
    kb->HOVERCLEAR();
    moveTo(60);
    advance(c.wait - 20);
    EXPECT_TRUE(plays().empty()) << c.setting;
    // For setting 1 this checks at 780 ms and again at 840, leaving the timer some slack around
    // 800.
    advance(60);
    EXPECT_EQ(plays(), (std::vector<KeyEvent>{{1, mbExtra1, 60}})) << c.setting;
    advance(2000);
    EXPECT_EQ(plays().size(), 1u) << c.setting;
    EXPECT_FALSE(kb->MoveOverTimer->Enabled());
  }
}

TEST_F(Keyboard2, MoveOverPlayRestartsOnAMoveAndStopsOnAPress) {
  startClock(1);
  kb->SETKEYLOW(48);
  kb->SETKEYHIGH(71);
  moveTo(60);
  advance(500);
  // The first wait has 300 ms left here and starts over for key 62, so at 1000 ms nothing has
  // played; 900 ms after this move it has.
  moveTo(62);
  advance(500);
  EXPECT_TRUE(plays().empty());
  advance(400);
  EXPECT_EQ(plays(), (std::vector<KeyEvent>{{1, mbExtra1, 62}}));
  events.clear();
  moveTo(64);
  advance(300);
  const TPoint p = centre(64);
  kb->MYMOUSEDOWN(kb, mbLeft, 0, p.X, p.Y);
  advance(2000);
  // The click itself is the one play; the wait for 64, 300 ms old, was dropped by the press.
  EXPECT_EQ(plays(), (std::vector<KeyEvent>{{1, mbLeft, 64}}));
  // A separate play handler takes the play instead of OnKeyDown.
  events.clear();
  kb->HOVERCLEAR();
  moveTo(60);
  std::vector<int> played;
  kb->MOVEOVERSTART(100, [&](TObject*, TMouseButton b, int32_t k) {
    EXPECT_EQ(b, mbExtra1);
    played.push_back(k);
  });
  kb->MoveOverPlayed = 0;
  advance(300);  // at least 200 ms
  EXPECT_EQ(played, (std::vector<int>{60}));
  EXPECT_TRUE(plays().empty());
  EXPECT_FALSE(kb->OnMoveOver);
}

TEST_F(Keyboard2, SettingZeroNeverPlays) {
  startClock(0);
  kb->SETKEYLOW(48);
  kb->SETKEYHIGH(71);
  moveTo(60);
  advance(3000);
  EXPECT_TRUE(plays().empty());
  SETMOUSEOVERPLAYSOURCE(nullptr);  // unset reads 0
  moveTo(62);
  advance(3000);
  EXPECT_TRUE(plays().empty());
}

TEST_F(Keyboard2, RangesThatCannotHoldKeys) {
  // Written as fields, past the setters. With the low end above the high one the picture stays
  // transparent, and key 80, though it lies between the two numbers, takes neither mark nor
  // highlight.
  kb->KeyLow = 100;
  kb->KeyHigh = 60;
  const QImage img = picture();
  EXPECT_EQ(qAlpha(img.pixel(300, 50)), 0);
  kb->SETMARK(80, 2);
  EXPECT_EQ(kb->GETMARK(80), 0);
  kb->SETHIGHLIGHT(80, true);
  EXPECT_FALSE(kb->GETHIGHLIGHT(80));
}

TEST_F(Keyboard2, IntegralWidthSnapsEveryResize) {
  kb->SETKEYLOW(21);
  kb->SETKEYHIGH(108);  // 52 white keys
  kb->SETINTEGRALWIDTH(iwNearest);
  kb->SetBounds(0, 0, 530, 100);
  // (530 - 1) / 52 is about 10.2, so 10 pixels a key; one extra pixel makes 521.
  EXPECT_EQ(kb->Width(), 521);
  kb->SetAlign(alTop);
  EXPECT_EQ((kb->Width() - 1) % 52, 0);
}

TEST_F(Keyboard2, Pictures) {
  form.SetBounds(0, 0, 1040, 120);
  // 1041 is 52 white keys of 20 pixels plus one.
  kb->SetBounds(0, 0, 1041, 110);
  kb->SETKEYLOW(21);
  kb->SETKEYHIGH(108);
  std::string s = "\x0b\x24";  // the selection 36..96
  const char flags[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Flags 1 to 10 go one each to keys 40, 45 and so on up to 85, all inside the selection.
  char key = 40;
  for (char f : flags) {
    s += f;
    s += key;
    key = static_cast<char>(key + 5);
  }
  s += "\x06\x05\x5a";  // a red cross on 90
  s += "\x0c\x60";
  kb->SETMARKS2(s);
  kb->SETMARK(91, 0x25);  // "II" on the mark colour
  kb->SETMARK(93, 0x53);  // "V", code 0x53 has no colour of its own
  kb->SETHIGHLIGHT(67, true);
  EXPECT_EQ(kb->SelLow, 36);
  EXPECT_EQ(kb->SelHigh, 96);
  EXPECT_TRUE(
      cvntest::MatchesGolden(picture(), "tests/instruments/golden/keyboard2_marks.png", kText));
  // Same marks and highlight as in the first picture; only the enabled state differs.
  kb->SetEnabled(false);
  EXPECT_TRUE(
      cvntest::MatchesGolden(picture(), "tests/instruments/golden/keyboard2_disabled.png", kText));
}

}  // namespace
