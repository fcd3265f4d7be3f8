/*
 * Runs worker threads on pthreads and lets them have calls carried out on the main thread. A
 * worker queues a request and sleeps; the main thread takes it from the queue, in CheckSynchronize
 * or while it waits in WaitFor, runs or drops it and wakes the worker. One mutex guards the queue,
 * the request states and the flags of all threads, and one condition variable announces every
 * change. The mutex is not recursive, so synchronised calls run with it released.
 */
#include "platform/gui/gui_thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/gui/gui_application.h"

namespace platform {

namespace {

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t must fit the handle");

enum class TSyncState { Waiting, Done, Dropped };

// Call points at the function the worker passed to Synchronize. It stays valid because the worker
// does not return while State is Waiting.
struct TSyncRequest {
  TThread* Owner = nullptr;
  const std::function<void()>* Call = nullptr;
  TSyncState State = TSyncState::Waiting;
};

// One lock for the waiting calls and every thread's flags.
std::mutex& SyncLock() {
  static std::mutex* m = new std::mutex;  // outlives every thread
  return *m;
}
std::condition_variable& SyncChanged() {
  static std::condition_variable* c = new std::condition_variable;
  return *c;
}
std::deque<std::shared_ptr<TSyncRequest>>& Pending() {
  static auto* d = new std::deque<std::shared_ptr<TSyncRequest>>;
  return *d;
}

// Without an application object there is no event loop to serve a call, so that counts as closing
// too.
bool ProgramClosing() {
  return !QCoreApplication::instance() || Application().Terminated();
}

// Takes the oldest waiting call (of owner, or of anyone for nullptr).
std::shared_ptr<TSyncRequest> TakeNext(const TThread* owner) {
  // The caller must hold SyncLock. New requests go in at the back, so the first match is the
  // oldest.
  auto& pending = Pending();
  auto it = std::find_if(pending.begin(), pending.end(), [owner](const auto& r) {
    return owner == nullptr || r->Owner == owner;
  });
  if (it == pending.end()) return nullptr;
  std::shared_ptr<TSyncRequest> r = *it;
  pending.erase(it);
  return r;
}

}  // namespace

TThread::TThread(size_t stackSize) : stackSize_(stackSize) {}

TThread::~TThread() {
  bool started = false;
  {
    std::lock_guard<std::mutex> g(SyncLock());
    started = started_;
  }
  // Terminate and WaitFor take the lock themselves, so it has been released by now.
  if (!started) return;
  Terminate();
  WaitFor();
}

bool TThread::Start() {
  // The lock is held across pthread_create, so even a thread that ends at once cannot set
  // finished_ before handle_ and started_ are stored.
  std::lock_guard<std::mutex> g(SyncLock());
  if (started_) return false;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // A size below the system's minimum would be refused by pthread_attr_setstacksize, so it is
  // raised to that minimum.
  pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize_, PTHREAD_STACK_MIN));
  pthread_t t{};
  const int err = pthread_create(&t, &attr, &TThread::Trampoline, this);
  pthread_attr_destroy(&attr);
  if (err != 0) return false;
  handle_ = static_cast<unsigned long>(t);
  started_ = true;
  return true;
}

void* TThread::Trampoline(void* self) {
  auto* t = static_cast<TThread*>(self);
  t->Execute();
  {
    // Setting the flag under the lock keeps a waiter from missing the change between its test and
    // its sleep.
    std::lock_guard<std::mutex> g(SyncLock());
    t->finished_ = true;
  }
  SyncChanged().notify_all();
  return nullptr;
}

void TThread::LowerPriority() {
  const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  // On Linux the priority of one thread is set by its id.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 10);
  // The C library has no wrapper for this call, so its constants are spelled out here. The value
  // passed is (2 << 13) | 7 = 16391: the class in the upper bits, the level in the lower ones.
  constexpr int kWhoProcess = 1, kClassBestEffort = 2, kClassShift = 13, kLowestLevel = 7;
  (void)::syscall(SYS_ioprio_set, kWhoProcess, tid, (kClassBestEffort << kClassShift) | kLowestLevel);
}

void TThread::Terminate() {
  {
    std::lock_guard<std::mutex> g(SyncLock());
    terminated_ = true;
    // A call still waiting is dropped: its worker gets false.
    while (auto r = TakeNext(this)) r->State = TSyncState::Dropped;
  }
  SyncChanged().notify_all();
}

bool TThread::Terminated() const {
  std::lock_guard<std::mutex> g(SyncLock());
  return terminated_;
}

bool TThread::Finished() const {
  std::lock_guard<std::mutex> g(SyncLock());
  return finished_;
}

bool TThread::IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool TThread::Synchronize(const std::function<void()>& call) {
  // Queuing from the main thread would block the very thread that has to serve the call, so it
  // runs directly.
  if (IsMainThread()) {
    if (Terminated() || ProgramClosing()) return false;
    if (call) call();
    return true;
  }
  // Shared ownership keeps the request alive for the serving thread even if the worker has already
  // woken and returned.
  auto r = std::make_shared<TSyncRequest>();
  r->Owner = this;
  r->Call = &call;
  {
    std::lock_guard<std::mutex> g(SyncLock());
    // Test and queuing share one lock, so Terminate either finds the request in the queue or the
    // worker sees the flag here.
    if (terminated_ || ProgramClosing()) return false;
    Pending().push_back(r);
  }
  SyncChanged().notify_all();
  Application().QueueCall([] { TThread::CheckSynchronize(); });
  std::unique_lock<std::mutex> g(SyncLock());
  // The predicate covers an answer given before the wait starts, as well as wake-ups meant for
  // other threads.
  SyncChanged().wait(g, [&r] { return r->State != TSyncState::Waiting; });
  return r->State == TSyncState::Done;
}

namespace {

// Runs or drops one taken call; the worker wakes either way.
void Serve(const std::shared_ptr<TSyncRequest>& r, bool run) {
  // The lock is not held here, because the call may use Terminated or Terminate, which take it. An
  // empty function counts as done.
  if (run && *r->Call) (*r->Call)();
  {
    std::lock_guard<std::mutex> g(SyncLock());
    r->State = run ? TSyncState::Done : TSyncState::Dropped;
  }
  SyncChanged().notify_all();
}

}  // namespace

bool TThread::CheckSynchronize() { return IsMainThread() && ServeCalls(nullptr); }

bool TThread::ServeOwn() { return ServeCalls(this); }

bool TThread::ServeCalls(const TThread* owner) {
  bool any = false;
  for (;;) {
    std::shared_ptr<TSyncRequest> r;
    bool run = false;
    {
      std::lock_guard<std::mutex> g(SyncLock());
      r = TakeNext(owner);
      if (!r) break;
      // Decided at the moment of taking, since the thread may have been terminated after it queued
      // the call.
      run = !r->Owner->terminated_ && !ProgramClosing();
    }
    Serve(r, run);
    any = true;
  }
  // Dropped calls count as well as those that ran.
  return any;
}

int32_t TThread::WaitFor() {
  {
    std::lock_guard<std::mutex> g(SyncLock());
    if (!started_) return ReturnValue;
  }
  const bool main = IsMainThread();
  for (;;) {
    // The worker may be blocked in Synchronize; if the main thread only slept here, neither would
    // go on.
    if (main) ServeOwn();
    std::unique_lock<std::mutex> g(SyncLock());
    if (finished_) break;
    // On the main thread a new request of this worker also ends the wait, so the next round serves
    // it. The 10 ms limit makes the loop look again in any case.
    SyncChanged().wait_for(g, std::chrono::milliseconds(10), [this, main] {
      if (finished_) return true;
      if (!main) return false;
      const auto& pending = Pending();
      return std::any_of(pending.begin(), pending.end(),
                         [this](const auto& r) { return r->Owner == this; });
    });
  }
  bool join = false;
  {
    std::lock_guard<std::mutex> g(SyncLock());
    // A pthread may be joined only once, yet WaitFor can be called again, for instance by the
    // destructor; only the first caller joins.
    join = !joined_;
    joined_ = true;
  }
  if (join) pthread_join(static_cast<pthread_t>(handle_), nullptr);
  return ReturnValue;
}

}  // namespace platform
