// AppBassMidi: the program's one General MIDI synthesiser THESYNTH, a MIDI
// event stream of the sound layer at 720 ticks (cliks) a beat, with its
// queue of up to 1024 timed events and the cursor that writes bars in beats
// and cliks from a base tick. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/gui_component.h"
#include "platform/gui/gui_timer.h"
#include "platform/sound/sound_midi.h"

constexpr int32_t CliksInBeat = 720;
constexpr int32_t kSynthQueueSize = 1024;

// A named callback's handler: the text and its lateness in milliseconds;
// the answer is ignored.
using TCallbacks = std::function<bool(const std::string& text, int64_t lateMs)>;

class TBassSynth2 : public TComponent {
public:
  TBassSynth2(TComponent* owner, const std::string& soundFont);
  ~TBassSynth2() override;

  // Stream, font and queue.
  bool RECREATE();
  void LOADSF(const std::string& font, uint32_t flags);
  void FREESOUNDFONT();
  void FREESTREAM();
  void ADDEV(uint32_t type, uint32_t channel, uint32_t param, uint32_t tick);
  void FLUSH();
  void ADDTEMPO(int32_t bpm, uint32_t tick);

  // Transport and time.
  bool START(bool a, bool b, int32_t speed);
  bool STOP();
  void SETSPEED(int32_t speed, bool force);
  uint32_t GETTICK(int64_t lookAheadMs);
  int64_t MSEC2CLIK(int64_t ms) const;
  int64_t TICK2MSEC(uint32_t ticks) const;
  void SETTUNING(int32_t coarse, int32_t fine);

  // Cursor.
  void QSTART(uint32_t baseTick, int32_t baseBeat, int32_t clikOffset);
  void QADVANCE(int32_t beats);
  void QADVANCE(int32_t numerator, int32_t denominator);
  void QADVANCE(int32_t beats, int32_t numerator, int32_t denominator);
  void QNORMALIZE();
  uint32_t BC2T(int32_t beat, int32_t clik);

  // Writers at a beat and clik.
  uint32_t NOTE(int32_t channel, int32_t note, int32_t velocity, int32_t beat, int32_t clik);
  uint32_t NOTE(int32_t channel, int32_t note, int32_t velocity);
  uint32_t NOTELEN(int32_t channel, int32_t note, int32_t velocity, int32_t beat, int32_t clik,
                   int32_t lenBeats, int32_t lenCliks);
  uint32_t CHORD(const std::string& notes, int32_t channel, int32_t velocity, int32_t beat, int32_t clik);
  uint32_t PATCH(int32_t channel, int32_t program, int32_t beat, int32_t clik);
  uint32_t PAN(int32_t channel, int32_t pan, int32_t beat, int32_t clik);
  uint32_t PAN100(int32_t channel, int32_t pan, int32_t beat, int32_t clik);
  uint32_t PITCH(int32_t channel, int32_t cents, int32_t beat, int32_t clik);
  uint32_t VOL128(int32_t channel, int32_t volume, int32_t beat, int32_t clik);
  uint32_t VOL100(int32_t channel, int32_t volume, int32_t beat, int32_t clik);
  uint32_t TEMPO(int32_t bpm, int32_t beat, int32_t clik);
  uint32_t ALLNOTESOFF(int32_t channel, int32_t beat, int32_t clik);
  uint32_t SILENCE(int32_t channel);
  uint32_t SILENCE(int32_t channel, int32_t beat, int32_t clik);
  // Immediate writers (at GETTICK(0)); PATCH flushes at once.
  uint32_t PATCH(int32_t channel, int32_t program);
  uint32_t VOL128(int32_t channel, int32_t volume);
  uint32_t VOL100(int32_t channel, int32_t volume);

  // Writers at the cursor.
  uint32_t QNOTE(int32_t channel, int32_t note, int32_t velocity, int32_t offset);
  uint32_t QCHORD(const std::string& notes, int32_t channel, int32_t velocity);
  uint32_t QPATCH(int32_t channel, int32_t program, int32_t offset);
  uint32_t QPAN100(int32_t channel, int32_t pan);
  uint32_t QPITCH(int32_t channel, int32_t cents);
  uint32_t QVOL100(int32_t channel, int32_t volume, int32_t offset);
  uint32_t QVOL128(int32_t channel, int32_t volume, int32_t offset);
  uint32_t QTEMPO(int32_t bpm, int32_t offset);

  // Named callbacks, delivered on the main thread by a 1 ms timer that
  // looks 5 ms ahead of the stream.
  uint32_t QCALLBACKS(const std::string& text, int32_t offset);
  uint32_t CALLBACKS(const std::string& text, int32_t beat, int32_t clik);
  uint32_t ADDCALLBACKS(const std::string& text, uint32_t tick);
  void SETONCALLBACKS(TCallbacks handler);
  // Delivers the callbacks that are due now (the modules' timers call it
  // besides the callback timer).
  void CALLBACKPUMP() { DELIVERYSTEP(); }
  // The callback timer's event: one delivery pass with the handler.
  void DELIVERYSTEP();

  // Diagnostics.
  void DUMP(std::vector<std::string>& list);
  void SMOKEONTHEWATER();

  // State, in the order of the design.
  int32_t Beat = 0;
  int32_t Clik = 0;
  std::array<platform::sound::TMidiEvent, kSynthQueueSize> Queue{};
  uint32_t HMidiStream = 0;
  uint32_t HMidiFont = 0;
  int32_t FontPreset = -1;
  int32_t FontBank = 0;
  int32_t MM = 60;
  int64_t fTempo = 1000000;
  int32_t QueueCount = 0;
  bool Playing = false;
  int32_t BendRange = 2;
  int32_t Speed = 0;
  uint32_t BaseTick = 0;
  int32_t BaseBeat = 0;
  int32_t ClikOffset = 0;
  int32_t Coarse = 0;
  int32_t Fine = 0;
  // Pending callbacks: 8 upper-case hex digits of the tick, then the text.
  std::set<std::string> PendingCallbacks;
  TCallbacks OnCallbacks;
  TTimer* CallbackTimer = nullptr;
  int32_t DeliveryDepth = 0;
  // The hi-hat velocities of the sound test.
  std::mt19937 RiffRandom{12345};

private:
  uint32_t Cursor(int32_t offset) { return BC2T(Beat, Clik + offset); }
  void Refused(bool& failing, const std::string& line);
  void DeliveryPass(const TCallbacks& handler);
  void DropCallbacks();
  std::string retried_;  // an entry delivered again after its handler failed

  bool tickFailing_ = false;
  // The tuning the stream last heard while it played (events sent while it
  // is stopped are dropped by the next restart).
  int32_t heardCoarse_ = 0, heardFine_ = 0;
  bool flushFailing_ = false;
  bool speedFailing_ = false;
};

// The synthesiser, made by INITIALIZE; nullptr before.
extern TBassSynth2* THESYNTH;

namespace appbassmidi {
// Makes THESYNTH once (owned by owner) with the sound font: a file name, or
// "@" + a resource buffer's handle text.
void INITIALIZE(TComponent* owner, const std::string& soundFont);
void SETTUNING(int32_t coarse, int32_t fine);
// What FLUSH hands to the stream, for tests (empty: nothing is watched).
void SETFLUSHSPY(std::function<void(const platform::sound::TMidiEvent* events, size_t count)> spy);
// How often SETSPEED sent a speed, for tests.
int64_t SPEEDSSENT();
// Where GETTICK reads the stream's position, for tests (empty: the stream).
void SETTICKSOURCE(std::function<uint32_t()> source);
}  // namespace appbassmidi

int32_t CLIKFRACTION(int32_t numerator, int32_t denominator);
// The MIDI input devices' names in device order.
std::vector<std::string> GETMIDIINLIST();
