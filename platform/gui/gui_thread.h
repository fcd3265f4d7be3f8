// TThread: a worker thread with its own stack size, a termination flag and
// synchronised calls on the main thread.
//
// Synchronize, called by the worker, runs a call on the main thread (at the
// event loop's next pass, or inside WaitFor) and blocks the worker until it
// returned. Once the thread is terminated or the program closes, it answers
// false without running the call, and a call still waiting is dropped the
// same way, so a worker that checks the answer stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

class TThread {
public:
  static constexpr size_t kDefaultStackSize = size_t(4) << 20;

  explicit TThread(size_t stackSize = kDefaultStackSize);
  // Terminates a thread that still runs and waits for it (WaitFor).
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts Execute on the new thread, once; false when the thread cannot be
  // made (or was started before).
  bool Start();
  // Asks Execute to end; it checks Terminated.
  void Terminate();
  bool Terminated() const;
  // Whether Execute has returned.
  bool Finished() const;
  // Waits until Execute returned, running this thread's synchronised calls
  // meanwhile when called on the main thread; answers ReturnValue.
  int32_t WaitFor();
  size_t StackSize() const { return stackSize_; }

  // Runs the synchronised calls that wait (main thread; the event loop
  // calls it on its own). Answers whether any ran.
  static bool CheckSynchronize();
  // Whether the calling thread is the main thread.
  static bool IsMainThread();
  // The calling thread yields the processor and the disk to the others:
  // its scheduling priority lowered (nice 10) and its disk requests served
  // after theirs (the lowest level of the best-effort class).
  static void LowerPriority();

protected:
  virtual void Execute() = 0;
  // See above; on the main thread itself the call runs at once.
  bool Synchronize(const std::function<void()>& call);

  int32_t ReturnValue = 0;

private:
  static void* Trampoline(void* self);
  bool ServeOwn();
  // Runs or drops the waiting calls of owner (of every thread for nullptr).
  static bool ServeCalls(const TThread* owner);

  size_t stackSize_;
  // The flags below are guarded by the lock of the synchronised calls.
  bool started_ = false;
  bool joined_ = false;
  bool terminated_ = false;
  bool finished_ = false;
  unsigned long handle_ = 0;  // pthread_t
};

}  // namespace platform
