/*
 * Drives TTimer by a clock moved by hand, so that due times are exact and no test waits. Manual
 * mode is shared by all timers, so it is switched on before they are made and off again at the end
 * of each test. ADVANCE then runs the due handlers before it returns, and these leave their marks
 * in fired or in counters that the tests compare.
 */
#include "platform/gui/gui_timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ManualTimers : public ::testing::Test {
protected:
  void SetUp() override { TTimer::SETMANUALMODE(true); }
  void TearDown() override { TTimer::SETMANUALMODE(false); }
  std::vector<std::string> fired;
};

TEST_F(ManualTimers, FireAtEachIntervalInTheOrderTheyFallDue) {
  TTimer fast, slow;
  fast.SetInterval(40);
  slow.SetInterval(100);
  fast.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &fast);
    fired.push_back("fast");
  };
  slow.OnTimer = [&](TObject*) { fired.push_back("slow"); };
  TTimer::ADVANCE(39);
  EXPECT_TRUE(fired.empty());
  TTimer::ADVANCE(81);  // 120: fast at 40, 80, 120; slow at 100
  EXPECT_EQ(fired, (std::vector<std::string>{"fast", "fast", "slow", "fast"}));
}

TEST_F(ManualTimers, DisabledOrZeroIntervalNeverFires) {
  TTimer off, zero, blank;
  off.SetInterval(10);
  off.SetEnabled(false);
  zero.SetInterval(0);
  int n = 0;
  off.OnTimer = zero.OnTimer = [&](TObject*) { ++n; };
  blank.SetInterval(10);  // no handler: runs without effect
  TTimer::ADVANCE(1000);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(TTimer::MANUALMODE());
}

TEST_F(ManualTimers, EnablingAgainRestartsTheCount) {
  TTimer t;
  t.SetInterval(50);
  int n = 0;
  t.OnTimer = [&](TObject*) { ++n; };
  TTimer::ADVANCE(30);
  t.SetEnabled(true);  // due at 80 now
  TTimer::ADVANCE(40);
  EXPECT_EQ(n, 0);
  // 30 + 40 was only 70, past the first due time of 50 but short of 80; these 10 reach it.
  TTimer::ADVANCE(10);
  EXPECT_EQ(n, 1);
}

TEST_F(ManualTimers, HandlerMayStopDetachOrFreeTimers) {
  TTimer a;
  auto* b = new TTimer;
  a.SetInterval(10);
  b->SetInterval(10);
  int aTicks = 0, bTicks = 0;
  a.OnTimer = [&](TObject*) {
    ++aTicks;
    // The body goes on using its captures after this, so the timer has to keep the running
    // function alive until it returns.
    a.OnTimer = nullptr;  // detached while it runs
    if (aTicks == 1) {
      // Both timers are due at 10 and a, made first, runs first, so b goes while its own tick is
      // still to come.
      delete b;
      b = nullptr;
    }
  };
  b->OnTimer = [&](TObject*) { ++bTicks; };
  TTimer::ADVANCE(100);
  EXPECT_EQ(aTicks, 1);
  EXPECT_EQ(bTicks, 0);  // freed before its turn at 10
  EXPECT_EQ(b, nullptr);
}

TEST(Timers, OwnedTimerGoesWithItsOwner) {
  TTimer::SETMANUALMODE(true);
  int n = 0;
  {
    // The owner frees the timer at the end of the block, so the one tick at 10 remains the only
    // one.
    TComponent owner;
    auto* t = new TTimer(&owner);
    t->SetInterval(10);
    t->OnTimer = [&](TObject*) { ++n; };
    TTimer::ADVANCE(10);
  }
  TTimer::ADVANCE(100);
  EXPECT_EQ(n, 1);
  TTimer::SETMANUALMODE(false);
}

}  // namespace
