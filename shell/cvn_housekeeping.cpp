#include "shell/cvn_housekeeping.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "data/cvn_backup.h"
#include "platform/gui/gui_thread.h"
#include "shell/cvn_userdata.h"

namespace {

struct Job {
  enum Kind { Leftovers, Prune } What;
  int64_t Value;  // the start's seconds; the hour of the pruning
};

class THousekeeper : public platform::TThread {
public:
  // Its thread waits on the members below: it is stopped and joined before
  // they go (also when the process ends without STOPHOUSEKEEPING).
  ~THousekeeper() override {
    Stop();
    WaitFor();
  }
  void Queue(const Job& job) {
    {
      std::lock_guard<std::mutex> g(lock_);
      for (const Job& waiting : jobs_)
        if (waiting.What == job.What && job.What == Job::Prune) return;
      jobs_.push_back(job);
    }
    changed_.notify_all();
  }
  void Stop() {
    stop_.store(true);
    {
      std::lock_guard<std::mutex> g(lock_);
      jobs_.clear();
    }
    changed_.notify_all();
    Terminate();
  }
  bool Idle() {
    std::lock_guard<std::mutex> g(lock_);
    return jobs_.empty() && !working_;
  }
  bool WaitIdle(int ms) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::milliseconds(ms), [this] { return jobs_.empty() && !working_; });
  }

protected:
  void Execute() override {
    LowerPriority();
    for (;;) {
      Job job{};
      {
        std::unique_lock<std::mutex> g(lock_);
        changed_.wait(g, [this] { return stop_.load() || !jobs_.empty(); });
        if (stop_.load()) return;
        job = jobs_.front();
        jobs_.pop_front();
        working_ = true;
      }
      if (job.What == Job::Leftovers)
        REMOVELEFTOVERSAVES(job.Value);
      else
        PRUNEBACKUPCOPIES(job.Value, &stop_);
      {
        std::lock_guard<std::mutex> g(lock_);
        working_ = false;
      }
      changed_.notify_all();
    }
  }

private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool working_ = false;
  std::atomic<bool> stop_{false};
};

std::unique_ptr<THousekeeper> worker;

}  // namespace

void STARTHOUSEKEEPING(int64_t startSeconds) {
  if (!worker) {
    auto made = std::make_unique<THousekeeper>();
    if (!made->Start()) {
      // No thread to be had: the work is done here, as it always can be.
      REMOVELEFTOVERSAVES(startSeconds);
      PRUNEBACKUPS();
      return;
    }
    worker = std::move(made);
    // The hour is the main thread's: the clock's source is read here.
    SETBACKUPPRUNERUNNER([] {
      if (worker) worker->Queue({Job::Prune, BACKUPHOURNOW()});
    });
  }
  worker->Queue({Job::Leftovers, startSeconds});
  worker->Queue({Job::Prune, BACKUPHOURNOW()});
}

void STOPHOUSEKEEPING() {
  if (!worker) return;
  SETBACKUPPRUNERUNNER(nullptr);
  worker->Stop();
  worker->WaitFor();
  worker.reset();
}

bool HOUSEKEEPINGIDLE() { return !worker || worker->Idle(); }

bool WAITFORHOUSEKEEPING(int ms) { return !worker || worker->WaitIdle(ms); }
