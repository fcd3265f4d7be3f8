// Records a sound server's source (a null sink's monitor) with parec while a
// test plays, and the measurements the sound-server tests judge by. Each
// chunk that arrives is stamped with the steady clock, so a time on the
// test's side (a suspend, a device switch) can be found in the recording
// also when the server delivered nothing for a while.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace soundtest {

using Clock = std::chrono::steady_clock;

class MonitorRecorder {
public:
  ~MonitorRecorder();
  // Starts parec on source (mono float at 44,100 Hz); false with the reason.
  bool Start(const std::string& source, std::string& error);
  // Stops parec and waits for the last chunk.
  void Stop();
  // The samples so far (a copy).
  std::vector<float> Samples() const;
  // The time the sample at index arrived (the stamp of its chunk).
  Clock::time_point ArrivalOf(size_t index) const;
  // When the sample at index was heard in the sink, at the earliest: the
  // recording's clock laid on the steady clock by the chunk within 2 s of
  // it that arrived soonest after its samples.
  Clock::time_point HeardAt(size_t index) const;
  // The first sample that arrived at or after t (the size when none).
  size_t FirstArrivedAfter(Clock::time_point t) const;

private:
  struct Chunk {
    size_t End;  // samples up to here came with this chunk
    Clock::time_point At;
  };
  void ReadLoop();

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<float> samples_;
  std::vector<Chunk> chunks_;
};

// Runs a command (no shell) and waits for it; its exit status (-1 when it
// could not be started).
int RunCommand(const std::vector<std::string>& args);

// Writes mono 16-bit samples as a WAV file.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int32_t rate);
// Peak in dBFS of samples [from, to).
double PeakDb(const std::vector<float>& s, size_t from, size_t to);
// The frequency of a steady tone in [from, to) from its rising zero
// crossings (0 when there are fewer than two).
double ZeroCrossingHz(const std::vector<float>& s, size_t from, size_t to, int32_t rate);
// The first sample in [from, to) whose magnitude reaches level (to when
// none), and the last one (from when none).
size_t FirstAbove(const std::vector<float>& s, float level, size_t from, size_t to);
size_t LastAbove(const std::vector<float>& s, float level, size_t from, size_t to);
// Holes of silence inside [from, to): runs of at least minSamples whose
// magnitude stays below level; their starts.
std::vector<size_t> Holes(const std::vector<float>& s, float level, size_t minSamples,
                          size_t from, size_t to);
// Holes of silence inside sound: runs of at least minSamples below level
// with sound (a peak of at least loud) within the guard samples before and
// after them; their starts.
std::vector<size_t> HolesInSound(const std::vector<float>& s, float level, size_t minSamples,
                                 float loud, size_t guard);
// Onsets: samples reaching level after at least quiet samples below it.
std::vector<size_t> Onsets(const std::vector<float>& s, float level, size_t quiet);

}  // namespace soundtest
