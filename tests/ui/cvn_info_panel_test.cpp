// The info panel on a painted host: painting, hover and clicks.
#include <gtest/gtest.h>

#include <QImage>

#include <unistd.h>

#include "foundation/apputils.h"
#include "platform/gui/gui_paintbox.h"
#include "tests/instruments/log_capture.h"
#include "tests/support/image_compare.h"
#include "tests/ui/picture_checks.h"
#include "ui/cvn_info_panel.h"

namespace {

using cvntest::Blank;

// A paint box that owns a panel and paints it after its own drawing.
struct PanelHost {
  TPaintBox box;
  TCvnInfoPanel* panel;
  PanelHost() : panel(new TCvnInfoPanel(&box)) {
    box.SetBounds(0, 0, 220, 60);
    box.OnPaint = [this](TObject*) { panel->PAINT(); };
    panel->Visible = true;
    panel->PanelRect = TRect{10, 10, 210, 50};
  }
  void Add(int32_t kind, TRect r, const std::string& caption, TColor colour = 0xFFFFFF,
           TColor font = 0) {
    panel->Buttons.push_back({r, kind, caption, "", colour, font});
    panel->ButtonCount = static_cast<int32_t>(panel->Buttons.size());
  }
  QImage Picture() {
    QImage picture(box.Width(), box.Height(), QImage::Format_ARGB32);
    box.PaintTo(picture);
    return picture;
  }
};

}  // namespace

TEST(InfoPanel, DefaultsAndNoButtonsPaintNothing) {
  PanelHost h;
  EXPECT_EQ(h.panel->BackColor, 0xF0F0F0);
  EXPECT_EQ(h.panel->BorderColor, 0x404040);
  EXPECT_EQ(h.panel->HOVER(), -1);
  EXPECT_TRUE(Blank(h.Picture()));  // not even the background
}

TEST(InfoPanel, KindsPicture) {
  PanelHost h;
  h.box.Canvas().Font.Size = 8;
  h.Add(1, TRect{14, 14, 50, 30}, "Info", 0xC0FFFF, 0x800000);
  h.Add(2, TRect{54, 14, 90, 30}, "Two", 0xFFE0E0, 0x008000);
  h.Add(3, TRect{94, 14, 140, 34}, "Hover");
  h.Add(3, TRect{144, 14, 180, 34}, "Off");
  h.Add(4, TRect{14, 32, 90, 48}, "Disabled");
  EXPECT_TRUE(h.panel->MOUSEMOVE(100, 20));
  EXPECT_EQ(h.panel->HOVER(), 2);
  // Text through the toolkit's fonts: a few pixels may differ.
  EXPECT_TRUE(cvntest::MatchesGolden(h.Picture(), "tests/ui/golden/infopanel_kinds.png",
                                     cvntest::ImageTolerance{64, 0.01}));
}

TEST(InfoPanel, PointsOnThePanelAreHalfOpen) {
  PanelHost h;
  h.Add(3, TRect{20, 20, 60, 40}, "A");
  EXPECT_FALSE(h.panel->MOUSEMOVE(210, 20));  // X = Right
  EXPECT_FALSE(h.panel->MOUSEMOVE(100, 50));  // Y = Bottom
  EXPECT_TRUE(h.panel->MOUSEMOVE(209, 49));
  EXPECT_TRUE(h.panel->MOUSEMOVE(10, 10));
  EXPECT_EQ(h.panel->HOVER(), -1);
  EXPECT_TRUE(h.panel->MOUSEMOVE(59, 39));
  EXPECT_EQ(h.panel->HOVER(), 0);
  EXPECT_TRUE(h.panel->MOUSEMOVE(60, 39));  // the button's right edge
  EXPECT_EQ(h.panel->HOVER(), -1);
}

TEST(InfoPanel, HoverInvalidatesOnceAndLabelsClearIt) {
  PanelHost h;
  h.Add(3, TRect{20, 20, 60, 40}, "A");
  h.Add(1, TRect{70, 20, 110, 40}, "label");
  const int32_t before = h.box.Invalidations();
  h.panel->MOUSEMOVE(30, 30);
  h.panel->MOUSEMOVE(31, 30);
  h.panel->MOUSEMOVE(50, 35);
  EXPECT_EQ(h.box.Invalidations(), before + 1);
  EXPECT_EQ(h.panel->HOVER(), 0);
  h.panel->MOUSEMOVE(80, 30);  // onto the label
  EXPECT_EQ(h.panel->HOVER(), -1);
  EXPECT_EQ(h.box.Invalidations(), before + 2);
}

TEST(InfoPanel, ClicksGoToTheHoveredButtonOnly) {
  PanelHost h;
  h.Add(4, TRect{20, 20, 60, 40}, "off");
  h.Add(5, TRect{70, 20, 110, 40}, "five");
  std::vector<int32_t> clicks;
  h.panel->OnButtonClick = [&](TCvnInfoPanel* sender, int32_t index) {
    EXPECT_EQ(sender, h.panel);
    clicks.push_back(index);
  };
  h.panel->MOUSEDOWN();  // nothing hovered
  h.panel->MOUSEMOVE(30, 30);  // kind 4 is not clickable
  h.panel->MOUSEDOWN();
  EXPECT_TRUE(clicks.empty());
  h.panel->MOUSEMOVE(80, 30);
  h.panel->MOUSEDOWN();
  EXPECT_EQ(clicks, (std::vector<int32_t>{1}));
  EXPECT_EQ(h.panel->HOVER(), 1);  // a click keeps the hover
}

TEST(InfoPanel, HiddenPanelPaintsNothingAndTakesNoPoint) {
  PanelHost h;
  h.Add(3, TRect{20, 20, 60, 40}, "A");
  h.panel->Visible = false;
  EXPECT_TRUE(Blank(h.Picture()));
  EXPECT_FALSE(h.panel->MOUSEMOVE(30, 30));
  EXPECT_FALSE(h.panel->PAINTNEEDED());
}

TEST(InfoPanel, PaintNeededOnlyOnceStartedAndNotClosing) {
  PanelHost h;
  // Each test runs in a process of its own; the flags are the process's.
  if (APPSTARTING(false)) {
    EXPECT_FALSE(h.panel->PAINTNEEDED());
  }
  APPSTARTING(true);
  EXPECT_TRUE(h.panel->PAINTNEEDED());
  EXPECT_EXIT(
      {
        APPCLOSING(true);
        _exit(h.panel->PAINTNEEDED() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(InfoPanel, CountBeyondTheButtonsUsesThoseThere) {
  cvntest::LogCapture log;
  PanelHost h;
  h.Add(3, TRect{20, 20, 60, 40}, "A");
  h.panel->ButtonCount = 4;
  const QImage p = h.Picture();
  EXPECT_EQ(qAlpha(p.pixel(10, 10)), 255);  // the background is painted
  EXPECT_TRUE(h.panel->MOUSEMOVE(30, 30));
  EXPECT_EQ(h.panel->HOVER(), 0);
  // A count lowered under the hovered button: no stale index.
  h.panel->ButtonCount = 0;
  EXPECT_EQ(h.panel->HOVER(), -1);
  h.panel->MOUSEDOWN();
  EXPECT_EQ(log.Count("WARNING: "), 1);
}
