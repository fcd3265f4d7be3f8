// The answer pad: its geometry, the click guards, clicks and drags with the
// mouse, the stored place, the hover frames and its pictures.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "eartraining/appdrillcontroller.h"
#include "eartraining/appenvelopetrainer.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_winctrls.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"
#include "tests/support/widget_events.h"
#include "ui/appscorepainter.h"

namespace {

TPoint mid(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

class PadTest : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    SETTICKCOUNTSOURCE([this] { return Ms; });
    data = std::make_unique<TXmlDataFile>();
    data->Name = "app_data_local";
    data->FileName = tmp.Path() + "zqktadmin.cfg";
    node = data->FOCN("drill_controller");
    host = new TPanel(&form);
    host->SetParent(&form);
    host->SetBounds(0, 0, 1000, 800);
    pad = std::make_unique<TDrillController>(nullptr);
    pad->ButtonSize = 38;
    pad->StreakHeight = 27;
    pad->BackgroundColor = 11529966;
    pad->OnClick = [this](TObject* sender, TControllerEvent event, TControllerObject obj) {
      EXPECT_EQ(sender, pad.get());
      EXPECT_EQ(event, ceClick);
      clicks.push_back(obj);
    };
  }
  void TearDown() override {
    pad.reset();
    data.reset();
    SETTICKCOUNTSOURCE(nullptr);
  }
  void Geometry(const std::string& left, const std::string& top) {
    node->FOCN("left")->SETVALUE(left);
    node->FOCN("top")->SETVALUE(top);
    node->FOCN("width")->SETIVALUE(430);
    node->FOCN("height")->SETIVALUE(460);
  }
  void Show(const TRect& bounds = {10, 10, 990, 790}) {
    pad->SHOW(host, node, bounds);
    pad->CALCMETRICS();
  }
  QWidget* W() { return pad->View->Widget(); }
  QImage Picture() { return W()->grab().toImage(); }
  TColor Pixel(const QImage& img, int x, int y) {
    const QRgb c = img.pixel(x, y);
    return static_cast<TColor>(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
  }
  const TRect& R(TControllerObject obj) { return pad->Props[obj].Rect; }
  // Captions as the ear-training page gives them: Repeat marked for Space,
  // Reveal disabled.
  void PageLikeProps(bool withStop) {
    pad->OnProps = [withStop](TObject*, TControllerProps& p) {
      switch (p.Obj) {
        case btnUp:
          p.Caption = "Repeat";
          p.SpaceMark = true;
          break;
        case btnDown:
          p.Caption = "Reveal";
          p.Enabled = false;
          break;
        case btnLeft:
          p.Caption = "Error";
          break;
        case btnRight:
          p.Caption = "Good";
          break;
        case btnStop:
          p.Visible = p.Enabled = p.Clickable = withStop;
          break;
        default:
          break;
      }
    };
  }

  int64_t Ms = 1000000;
  TForm form;
  TPanel* host = nullptr;
  std::unique_ptr<TXmlDataFile> data;
  TXMLNode* node = nullptr;
  std::unique_ptr<TDrillController> pad;
  std::vector<TControllerObject> clicks;
};

}  // namespace

TEST_F(PadTest, DefaultsBeforeAnyHost) {
  TDrillController fresh(nullptr);
  EXPECT_EQ(fresh.StreakHeight, 26);
  EXPECT_EQ(fresh.BackgroundColor, 15793151);
  EXPECT_EQ(fresh.RepeatGapSame, 180);
  EXPECT_EQ(fresh.RepeatGapOther, 160);
  for (int i = 0; i < CONTROLLEROBJECTCOUNT; ++i) {
    const TControllerProps& p = fresh.Props[i];
    const bool arrow = i >= btnUp && i <= btnRight;
    EXPECT_EQ(p.Obj, i);
    EXPECT_EQ(p.Enabled, arrow) << i;
    EXPECT_EQ(p.Visible, arrow) << i;
    EXPECT_EQ(p.Clickable, arrow) << i;
    EXPECT_FALSE(p.SpaceMark);
  }
  // No node: the getters answer 0.
  EXPECT_EQ(fresh.GETLEFT(), 0);
  EXPECT_EQ(fresh.GETHEIGHT(), 0);
  EXPECT_FALSE(fresh.VISIBLE());
}

TEST_F(PadTest, MetricsOfThePagesPad) {
  Geometry("50", "30");
  Show();
  const int32_t m = 64;  // 64.5 to even
  EXPECT_EQ(R(pnlStreak), (TRect{m, 430, 366, 457}));
  EXPECT_EQ(R(btnDown), (TRect{196, 216, 234, 254}));
  EXPECT_EQ(R(btnUp), (TRect{196, 170, 234, 208}));
  EXPECT_EQ(R(btnLeft), (TRect{150, 216, 188, 254}));
  EXPECT_EQ(R(btnRight), (TRect{242, 216, 280, 254}));
  EXPECT_EQ(R(btnStop), (TRect{402, 6, 424, 28}));
  // The cross puts down below the centre (212 without the shift).
  pad->CrossLayout = true;
  pad->CALCMETRICS();
  EXPECT_EQ(R(btnUp), (TRect{196, 147, 234, 185}));
  EXPECT_EQ(R(btnDown), (TRect{196, 239, 234, 277}));
  // Automatic size: a tenth of the button area's smaller side.
  pad->ButtonSize = 0;
  pad->CrossLayout = false;
  pad->CALCMETRICS();
  EXPECT_EQ(R(btnDown).Right - R(btnDown).Left, 2 * 42);
}

TEST_F(PadTest, GeometryFromTheNodeWithDefaultsAndTheBounds) {
  struct Case {
    const char* Left;
    const char* Top;
    TRect Bounds;
    int32_t X, Y, W, H;
  } cases[] = {
      {"50", "30", {10, 10, 990, 790}, 50, 30, 430, 460},
      {"abc", "", {10, 10, 990, 790}, 100, 100, 430, 460},     // no numbers: the defaults
      {"900", "700", {10, 10, 990, 790}, 560, 330, 430, 460},  // pushed back inside
      {"-40", "-5", {10, 10, 990, 790}, 10, 10, 430, 460},
      // Too large: shrunk to the bounds, nothing of it outside them.
      {"200", "200", {10, 10, 300, 300}, 10, 10, 290, 290},
      {"200", "30", {10, 10, 990, 400}, 200, 10, 430, 390},
  };
  for (const Case& c : cases) {
    Geometry(c.Left, c.Top);
    Show(c.Bounds);
    EXPECT_EQ(pad->View->Left(), c.X) << c.Left;
    EXPECT_EQ(pad->View->Top(), c.Y) << c.Top;
    EXPECT_EQ(pad->View->Width(), c.W) << c.Left;
    EXPECT_EQ(pad->View->Height(), c.H) << c.Left;
    EXPECT_EQ(pad->View->Parent(), host);
    EXPECT_TRUE(pad->VISIBLE());
  }
  pad->HIDE();
  EXPECT_EQ(pad->View, nullptr);
  EXPECT_FALSE(pad->VISIBLE());
  EXPECT_EQ(pad->GETWIDTH(), 430);  // the node stays
  node->FOCN("width")->SETVALUE("wide");
  EXPECT_EQ(pad->GETWIDTH(), 350);
}

TEST_F(PadTest, ClicksAreGuardedByTheTimeSinceTheLastOne) {
  struct Case {
    uint16_t First, Second;
    int64_t Gap;
    bool SecondActs;
  } cases[] = {
      {40, 40, 150, false}, {40, 40, 179, false}, {40, 40, 180, true}, {40, 40, 200, true},
      {38, 40, 150, false}, {38, 40, 159, false}, {38, 40, 160, true}, {37, 39, 170, true},
  };
  for (const Case& c : cases) {
    Ms += 10000;
    clicks.clear();
    EXPECT_TRUE(pad->PROCESSKEY(c.First));
    Ms += c.Gap;
    EXPECT_EQ(pad->PROCESSKEY(c.Second), c.SecondActs)
        << c.First << " " << c.Second << " " << c.Gap;
    EXPECT_EQ(clicks.size(), c.SecondActs ? 2u : 1u);
  }
  Ms += 10000;
  EXPECT_FALSE(pad->PROCESSKEY(13));
  clicks.clear();
  pad->Props[btnDown].Enabled = false;
  EXPECT_FALSE(pad->PROCESSKEY(40));
  pad->Props[btnDown].Enabled = true;
  pad->Props[btnDown].Clickable = false;
  EXPECT_FALSE(pad->PROCESSKEY(40));
  pad->OnClick = nullptr;
  EXPECT_FALSE(pad->PROCESSKEY(38));
  EXPECT_TRUE(clicks.empty());
}

TEST_F(PadTest, PressesClickTheFirstObjectElseDrag) {
  Geometry("50", "30");
  Show();
  const TPoint good = mid(R(btnRight));
  cvntest::Press(W(), good.X, good.Y);
  cvntest::Release(W(), good.X, good.Y);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], btnRight);
  EXPECT_FALSE(pad->Dragging);
  // The streak and a disabled button take the press: no click, no drag.
  Ms += 1000;
  const TPoint streak = mid(R(pnlStreak));
  cvntest::Press(W(), streak.X, streak.Y);
  EXPECT_FALSE(pad->Dragging);
  cvntest::Release(W(), streak.X, streak.Y);
  pad->Props[btnUp].Enabled = false;
  const TPoint up = mid(R(btnUp));
  cvntest::Press(W(), up.X, up.Y);
  EXPECT_FALSE(pad->Dragging);
  cvntest::Release(W(), up.X, up.Y);
  EXPECT_EQ(clicks.size(), 1u);
  // Right and bottom edges lie outside a rectangle.
  cvntest::Press(W(), R(btnRight).Right, good.Y);
  EXPECT_TRUE(pad->Dragging);
  EXPECT_EQ(pad->View->Cursor(), crDrag);
  cvntest::Release(W(), R(btnRight).Right, good.Y);
  EXPECT_FALSE(pad->Dragging);
  EXPECT_EQ(pad->View->Cursor(), crDefault);
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(PadTest, DraggingStaysInsideAndTheReleaseStoresThePlace) {
  Geometry("50", "30");
  Show();
  cvntest::Press(W(), 5, 5);
  ASSERT_TRUE(pad->Dragging);
  cvntest::Move(W(), -2000, -2000);
  EXPECT_EQ(pad->View->Left(), 10);
  EXPECT_EQ(pad->View->Top(), 10);
  EXPECT_EQ(node->VAL("left"), "50");  // nothing stored while dragging
  cvntest::Move(W(), 3000, 3000);
  EXPECT_EQ(pad->View->Left(), 560);
  EXPECT_EQ(pad->View->Top(), 330);
  cvntest::Move(W(), -100, -50);  // back by the press point's offset from the corner
  const int32_t left = pad->View->Left(), top = pad->View->Top();
  EXPECT_EQ(left, 560 - 105);
  EXPECT_EQ(top, 330 - 55);
  cvntest::Release(W(), -100, -50);
  EXPECT_FALSE(pad->Dragging);
  EXPECT_EQ(node->IVAL("left", 0), left);
  EXPECT_EQ(node->IVAL("top", 0), top);
  const std::string file = cvntest::ReadBytes(tmp.Path() + "zqktadmin.cfg");
  EXPECT_NE(file.find("<left>" + std::to_string(left) + "</left>"), std::string::npos) << file;
  EXPECT_NE(file.find("<top>" + std::to_string(top) + "</top>"), std::string::npos) << file;
  // A leave ends a drag the same way.
  cvntest::Press(W(), 5, 5);
  cvntest::Move(W(), 25, 5);
  cvntest::Leave(W());
  EXPECT_FALSE(pad->Dragging);
  EXPECT_EQ(node->IVAL("left", 0), left + 20);
}

TEST_F(PadTest, HoverFramesOnlyOnEnabledArrows) {
  Geometry("50", "30");
  PageLikeProps(true);
  Show();
  (void)Picture();
  const struct {
    TControllerObject Obj;
    bool Framed;
  } cases[] = {
      {btnRight, true}, {btnUp, true}, {btnDown, false}, {btnStop, false}, {pnlStreak, false}};
  for (const auto& c : cases) {
    const TPoint p = mid(R(c.Obj));
    cvntest::Move(W(), p.X, p.Y);
    EXPECT_EQ(pad->Hovered, c.Obj);
    const QImage img = Picture();
    const TRect& r = R(c.Obj);
    EXPECT_EQ(Pixel(img, r.Left - 3, p.Y) == 0x0000FF, c.Framed) << c.Obj;
    EXPECT_EQ(Pixel(img, r.Right + 2, p.Y) == 0x0000FF, c.Framed) << c.Obj;
  }
  // The stop box turns reddish under the pointer.
  const TPoint stop = mid(R(btnStop));
  cvntest::Move(W(), stop.X, stop.Y);
  EXPECT_EQ(Pixel(Picture(), R(btnStop).Left + 1, R(btnStop).Top + 1), 10526975);
  // Leaving clears the hover from the pointer's place.
  platform::SetCursorPosForTests([](TPoint& p) {
    p = {-5000, -5000};
    return true;
  });
  cvntest::Leave(W());
  platform::SetCursorPosForTests(nullptr);
  EXPECT_EQ(pad->Hovered, objNone);
}

TEST_F(PadTest, AClickThatHidesThePadLeavesTheViewUntilItReturns) {
  Geometry("50", "30");
  Show();
  pad->OnClick = [this](TObject*, TControllerEvent, TControllerObject) { pad->HIDE(); };
  const TPoint good = mid(R(btnRight));
  cvntest::Press(W(), good.X, good.Y);
  EXPECT_EQ(pad->View, nullptr);
  EXPECT_FALSE(pad->VISIBLE());
  // Shown again: a new view.
  Show();
  EXPECT_TRUE(pad->VISIBLE());
}

TEST_F(PadTest, PictureWithCaptionsSpaceFrameHoverAndStreak) {
  Geometry("50", "30");
  PageLikeProps(false);
  pad->SETSTREAKDEC(true);
  Show();
  pad->ADDSTREAK('Y');
  pad->ADDSTREAK('N');
  pad->ADDSTREAK('Y');
  EXPECT_EQ(pad->Painter->Streak, "YNY");
  (void)Picture();  // the newest mark waits for the next repaint
  const TPoint good = mid(R(btnRight));
  cvntest::Move(W(), good.X, good.Y);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/eartraining/golden/pad_captions.png",
                                     cvntest::ImageTolerance{64, 0.01}));
}

TEST_F(PadTest, PictureOfTheHoveredStopBox) {
  Geometry("50", "30");
  PageLikeProps(true);
  Show();
  (void)Picture();
  const TPoint stop = mid(R(btnStop));
  cvntest::Move(W(), stop.X, stop.Y);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/eartraining/golden/pad_stop_hover.png",
                                     cvntest::ImageTolerance{64, 0.01}));
}

// At its least size the pad shows its buttons, their captions and its
// streak whole, clear of the pad's edges and of the streak.
TEST_F(PadTest, TheLeastSizeShowsTheCaptionsAndTheStreakWhole) {
  PageLikeProps(false);
  Geometry("50", "30");
  Show();
  const TPoint least = pad->LEASTSIZE({"Repeat"}, {"Reveal", "Next"}, {"Error"}, {"Good"});
  EXPECT_GT(least.X, 0);
  EXPECT_LT(least.X, 430);
  EXPECT_LT(least.Y, 460);
  // A wider caption asks for a wider pad.
  EXPECT_GT(pad->LEASTSIZE({"Repeat"}, {"Reveal"}, {"A much longer caption"}, {"Good"}).X, least.X);
  pad->PLACE({50, 30, 50 + least.X, 30 + least.Y});
  EXPECT_EQ(node->IVAL("width", 0), least.X);
  EXPECT_EQ(node->IVAL("height", 0), least.Y);
  Picture();
  pad->CALCMETRICS();
  EXPECT_EQ(R(pnlStreak).Bottom - R(pnlStreak).Top, 27);
  int32_t captions = 0;
  for (const TShownText& t : pad->View->Canvas().ShownTexts()) {
    SCOPED_TRACE(t.Text);
    ++captions;
    EXPECT_GE(t.Box.Left, 4);
    EXPECT_GE(t.Box.Top, 4);
    EXPECT_LE(t.Box.Right, least.X - 4);
    EXPECT_LE(t.Box.Bottom, R(pnlStreak).Top);
    for (TControllerObject b : {btnUp, btnDown, btnLeft, btnRight}) {
      const TRect& r = R(b);
      EXPECT_FALSE(t.Box.Left < r.Right && r.Left < t.Box.Right && t.Box.Top < r.Bottom && r.Top < t.Box.Bottom);
    }
  }
  EXPECT_EQ(captions, 4);
}

// Where the pad goes: as large as it may be on what is clear, near a corner
// (the bottom right first); smaller where less is clear; never larger than
// the bounds.
TEST(PadPlace, TheClearestPlaceNearestACorner) {
  const struct Case {
    const char* what;
    TRect bounds;
    std::vector<TPadAvoid> avoid;
    TRect place;
  } cases[] = {
      {"nothing to avoid", {0, 0, 400, 300}, {}, {200, 150, 400, 300}},
      {"bounds moved", {10, 20, 410, 320}, {}, {210, 170, 410, 320}},
      {"the right half taken", {0, 0, 400, 300}, {{{200, 0, 400, 300}, 100}}, {0, 150, 200, 300}},
      {"the bottom taken", {0, 0, 400, 300}, {{{0, 150, 400, 300}, 100}}, {200, 0, 400, 150}},
      {"a small hole at the top left", {0, 0, 400, 300},
       {{{120, 0, 400, 300}, 100}, {{0, 90, 120, 300}, 100}}, {0, 0, 100, 80}},
      {"a cheap part rather than a dear one", {0, 0, 400, 300},
       {{{0, 0, 400, 150}, 100}, {{0, 150, 400, 300}, 3}}, {300, 220, 400, 300}},
      {"bounds smaller than the least size", {0, 0, 50, 40}, {}, {0, 0, 50, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TRect r = PADPLACE(c.bounds, {200, 150}, {100, 80}, c.avoid);
    EXPECT_EQ(r.Left, c.place.Left);
    EXPECT_EQ(r.Top, c.place.Top);
    EXPECT_EQ(r.Right, c.place.Right);
    EXPECT_EQ(r.Bottom, c.place.Bottom);
  }
}

// With the weights the info panel gives what it shows, a pad rather shrinks
// towards its least size than covers the pie or the daily chart: between
// the graph above, the chart at the right and the pie, the pad takes the
// width left of the pie, not the next larger one over the pie's edge.
TEST(PadPlace, APadShrinksRatherThanCoverThePanelsParts) {
  const TRect bounds{0, 0, 800, 600};
  const TRect pie{310, 400, 410, 500};
  const std::vector<TPadAvoid> avoid = {{{0, 0, 800, 380}, TEdgeInfoPanel::kBlockWeight},
                                        {pie, TEdgeInfoPanel::kPartWeight},
                                        {{410, 380, 800, 600}, TEdgeInfoPanel::kPartWeight}};
  const TRect r = PADPLACE(bounds, {430, 460}, {250, 180}, avoid);
  EXPECT_GE(r.Top, 380);
  EXPECT_LE(r.Right, pie.Left) << "the pad reaches " << r.Right - pie.Left << " pixels over the pie";
  EXPECT_GE(r.Right - r.Left, 250);
  EXPECT_GE(r.Bottom - r.Top, 180);
}

// A drag marks the place as the user's for bounds of that size; a place
// the host chooses gives the mark up.
TEST_F(PadTest, ADragMarksThePlaceAsTheUsersForBoundsOfItsSize) {
  Geometry("50", "30");
  const TRect bounds{10, 10, 990, 790};
  Show(bounds);
  EXPECT_FALSE(pad->MOVEDIN(bounds));
  cvntest::Press(W(), 5, 5);
  cvntest::Move(W(), 25, 15);
  cvntest::Release(W(), 25, 15);
  EXPECT_TRUE(pad->MOVEDIN(bounds));
  EXPECT_FALSE(pad->MOVEDIN({10, 10, 900, 790}));
  pad->PLACE({100, 100, 400, 300});
  EXPECT_FALSE(pad->MOVEDIN(bounds));
  EXPECT_EQ(pad->View->Left(), 100);
  EXPECT_EQ(pad->View->Width(), 300);
  EXPECT_EQ(node->IVAL("height", 0), 200);
}
