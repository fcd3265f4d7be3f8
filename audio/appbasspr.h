// AppBassPR: the note input engine. It listens to a recording device and
// recognises the note being played or sung, or to a MIDI input port, and
// reports the notes to one client (the note-input panel).
//
// The recogniser: single-frequency Fourier sums at the equal-tempered note
// frequencies over 2048-sample blocks, averaged coherently over several
// blocks, folded into pitch classes, placed into an octave by a weighted
// harmonic sum with octave and fifth hysteresis, then confirmed against the
// signal's period (a normalised difference function over the block
// low-passed above the notes' fundamentals), and accepted once several
// analyses agree. Every complete block recorded is analysed in order, so
// that the coherent average sees blocks exactly 2048 samples apart.
//
// Device numbers: -1 the default recording device, 0..999 recording device
// n, 2000..2999 MIDI input port n - 2000, -10 no device. Only one input
// runs at a time; the unit's state is global. Threads: the main thread
// (start, stop, UPDATE, waveform reads), the recording layer's delivery
// thread (RECORDPROC), the recognition thread, and RtMidi's thread (the MIDI
// callback, which calls the client there: the client only queues and posts).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/gui_thread.h"

// (event code, MIDI note, text): the one client callback.
using TOnPitchRecognition =
    std::function<void(int32_t event, int32_t note, const std::string& text)>;

enum : int32_t {
  PR_EVENT_NOTE_ON = 1,
  PR_EVENT_NOTE_HOLD = 2,
  PR_EVENT_NOTEOFF = 3,
  PR_EVENT_MIDI_ON = 4,
  PR_EVENT_MIDI_HOLD = 5,
  PR_EVENT_MIDI_OFF = 6,
  PR_EVENT_LEVEL = 7,
  PR_EVENT_SILENCE = 8,
  PR_EVENT_IMPULSE = 9,
  PR_EVENT_XML = 10,
};

constexpr int32_t PR_RINGSIZE = 16384;
constexpr int32_t PR_WINDOW = 2048;
constexpr int32_t PR_NODEVICE = -10;

// PITCHRECSTART(PITCHRECDEVN(deviceName), ...).
int32_t PITCHRECSTART(const std::string& deviceName, int32_t width, int32_t height,
                      TOnPitchRecognition client);
// Starts recognition on a recording device or MIDI input on a port; answers
// the run code (run * 4 + 1 recording, run * 4 + 3 MIDI), 0 when the device
// refused (cleaned up and logged), -1 for a device number that is not valid.
int32_t PITCHRECSTART(int32_t device, int32_t width, int32_t height, TOnPitchRecognition client);
// Stops whatever runs (run 0) or the given run; false for a stale run.
bool PITCHRECSTOP(int32_t run);
int32_t PITCHRECDEVN(const std::string& name);
bool PITCHRECVALID(const std::string& name);
std::string PITCHRECWAVEFORMSTRING(int32_t width, int32_t height);
std::string PITCHRECEVENTNAME(int32_t code);
// The input level of the stored device (see the unit's notes).
double PITCHRECVOLUME(double volume);

class TPitchRecThread : public platform::TThread {
public:
  TPitchRecThread(int32_t run, TOnPitchRecognition client);
  ~TPitchRecThread() override;

  bool PR_RESET(double n, double b, double c, double concertPitch);
  void PR_FASTRESET();
  void RECOGNIZE();
  void LOADSIGNAL();
  int32_t PR_TONOTE();
  // The period of the current window, searched on the window low-passed
  // (Filtered): PeriodNote, the nearest note of the period at the concert
  // pitch (0 when the block has no clear period with its fundamental in the
  // spectrum), PeriodPitch the period's pitch in fractional notes and
  // PeriodClarity, the normalised difference at the chosen lag (0 is a
  // perfect repetition). PeriodNote is -1 until a window is measured; the
  // choice then stands on the spectrum alone.
  void LOADPERIOD();
  // The note the Fourier choice k stands for once checked against the
  // period (see the rules in the unit): k itself when the period agrees
  // within a tolerance (the period's nearest note when the recent periods
  // hold more than half a semitone off k), when k lies a harmonic interval
  // below the period's note with its fundamental in the spectrum, or when
  // the period is unclear and k's fundamental is strong; the period's note
  // when k is a harmonic of it and the block repeats clearly, or on any
  // other disagreement when it repeats cleanly; else 0 (no note).
  // held: the hysteresis kept the reported note over k0.
  int32_t CONFIRM(int32_t k, int32_t k0, bool held) const;
  // Main thread: the client's reports for the change of result.
  void UPDATE();

  // The 80 ms wait on GETTICKCOUNT64, in 1 ms sleeps; false once terminated.
  bool WAITCYCLE();
  // One cycle after the wait: every complete block recorded since the last
  // one analysed, in order, each recognised and reported; a cycle with no
  // new block recognises once (the result stays).
  void CYCLE();
  // Recognises one given block (2048 samples) and reports, as a cycle does
  // for each new block.
  void ANALYSEBLOCK(const float* block);

  double Threshold = 0.03;
  bool TablesDirty = true;
  std::vector<double> CosTable, SinTable;  // [note * 2048 + j]
  std::array<double, 120> PhaseStep{};
  int32_t HistoryLength = 5;   // n
  int32_t AgreementCount = 5;  // b
  std::array<std::array<double, 6>, 120> HistX{}, HistY{};
  std::array<double, 12> PitchClassSums{};
  int64_t FrameCounter = 0;  // F
  int32_t BestNote = 0;
  int32_t BestPitchClass = 0;
  double Peak = 0.0;
  std::array<double, 120> M{};
  int32_t PeriodNote = -1;
  double PeriodClarity = 1.0;
  double PeriodLag = 0.0;  // samples, 0 when none
  double PeriodPitch = 0.0;  // fractional note, 0 when none
  double PeriodStrongest = 0.0;  // of the period's first four harmonics
  // The period pitches of the last blocks, oldest first (0: none).
  std::array<double, 6> RecentPitch{};
  // The normalised difference of the low-passed window by lag.
  std::vector<double> Difference;
  std::array<float, PR_WINDOW> Filtered{};
  std::array<std::array<double, 2>, 2> LowPassState{};
  std::array<int32_t, 10> H{};
  double ConcertPitch = 440.0;
  float WindowMin = 0.0f, WindowMax = 0.0f;
  int32_t Run = 0;
  int32_t LastReported = 0;
  int32_t CurrentResult = 0;
  bool NewData = false;
  int64_t NextBlock = 0;  // recorded-sample index of the next block to analyse
  int64_t Analyses = 0;   // blocks recognised (for the tests)
  TOnPitchRecognition Client;
  std::array<float, PR_WINDOW> Window{};

protected:
  void Execute() override { EXECUTE(); }
  void EXECUTE();

private:
  // The window through the low-pass into Filtered.
  void LOWPASS();
  // The mean of the recent blocks' period pitches near this block's.
  double MEANPITCH() const;
  // The deepest normalised difference near the lag of hz (1 when none).
  double REPEATAT(double hz) const;
  // Without a clear period: k's fundamental strong and the block repeating
  // loosely at its period.
  bool SPECTRUMSTANDS(int32_t k) const;
  // Step 4 of a cycle: the active-notes text and UPDATE when the result
  // changed.
  void REPORT();
  bool threaded_ = false;
};

namespace appbasspr {

// The unit's state, guarded by the recognition lock (LOCK).
struct TPitchRecState {
  std::vector<float> Ring;  // PR_RINGSIZE samples while it exists
  int32_t WritePos = 0;
  int64_t DeliveryCount = 0;
  int64_t Recorded = 0;  // samples recorded since the start
  int32_t RunCounter = 0;
  int32_t Device = PR_NODEVICE;
  uint32_t RecordChannel = 0;
  TPitchRecThread* Thread = nullptr;
  std::string Waveform;
  int32_t WaveWidth = 0;
  int32_t WaveScale = 0;
  std::string ActiveNotes;
  int32_t LowestOctave = 0;
  int32_t LowestNote = 12;
  int32_t ReportedNote = 0;
  int32_t LastSeenNote = 0;
  int64_t LastChangeTime = 0;
  TOnPitchRecognition MidiClient;
  int32_t MidiPort = -1;
};

std::recursive_mutex& LOCK();
TPitchRecState& STATE();

// The recording's block callback (the layer's delivery thread).
void RECORDPROC(const float* samples, size_t count);
// The MIDI callback of one message delivery (RtMidi's thread).
void MIDIPROC(int32_t port, int64_t ms, const uint8_t* data, size_t size);
// Rebuilds the waveform picture (under the lock).
void BUILDWAVEFORM();

// The note messages of a delivery: note, channel and velocity (0 for a
// note-off), parsed by status byte with running status kept per port
// across deliveries.
struct TMidiNote {
  int32_t Note = 0;
  int32_t Channel = 0;
  int32_t Velocity = 0;
};
std::vector<TMidiNote> PARSEMIDI(int32_t port, const uint8_t* data, size_t size);
// Forgets the running status of every port.
void RESETMIDIPARSER();

// The difference-function pitch estimate of a block of count samples (at
// most 4096) at 44,100 Hz: the period in samples (fractional), 0 when no lag
// from minLag to maxLag repeats the block; clarity is the cumulative-mean
// normalised difference at that lag. The first dip under threshold wins,
// else the deepest one.
double YINPERIOD(const float* x, int32_t count, int32_t minLag, int32_t maxLag, double threshold,
                 double& clarity);
// The cumulative-mean normalised difference of a block of count samples
// (16 .. 4096) at the lags 0 .. maxLag + 1 into diff (1 at lag 0); false
// (diff all 1) for a silent block or lags the block cannot hold.
bool DIFFERENCE(const float* x, int32_t count, int32_t maxLag, std::vector<double>& diff);
// The recogniser's pick on such a difference: the first dip under
// threshold from minLag, taken at its deepest point within a quarter of the
// lag (a ragged dip in noise), else the deepest dip; the lag refined
// between its neighbours, 0 when none; clarity as for YINPERIOD.
double PERIODDIP(const std::vector<double>& diff, int32_t minLag, int32_t maxLag, double threshold,
                 double& clarity);

}  // namespace appbasspr
