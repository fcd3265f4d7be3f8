/*
 * Runs parec as a child process and collects its output through a pipe, then measures the
 * recording. Start launches the child and a reader thread; the thread appends samples and
 * time-stamped chunks under a mutex, and the const queries take the same mutex, so they also work
 * during a recording. Stop ends the child first, which lets the thread drain the pipe and finish.
 * The free functions work on plain sample vectors and clip their end to the size.
 */
#include "tests/soundserver/monitor_recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace soundtest {

namespace {

// Spawns args with stdout to outFd (-1: /dev/null) and stderr to /dev/null.
pid_t Spawn(const std::vector<std::string>& args, int outFd) {
  std::vector<char*> argv;
  // The pointers borrow the strings of args, which outlive the call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0) {
    // The duplicate made in the child does not inherit close-on-exec, so stdout survives while the
    // pipe's own ends close.
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  const pid_t pid = Spawn(args, -1);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A command ended by a signal gives -1 as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

MonitorRecorder::~MonitorRecorder() { Stop(); }

bool MonitorRecorder::Start(const std::string& source, std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  pid_ = Spawn({"parec", "-d", source, "--raw", "--format=float32le", "--rate=44100",
                "--channels=1", "--latency-msec=20"},
               fds[1]);
  // The child now holds the only write end. If this one stayed open, the reader would never see
  // the end of the stream and Stop would hang in join.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    error = "parec could not be started";
    return false;
  }
  fd_ = fds[0];
  reader_ = std::thread([this] { ReadLoop(); });
  return true;
}

void MonitorRecorder::ReadLoop() {
  std::vector<char> pending;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Taken before the lock, so waiting for a reader of the samples does not make the chunk look
    // late.
    const auto at = Clock::now();
    pending.insert(pending.end(), buf, buf + n);
    // A read may end inside a float: 4094 bytes give 1023 samples, and the last 2 bytes wait in
    // pending for the next read.
    const size_t whole = pending.size() / sizeof(float);
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t base = samples_.size();
    samples_.resize(base + whole);
    std::memcpy(samples_.data() + base, pending.data(), whole * sizeof(float));
    pending.erase(pending.begin(), pending.begin() + long(whole * sizeof(float)));
    chunks_.push_back({samples_.size(), at});
  }
}

// The order matters: once the child is gone its write end is closed, the reader takes what is left
// and ends, and only then is the descriptor closed under it. A second call finds nothing to do,
// which the destructor relies on.
void MonitorRecorder::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

std::vector<float> MonitorRecorder::Samples() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return samples_;
}

Clock::time_point MonitorRecorder::ArrivalOf(size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // End is exclusive: with chunks ending at 100 and 250, index 99 belongs to the first and index
  // 100 to the second. An index not yet recorded gives the latest possible time.
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), index,
                             [](size_t i, const Chunk& c) { return i < c.End; });
  return it == chunks_.end() ? Clock::time_point::max() : it->At;
}

Clock::time_point MonitorRecorder::HeardAt(size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::duration best = Clock::duration::max();
  for (const Chunk& c : chunks_) {
    // Only chunks near the sample: a recording that lost samples on the way
    // lays its later part on the clock anew.
    if (c.End + 2 * 44100 < index || c.End > index + 2 * 44100) continue;
    // The time at which sample 0 would have been heard, judged by this chunk. Delays only make it
    // later, so the smallest is nearest the truth: sample 44100 arriving at 5.03 s gives 4.03 s,
    // sample 88200 at 6.01 s gives 4.01 s, which wins and puts sample 66150 at 5.51 s.
    const auto offset = c.At.time_since_epoch() -
                        std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(double(c.End) / 44100.0));
    best = std::min(best, offset);
  }
  if (best == Clock::duration::max()) return Clock::time_point::max();
  return Clock::time_point(best + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(double(index) / 44100.0)));
}

size_t MonitorRecorder::FirstArrivedAfter(Clock::time_point t) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t start = 0;
  for (const Chunk& c : chunks_) {
    // A chunk starts where the one before ended, so the answer is exact only to a chunk.
    if (c.At >= t) return start;
    start = c.End;
  }
  return samples_.size();
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int32_t rate) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t data = uint32_t(samples.size() * 2);
  auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  // The bytes that follow this field: 4 for "WAVE", 24 for the format block, 8 for the data
  // header, then the samples.
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(1);
  u32(uint32_t(rate));
  u32(uint32_t(rate) * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data);
  std::fwrite(samples.data(), 2, samples.size(), f);
  return std::fclose(f) == 0;
}

double PeakDb(const std::vector<float>& s, size_t from, size_t to) {
  to = std::min(to, s.size());
  float peak = 0;
  for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(s[i]));
  // Silence has no logarithm, so -200 stands for it; a peak of 0.5 gives about -6 dB.
  return peak > 0 ? 20.0 * std::log10(double(peak)) : -200.0;
}

double ZeroCrossingHz(const std::vector<float>& s, size_t from, size_t to, int32_t rate) {
  to = std::min(to, s.size());
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      // Where the line between the two samples crosses zero.
      const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++count;
    }
  }
  // Crossings enclose one period fewer than their count: at 100, 200 and 300 they span two periods
  // in 200 samples, which is 441 Hz at 44,100.
  return count >= 2 ? double(count - 1) * rate / (last - first) : 0.0;
}

size_t FirstAbove(const std::vector<float>& s, float level, size_t from, size_t to) {
  to = std::min(to, s.size());
  for (size_t i = from; i < to; ++i)
    if (std::fabs(s[i]) >= level) return i;
  return to;
}

size_t LastAbove(const std::vector<float>& s, float level, size_t from, size_t to) {
  to = std::min(to, s.size());
  // Runs one above the index, because an unsigned i could not drop below a from of 0.
  for (size_t i = to; i > from; --i)
    if (std::fabs(s[i - 1]) >= level) return i - 1;
  return from;
}

std::vector<size_t> Holes(const std::vector<float>& s, float level, size_t minSamples,
                          size_t from, size_t to) {
  to = std::min(to, s.size());
  std::vector<size_t> out;
  size_t run = 0;
  for (size_t i = from; i < to; ++i) {
    if (std::fabs(s[i]) < level) {
      // Equality reports a run once, when it becomes long enough: with 44 samples, a run from 100
      // is noticed at 143 and entered as 100. One that reaches the end of the range counts too.
      if (++run == minSamples) out.push_back(i + 1 - minSamples);
    } else {
      run = 0;
    }
  }
  return out;
}

std::vector<size_t> HolesInSound(const std::vector<float>& s, float level, size_t minSamples,
                                 float loud, size_t guard) {
  std::vector<size_t> out;
  size_t i = 0;
  while (i < s.size()) {
    if (std::fabs(s[i]) >= level) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && std::fabs(s[j]) < level) ++j;
    // Silence that lasts to the end of the recording is no hole, as no sound follows it.
    if (j - i >= minSamples && j < s.size()) {
      const bool before = FirstAbove(s, loud, i > guard ? i - guard : 0, i) < i;
      // FirstAbove returns its clipped end when it finds nothing, hence the same clipping here.
      const bool after = FirstAbove(s, loud, j, j + guard) < std::min(j + guard, s.size());
      if (before && after) out.push_back(i);
    }
    i = j;
  }
  return out;
}

std::vector<size_t> Onsets(const std::vector<float>& s, float level, size_t quiet) {
  std::vector<size_t> out;
  // Starts as if silence had gone before, so sound at the very first sample is an onset. Later
  // dips shorter than quiet, such as a wave's zero crossings, do not start a new one.
  size_t below = quiet;
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) >= level) {
      if (below >= quiet) out.push_back(i);
      below = 0;
    } else {
      ++below;
    }
  }
  return out;
}

}  // namespace soundtest
