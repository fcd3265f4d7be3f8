// The mouse-leave manager: its table, its ticks and its failures.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "tests/instruments/log_capture.h"
#include "ui/appmouseleave.h"

namespace {

// A main window at (100, 50), manual timers and a scripted cursor.
class MouseLeave : public ::testing::Test {
protected:
  void SetUp() override {
    TTimer::SETMANUALMODE(true);
    form = std::make_unique<TForm>();
    form->SetBounds(100, 50, 400, 300);
    platform::Application().SetMainForm(form.get());
    platform::SetCursorPosForTests([this](TPoint& p) {
      if (!cursorKnown) return false;
      p = cursor;
      return true;
    });
  }
  void TearDown() override {
    platform::SetCursorPosForTests(nullptr);
    platform::Application().SetMainForm(nullptr);
    form.reset();
    TTimer::SETMANUALMODE(false);
  }
  // A control at (x, y) on the form, 40 x 20.
  std::unique_ptr<TControl> Control(int32_t x, int32_t y) {
    auto c = std::make_unique<TControl>();
    c->SetParent(form.get());
    c->SetBounds(x, y, 40, 20);
    return c;
  }
  // The cursor over a client point of the control.
  void Over(const TControl& c, int32_t x, int32_t y) { cursor = c.ClientToScreen(TPoint{x, y}); }
  TNotifyEvent Counter(int& n) {
    return [&n](TObject*) { ++n; };
  }

  std::unique_ptr<TForm> form;
  TPoint cursor;
  bool cursorKnown = true;
};

}  // namespace

TEST_F(MouseLeave, TableGrowsByFourAndReusesFreeSlots) {
  std::vector<std::unique_ptr<TControl>> cs;
  for (int i = 0; i < 6; ++i) cs.push_back(Control(10 * i, 0));
  for (int i = 0; i < 5; ++i) REGISTERMOUSELEAVE(cs[i].get(), 1, nullptr);
  ASSERT_NE(MOUSELEAVEMANAGER, nullptr);
  EXPECT_EQ(MOUSELEAVEMANAGER->Owner(), form.get());
  EXPECT_EQ(MOUSELEAVEMANAGER->Controls.size(), 8u);
  EXPECT_EQ(MOUSELEAVEMANAGER->Timer->Interval(), 300u);
  UNREGISTERMOUSELEAVE(cs[1].get());
  EXPECT_EQ(MOUSELEAVEMANAGER->Controls[1].Control, 0u);
  REGISTERMOUSELEAVE(cs[5].get(), 1, nullptr);
  EXPECT_EQ(MOUSELEAVEMANAGER->Controls[1].Control, cs[5]->Handle());
  EXPECT_EQ(MOUSELEAVEMANAGER->Controls.size(), 8u);
  // Registering again keeps the slot; Mode 0 for an unknown control adds
  // nothing.
  REGISTERMOUSELEAVE(cs[5].get(), 1, nullptr);
  REGISTERMOUSELEAVE(cs[1].get(), 0, nullptr);
  int used = 0;
  for (const TControlInfo& e : MOUSELEAVEMANAGER->Controls) used += e.Control != 0;
  EXPECT_EQ(used, 5);
  form.reset();  // the main window frees the manager
  EXPECT_EQ(MOUSELEAVEMANAGER, nullptr);
}

TEST_F(MouseLeave, UnregisteringFirstMakesNoManager) {
  auto c = Control(0, 0);
  UNREGISTERMOUSELEAVE(c.get());
  REGISTERMOUSELEAVE(nullptr, 1, nullptr);
  EXPECT_EQ(MOUSELEAVEMANAGER, nullptr);
}

TEST_F(MouseLeave, OneLeavePerRegistration) {
  auto c = Control(20, 30);
  int leaves = 0;
  TObject* sender = nullptr;
  REGISTERMOUSELEAVE(c.get(), 1, [&](TObject* s) {
    ++leaves;
    sender = s;
  });
  Over(*c, 39, 19);  // the last pixel inside
  TTimer::ADVANCE(900);
  EXPECT_EQ(leaves, 0);
  Over(*c, 40, 10);  // x = width
  TTimer::ADVANCE(300);
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(sender, c.get());
  TTimer::ADVANCE(3000);
  EXPECT_EQ(leaves, 1);
  EXPECT_FALSE(MOUSELEAVEMANAGER->Controls[0].Active);
  REGISTERMOUSELEAVE(c.get(), 1, Counter(leaves));
  Over(*c, 10, 20);  // y = height
  TTimer::ADVANCE(300);
  EXPECT_EQ(leaves, 2);
  // Mode 0 stops the watch without a call.
  REGISTERMOUSELEAVE(c.get(), 1, Counter(leaves));
  REGISTERMOUSELEAVE(c.get(), 0, Counter(leaves));
  TTimer::ADVANCE(600);
  EXPECT_EQ(leaves, 2);
}

TEST_F(MouseLeave, DestroyedControlsAndFailingHandlersLoseTheirEntries) {
  cvntest::LogCapture log;
  auto a = Control(0, 0);
  auto b = Control(100, 0);
  auto gone = Control(200, 0);
  int leavesB = 0;
  REGISTERMOUSELEAVE(a.get(), 1, [](TObject*) { throw std::runtime_error("bad handler"); });
  REGISTERMOUSELEAVE(gone.get(), 1, nullptr);
  REGISTERMOUSELEAVE(b.get(), 1, Counter(leavesB));
  gone.reset();
  cursor = TPoint{0, 0};  // outside all three
  TTimer::ADVANCE(300);
  const auto& t = MOUSELEAVEMANAGER->Controls;
  EXPECT_EQ(t[0].Control, 0u);  // the failing handler's entry
  EXPECT_EQ(t[1].Control, 0u);  // the destroyed control's
  EXPECT_EQ(t[2].Control, b->Handle());
  EXPECT_EQ(leavesB, 1);
  EXPECT_EQ(log.Count("bad handler"), 1);
}

TEST_F(MouseLeave, FailedCursorReadWaitsForTheNextTick) {
  auto c = Control(0, 0);
  int leaves = 0;
  REGISTERMOUSELEAVE(c.get(), 1, Counter(leaves));
  cursor = TPoint{0, 0};
  cursorKnown = false;
  TTimer::ADVANCE(900);
  EXPECT_EQ(leaves, 0);
  EXPECT_TRUE(MOUSELEAVEMANAGER->Controls[0].Active);
  cursorKnown = true;
  TTimer::ADVANCE(300);
  EXPECT_EQ(leaves, 1);
}

TEST_F(MouseLeave, HandlersMayRegisterDuringATick) {
  std::vector<std::unique_ptr<TControl>> cs;
  for (int i = 0; i < 4; ++i) cs.push_back(Control(50 * i, 0));
  int late = 0;
  REGISTERMOUSELEAVE(cs[0].get(), 1, [&](TObject*) {
    // The table grows while the tick walks it.
    REGISTERMOUSELEAVE(cs[1].get(), 1, Counter(late));
    REGISTERMOUSELEAVE(cs[2].get(), 1, Counter(late));
    REGISTERMOUSELEAVE(cs[3].get(), 1, Counter(late));
    auto extra = Control(300, 0);
    REGISTERMOUSELEAVE(extra.get(), 1, Counter(late));
    UNREGISTERMOUSELEAVE(extra.get());
  });
  cursor = TPoint{0, 0};
  TTimer::ADVANCE(300);
  // Entries 1 to 3 became active during the tick, which had taken the length
  // at its start (4): they are seen in the same walk.
  EXPECT_EQ(late, 3);
  EXPECT_EQ(MOUSELEAVEMANAGER->Controls.size(), 8u);
  EXPECT_TRUE(static_cast<bool>(MOUSELEAVEMANAGER->Timer->OnTimer));
}

TEST_F(MouseLeave, NoRegistrationWhileClosing) {
  auto c = Control(0, 0);
  EXPECT_EXIT(
      {
        APPCLOSING(true);
        REGISTERMOUSELEAVE(c.get(), 1, nullptr);
        _exit(MOUSELEAVEMANAGER == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
