// TThread: stack size, termination, synchronised calls and WaitFor.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_thread.h"

namespace {

// A worker whose body the test gives.
class Worker : public platform::TThread {
public:
  explicit Worker(std::function<void(Worker&)> body, size_t stack = kDefaultStackSize)
      : TThread(stack), body_(std::move(body)) {}
  // The thread runs body_, so it has to end before the members are destroyed; waiting in the base
  // destructor would come too late. Terminate goes first to release a body that loops until
  // terminated or waits in Synchronize. This also runs for a worker that was not started.
  ~Worker() override {
    Terminate();
    WaitFor();
  }
  // Lets bodies and tests call Synchronize and see its answer: true when the call ran, false when
  // it was dropped.
  bool Sync(const std::function<void()>& call) { return Synchronize(call); }
  using TThread::ReturnValue;

protected:
  void Execute() override { body_(*this); }

private:
  std::function<void(Worker&)> body_;
};

TEST(GuiThread, RunsWithTheAskedStack) {
  size_t stack = 0;
  Worker w([&stack](Worker& self) {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    // Written on the worker and read after WaitFor, so a plain variable is enough.
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    self.ReturnValue = 7;
  });
  // 4 << 20 is 4194304 bytes, or 4 MiB, the default size. The system may give more, hence the "at
  // least" below.
  EXPECT_EQ(w.StackSize(), size_t(4) << 20);
  ASSERT_TRUE(w.Start());
  EXPECT_FALSE(w.Start());
  EXPECT_EQ(w.WaitFor(), 7);
  EXPECT_TRUE(w.Finished());
  EXPECT_GE(stack, size_t(4) << 20);
}

// WaitFor has to serve the calls while it waits. If it only joined, the worker would wait for the
// main thread and the main thread for the worker. The vector needs no lock because the main thread
// alone touches it.
TEST(GuiThread, SynchronizeRunsOnTheMainThreadInsideWaitFor) {
  const auto main = std::this_thread::get_id();
  std::vector<int> order;
  Worker w([&](Worker& self) {
    for (int i = 1; i <= 3; ++i) {
      const bool ran = self.Sync([&order, i, main] {
        EXPECT_EQ(std::this_thread::get_id(), main);
        order.push_back(i);
      });
      EXPECT_TRUE(ran);
    }
  });
  ASSERT_TRUE(w.Start());
  w.WaitFor();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(GuiThread, TheEventLoopServesSynchronisedCalls) {
  std::atomic<bool> ran{false};
  Worker w([&](Worker& self) { self.Sync([&ran] { ran = true; }); });
  ASSERT_TRUE(w.Start());
  while (!w.Finished()) platform::Application().ProcessMessages();
  EXPECT_TRUE(ran);
}

TEST(GuiThread, AfterTerminateSynchronizeAnswersFalseWithoutRunning) {
  std::atomic<bool> waiting{false};
  std::atomic<int> ran{0};
  // Starts as true, so a false at the end can only have come from Sync.
  std::atomic<bool> answer{true};
  Worker w([&](Worker& self) {
    while (!self.Terminated()) std::this_thread::yield();
    answer = self.Sync([&ran] { ++ran; });
  });
  ASSERT_TRUE(w.Start());
  w.Terminate();
  w.WaitFor();
  EXPECT_FALSE(answer);
  EXPECT_EQ(ran, 0);
}

TEST(GuiThread, ACallWaitingWhenTerminatedIsDropped) {
  std::atomic<bool> answer{true};
  std::atomic<int> ran{0};
  Worker w([&](Worker& self) { answer = self.Sync([&ran] { ++ran; }); });
  ASSERT_TRUE(w.Start());
  // Nobody serves the call until the thread was terminated.
  while (!w.Finished()) {
    // Sleeping without handling messages leaves the worker's call waiting until Terminate drops
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    w.Terminate();
  }
  w.WaitFor();
  // Gives a call left in the queue the chance to run, so that the count of 0 proves it is gone.
  platform::Application().ProcessMessages();
  EXPECT_FALSE(answer);
  EXPECT_EQ(ran, 0);
}

// The worker is not started; the calls come from the main thread and run directly, with nothing to
// wait for. After Terminate even such a call is refused.
TEST(GuiThread, OnTheMainThreadSynchronizeRunsAtOnce) {
  Worker w([](Worker&) {});
  int ran = 0;
  EXPECT_TRUE(w.Sync([&ran] { ++ran; }));
  EXPECT_EQ(ran, 1);
  w.Terminate();
  EXPECT_FALSE(w.Sync([&ran] { ++ran; }));
  EXPECT_EQ(ran, 1);
}

}  // namespace
