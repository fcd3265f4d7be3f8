/*
 * Turns musical positions into timed MIDI events, sends them to a stream in batches, and calls
 * back with named texts when playback reaches their tick. The writer methods convert a beat and
 * clik with BC2T and append through ADDEV to a fixed queue, which FLUSH hands to the stream; the Q
 * methods do the same from a cursor that QSTART places and QADVANCE moves. RECREATE must have made
 * a stream before START can play it, and QSTART sets the base that the writers count from.
 * Callbacks wait in a sorted set of texts and are delivered by a timer that compares them with the
 * stream position.
 */
#include "audio/appbassmidi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "audio/appbass.h"
#include "data/appresources.h"
#include "foundation/appdebug.h"
#include "platform/sound/sound.h"

namespace snd = platform::sound;

TBassSynth2* THESYNTH = nullptr;

namespace {

// Sees a batch just before FLUSH sends it, even when there is no stream. The starting events of
// RECREATE bypass it, because they go straight into the stream's creation.
std::function<void(const snd::TMidiEvent*, size_t)> gFlushSpy;
// Counts the speed changes that got past SETSPEED's check for an equal value, including those that
// found no stream or were refused.
int64_t gSpeedsSent = 0;

constexpr uint32_t kEvEnd = 0, kEvNote = 1, kEvProgram = 2, kEvPitch = 4, kEvDrums = 6,
                   kEvFineTune = 7, kEvCoarseTune = 8, kEvVolume = 12, kEvPan = 13, kEvNotesOff = 18,
                   kEvTempo = 62;

// Fixed width and leading zeros make text order equal to tick order, which the callback set relies
// on: tick 720 gives "000002D0".
std::string Hex8(uint32_t tick) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08X", tick);
  return text;
}

// Tests by opening for reading, so a file that exists but can't be read counts as absent.
bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

// The stream is made before the font is loaded, so LOADSF can attach the font to it at once. A
// name starting with '@' is a resource and skips the file test; a missing file leaves the synth
// without a font.
TBassSynth2::TBassSynth2(TComponent* owner, const std::string& soundFont) : TComponent(owner) {
  BendRange = 2;
  RECREATE();
  if (!soundFont.empty() && soundFont[0] != '@' && FileExists(soundFont)) {
    LOADSF(soundFont, 0);
  } else if (!soundFont.empty() && soundFont[0] == '@') {
    LOADSF(soundFont, 0xB0000);
  }
}

TBassSynth2::~TBassSynth2() {
  STOP();
  // STOP leaves the set alone while a delivery is running, so it is emptied here directly.
  PendingCallbacks.clear();
  FREESTREAM();
  FREESOUNDFONT();
  if (THESYNTH == this) THESYNTH = nullptr;
}

// Logs just the first failure of a run. The caller clears its flag on the next success, which lets
// a later failure be logged again.
void TBassSynth2::Refused(bool& failing, const std::string& line) {
  if (!failing) _ERROR(line);
  failing = true;
}

// Builds the stream from an initial event list: 40 tempo events, 7 drum switches and the end mark.
// These 48 must fit in the queue, since a FLUSH on the way would take them out before the stream
// is created. Events still queued from before are dropped, and STOP also removes the callback
// handler.
bool TBassSynth2::RECREATE() {
  STOP();
  FREESTREAM();
  QueueCount = 0;
  MM = 60;
  ADDTEMPO(60, 0);
  for (uint32_t c = 33; c <= 39; ++c) ADDEV(kEvDrums, c, 1, 0);
  // The end mark sits on the highest 32-bit tick, so the stream does not run out while events are
  // still being added to it.
  ADDEV(kEvEnd, 0, 0, 0xFFFFFFFFu);
  HMidiStream = snd::MidiStreamCreate(Queue.data(), size_t(QueueCount), CliksInBeat);
  // The list has been passed to the creation; without this reset the next FLUSH would send it a
  // second time.
  QueueCount = 0;
  if (!HMidiStream) {
    _ERROR("MIDI STREAM NOT OPEN");
    return false;
  }
  // The font outlives the old stream and has to be attached again to the new one.
  if (HMidiFont) snd::MidiStreamSetFont(HMidiStream, HMidiFont);
  BASSSETCHANNELVOL100(HMidiStream, 100, true);
  return true;
}

// The old font is freed before the new one is loaded, so a failed load leaves HMidiFont at 0. A
// resource name is cut to 101 characters, the '@' included.
void TBassSynth2::LOADSF(const std::string& font, uint32_t flags) {
  if (font.empty()) return;
  FREESOUNDFONT();
  uint32_t h = 0;
  if (font[0] == '@') {
    const std::string text = font.substr(0, 101);
    const auto span = RESOURCEBUFFER(text);
    h = snd::MidiFontLoadMemory(span.data(), span.size(), text);
  } else {
    h = snd::MidiFontLoad(font);
  }
  if (!h) return;
  HMidiFont = h;
  FontPreset = -1;
  FontBank = 0;
  snd::MidiSetDefaultFont(h);
  if (HMidiStream) snd::MidiStreamSetFont(HMidiStream, h);
}

void TBassSynth2::FREESOUNDFONT() {
  if (!HMidiFont) return;
  snd::MidiFontFree(HMidiFont);
  HMidiFont = 0;
}

// The handle is cleared only when the free succeeds.
void TBassSynth2::FREESTREAM() {
  if (!HMidiStream) return;
  if (snd::ChannelFree(HMidiStream)) {
    BASSSETCHANNELVOL100(HMidiStream, -1, false);
    HMidiStream = 0;
  }
}

// A full queue is flushed first, so events can reach the stream before the caller's own FLUSH.
// Note that the parameters are in a different order from the fields of the event.
void TBassSynth2::ADDEV(uint32_t type, uint32_t channel, uint32_t param, uint32_t tick) {
  if (QueueCount >= kSynthQueueSize) FLUSH();
  Queue[size_t(QueueCount)] = snd::TMidiEvent{type, param, channel, tick, 0};
  ++QueueCount;
}

// The queue is emptied whatever the result: events that are refused, or that find no stream, are
// not sent again.
void TBassSynth2::FLUSH() {
  if (QueueCount <= 0) return;
  if (gFlushSpy) gFlushSpy(Queue.data(), size_t(QueueCount));
  if (HMidiStream) {
    if (snd::MidiStreamEvents(HMidiStream, Queue.data(), size_t(QueueCount))) {
      flushFailing_ = false;
    } else {
      Refused(flushFailing_, "FLUSH: the stream refused the events, error " + std::to_string(snd::LastError()));
    }
  }
  QueueCount = 0;
}

// fTempo is in microseconds per beat: 120 bpm gives 500000, and 0 bpm counts as 60. It changes at
// once even if the tick lies ahead, so the time conversions follow the tempo queued last, not the
// one being heard.
void TBassSynth2::ADDTEMPO(int32_t bpm, uint32_t tick) {
  fTempo = 60000000 / (bpm == 0 ? 60 : bpm);
  for (uint32_t c = 0; c < 40; ++c) ADDEV(kEvTempo, c, uint32_t(fTempo), tick);
}

// Returns false if already playing. A speed below 350, such as 0, is replaced by 10000. Playback
// restarts from the beginning, so callbacks left over with ticks of the previous run are dropped
// first.
bool TBassSynth2::START(bool, bool, int32_t speed) {
  if (Playing) return false;
  DropCallbacks();
  if (speed < 350) speed = 10000;
  if (!HMidiStream) {
    _ERROR("START: there is no MIDI stream");
    return false;
  }
  BASSSETCHANNELVOL100(HMidiStream, 100, true);
  if (!snd::ChannelPlay(HMidiStream, true)) {
    _ERROR("START: the MIDI stream does not play, error " + std::to_string(snd::LastError()));
    return false;
  }
  BASSSETCHANNELVOL100(HMidiStream, 100, true);
  Playing = true;
  // Forced, because an unchanged value would otherwise not be sent to the restarted stream.
  SETSPEED(speed, true);
  // A restart drops what was pending: a tuning set while stopped is sent again.
  if (Coarse != 0 || Fine != 0) SETTUNING(Coarse, Fine);
  return true;
}

// Returns whether it was playing. The handler and its timer go even when nothing played, so
// SETONCALLBACKS must be called again after a STOP.
bool TBassSynth2::STOP() {
  const bool was = Playing;
  DropCallbacks();
  SETONCALLBACKS(nullptr);
  if (Playing) {
    snd::ChannelStop(HMidiStream);
    Playing = false;
  }
  return was;
}

void TBassSynth2::SETSPEED(int32_t speed, bool force) {
  if (speed == Speed && !force) return;
  // Stored before sending, so a value that was refused is not sent again unless forced.
  Speed = speed;
  ++gSpeedsSent;
  if (!HMidiStream) return;
  if (snd::MidiStreamSetSpeed(HMidiStream, uint32_t(std::max(speed, 0)))) {
    speedFailing_ = false;
  } else {
    Refused(speedFailing_, "SETSPEED: the stream refused the speed, error " + std::to_string(snd::LastError()));
  }
}

// The look-ahead is converted at the current fTempo: with 1000000 microseconds and 720 cliks per
// beat, 300 ms adds 216 ticks. Positions from 0xF0000000 up are error values; they return 0 and
// set tickFailing_, which tells a failure from a real tick 0.
uint32_t TBassSynth2::GETTICK(int64_t lookAheadMs) {
  if (!HMidiStream) return 0;
  uint32_t pos = snd::MidiStreamGetTick(HMidiStream);
  if (pos >= 0xF0000000u) {
    if (!tickFailing_) {
      _ERROR("GetTick err=2, DW = " + std::to_string(pos) + ", DT=0, DeltaMsec=" + std::to_string(lookAheadMs) +
             ", CliksInBeat=" + std::to_string(CliksInBeat) + ", fTempo=" + std::to_string(fTempo));
    }
    tickFailing_ = true;
    return 0;
  }
  tickFailing_ = false;
  if (lookAheadMs > 0 && fTempo > 0) pos += uint32_t(lookAheadMs * CliksInBeat * 1000 / fTempo);
  return pos;
}

// 720000 is 720 cliks per beat times 1000 microseconds per millisecond, so it must change together
// with CliksInBeat. At 120 bpm, 500 ms gives 720 cliks, and TICK2MSEC turns 720 ticks back into
// 500 ms.
int64_t TBassSynth2::MSEC2CLIK(int64_t ms) const { return fTempo < 1 ? 0 : ms * 720000 / fTempo; }
int64_t TBassSynth2::TICK2MSEC(uint32_t ticks) const { return fTempo < 1 ? 0 : int64_t(ticks) * fTempo / 720000; }

// The centres are 64 for coarse and 8192 for fine: coarse -2 sends 62, fine 50 sends 12288, and
// fine 100 would be 16384 and is clamped to 16383. Channels 0 to 32 are tuned, which leaves out
// the drum channels 33 to 39. The closing FLUSH also sends whatever the writers had queued.
void TBassSynth2::SETTUNING(int32_t coarse, int32_t fine) {
  Coarse = coarse;
  Fine = fine;
  const uint32_t c8 = uint32_t(std::clamp(64 + coarse, 0, 127));
  const uint32_t f7 = uint32_t(std::clamp(8192 + fine * 8192 / 100, 0, 16383));
  for (uint32_t c = 0; c <= 32; ++c) {
    ADDEV(kEvCoarseTune, c, c8, 100);
    ADDEV(kEvFineTune, c, f7, 100);
  }
  FLUSH();
}

// ------------------------------------------------------------ cursor
void TBassSynth2::QSTART(uint32_t baseTick, int32_t baseBeat, int32_t clikOffset) {
  BaseTick = baseTick;
  BaseBeat = baseBeat;
  ClikOffset = clikOffset;
  // The cursor starts at beat 0, not at baseBeat, so it stands on the base tick only when baseBeat
  // and clikOffset are both 0.
  Beat = 0;
  Clik = 0;
}

void TBassSynth2::QADVANCE(int32_t beats) { Beat += beats; }

// Advances by a fraction of a beat, rounded to the nearest clik with halves away from zero: 1/7 of
// 720 is 102.86 and moves 103. Rounding happens per call, so seven such steps add 721.
void TBassSynth2::QADVANCE(int32_t numerator, int32_t denominator) {
  if (denominator <= 0) return;
  const int64_t num = int64_t(CliksInBeat) * numerator;
  int64_t q = num / denominator;
  const int64_t r = num % denominator;
  if (2 * std::abs(r) >= denominator) q += num < 0 ? -1 : 1;
  Clik += int32_t(q);
  QNORMALIZE();
}

void TBassSynth2::QADVANCE(int32_t beats, int32_t numerator, int32_t denominator) {
  QADVANCE(beats);
  QADVANCE(numerator, denominator);
}

// Keeps Clik from -240 up to one below a full beat. A position slightly early stays with its beat:
// -100 is left alone, while -300 becomes 420 on the beat before.
void TBassSynth2::QNORMALIZE() {
  while (Clik >= CliksInBeat) {
    ++Beat;
    Clik -= CliksInBeat;
  }
  while (Clik < -240) {
    Clik += CliksInBeat;
    --Beat;
  }
}

// For a beat at or after the base, a negative clik is limited so that the result never falls
// before BaseTick: one beat in, clik -800 is cut to -720. Earlier beats are not limited; their
// negative distance wraps in unsigned arithmetic and still subtracts correctly, so base 5000 less
// one beat gives 4280.
uint32_t TBassSynth2::BC2T(int32_t beat, int32_t clik) {
  const auto t = uint32_t(int64_t(beat - BaseBeat) * CliksInBeat - ClikOffset);
  if (int32_t(t) >= 0 && int64_t(clik) < -int64_t(int32_t(t))) clik = -int32_t(t);
  return BaseTick + t + uint32_t(clik);
}

// ------------------------------------------------------------ writers
uint32_t TBassSynth2::NOTE(int32_t channel, int32_t note, int32_t velocity, int32_t beat, int32_t clik) {
  const uint32_t t = BC2T(beat, clik);
  // The velocity goes in the high byte and the note in the low one: velocity 100 on note 60 is
  // 25660. Velocity 0 ends the note.
  ADDEV(kEvNote, uint32_t(channel), uint32_t(velocity * 256 + note), t);
  return t;
}

uint32_t TBassSynth2::NOTE(int32_t channel, int32_t note, int32_t velocity) {
  return NOTE(channel, note, velocity, 0, 0);
}

// The note ends 3 cliks early, so that its end comes before a repeat of the same note: a length of
// 720 ends at 717. With velocity 0 there is no second event. The end is queued right after the
// start, so the queue is not in tick order.
uint32_t TBassSynth2::NOTELEN(int32_t channel, int32_t note, int32_t velocity, int32_t beat, int32_t clik,
                              int32_t lenBeats, int32_t lenCliks) {
  const uint32_t t = NOTE(channel, note, velocity, beat, clik);
  if (velocity > 0) NOTE(channel, note, 0, beat + lenBeats, clik + lenCliks - 3);
  return t;
}

uint32_t TBassSynth2::CHORD(const std::string& notes, int32_t channel, int32_t velocity, int32_t beat,
                            int32_t clik) {
  if (notes.empty()) return 0;
  const uint32_t t = BC2T(beat, clik);
  // Each byte of the text is a note number; reading it as unsigned keeps bytes above 127 from
  // turning negative. No note ends are written here.
  for (unsigned char n : notes) ADDEV(kEvNote, uint32_t(channel), uint32_t(velocity * 256 + n), t);
  return t;
}

uint32_t TBassSynth2::PATCH(int32_t channel, int32_t program, int32_t beat, int32_t clik) {
  const uint32_t t = BC2T(beat, clik);
  ADDEV(kEvProgram, uint32_t(channel), uint32_t(program), t);
  return t;
}

uint32_t TBassSynth2::PAN(int32_t channel, int32_t pan, int32_t beat, int32_t clik) {
  const uint32_t t = BC2T(beat, clik);
  ADDEV(kEvPan, uint32_t(channel), uint32_t(pan), t);
  return t;
}

// Maps -100..100 to 0..127 with 0 at 64; 100 would give 128 and is clamped.
uint32_t TBassSynth2::PAN100(int32_t channel, int32_t pan, int32_t beat, int32_t clik) {
  return PAN(channel, std::clamp(pan * 64 / 100 + 64, 0, 127), beat, clik);
}

uint32_t TBassSynth2::PITCH(int32_t channel, int32_t cents, int32_t beat, int32_t clik) {
  const uint32_t t = BC2T(beat, clik);
  // BendRange is in semitones and must not be 0. With a range of 2, 100 cents gives 12288, and 200
  // cents would give 16384 and is clamped to 16383.
  const int32_t v = std::clamp(cents * 8192 / (BendRange * 100) + 8192, 0, 16383);
  ADDEV(kEvPitch, uint32_t(channel), uint32_t(v), t);
  return t;
}

uint32_t TBassSynth2::VOL128(int32_t channel, int32_t volume, int32_t beat, int32_t clik) {
  const uint32_t t = BC2T(beat, clik);
  ADDEV(kEvVolume, uint32_t(channel), uint32_t(std::clamp(volume, 0, 127)), t);
  return t;
}

uint32_t TBassSynth2::VOL100(int32_t channel, int32_t volume, int32_t beat, int32_t clik) {
  return VOL128(channel, volume * 127 / 100, beat, clik);
}

uint32_t TBassSynth2::TEMPO(int32_t bpm, int32_t beat, int32_t clik) {
  const uint32_t t = BC2T(beat, clik);
  ADDTEMPO(bpm, t);
  return t;
}

uint32_t TBassSynth2::ALLNOTESOFF(int32_t channel, int32_t beat, int32_t clik) {
  const uint32_t t = BC2T(beat, clik);
  ADDEV(kEvNotesOff, uint32_t(channel), 0, t);
  return t;
}

uint32_t TBassSynth2::SILENCE(int32_t channel) { return ALLNOTESOFF(channel, 0, 0); }

uint32_t TBassSynth2::SILENCE(int32_t channel, int32_t beat, int32_t clik) {
  const uint32_t t = BC2T(beat, clik);
  // The bare note number as parameter means velocity 0, so this ends notes 24 to 108 one by one,
  // taking 85 queue entries.
  for (uint32_t n = 24; n <= 108; ++n) ADDEV(kEvNote, uint32_t(channel), n, t);
  return t;
}

// Acts at the current stream position and flushes at once, sending everything queued so far.
uint32_t TBassSynth2::PATCH(int32_t channel, int32_t program) {
  const uint32_t t = GETTICK(0);
  ADDEV(kEvProgram, uint32_t(channel), uint32_t(program), t);
  FLUSH();
  return t;
}

// Stamped with the current position but only queued; it leaves with the next FLUSH.
uint32_t TBassSynth2::VOL128(int32_t channel, int32_t volume) {
  const uint32_t t = GETTICK(0);
  ADDEV(kEvVolume, uint32_t(channel), uint32_t(std::clamp(volume, 0, 127)), t);
  return t;
}

uint32_t TBassSynth2::VOL100(int32_t channel, int32_t volume) { return VOL128(channel, volume * 127 / 100); }

uint32_t TBassSynth2::QNOTE(int32_t channel, int32_t note, int32_t velocity, int32_t offset) {
  // Note 0 is a rest: nothing is written, and the 0 returned is not a tick.
  if (note == 0) return 0;
  return NOTE(channel, note, velocity, Beat, Clik + offset);
}
uint32_t TBassSynth2::QCHORD(const std::string& notes, int32_t channel, int32_t velocity) {
  return CHORD(notes, channel, velocity, Beat, Clik);
}
uint32_t TBassSynth2::QPATCH(int32_t channel, int32_t program, int32_t offset) {
  return PATCH(channel, program, Beat, Clik + offset);
}
uint32_t TBassSynth2::QPAN100(int32_t channel, int32_t pan) { return PAN100(channel, pan, Beat, Clik); }
uint32_t TBassSynth2::QPITCH(int32_t channel, int32_t cents) { return PITCH(channel, cents, Beat, Clik); }
uint32_t TBassSynth2::QVOL100(int32_t channel, int32_t volume, int32_t offset) {
  return VOL100(channel, volume, Beat, Clik + offset);
}
uint32_t TBassSynth2::QVOL128(int32_t channel, int32_t volume, int32_t offset) {
  return VOL128(channel, volume, Beat, Clik + offset);
}
// One clik early, so the tempo is in force when notes at this position start. At the base itself
// BC2T's limit brings it back to the base tick.
uint32_t TBassSynth2::QTEMPO(int32_t bpm, int32_t offset) { return TEMPO(bpm, Beat, Clik + offset - 1); }

// ------------------------------------------------------------ named callbacks
uint32_t TBassSynth2::QCALLBACKS(const std::string& text, int32_t offset) {
  return CALLBACKS(text, Beat, Clik + offset);
}

uint32_t TBassSynth2::CALLBACKS(const std::string& text, int32_t beat, int32_t clik) {
  const uint32_t t = BC2T(beat, clik);
  ADDCALLBACKS(text, t);
  return t;
}

// The same text at the same tick is ignored. Another text at a taken tick moves to the next free
// one: with 720 and 721 taken, it gets 722. The single pass over the set works because the entries
// come in tick order. The tick returned is the one used.
uint32_t TBassSynth2::ADDCALLBACKS(const std::string& text, uint32_t tick) {
  if (PendingCallbacks.count(Hex8(tick) + text)) return tick;
  std::string digits = Hex8(tick);
  for (const std::string& entry : PendingCallbacks) {
    if (entry.compare(0, 8, digits) == 0) {
      ++tick;
      digits = Hex8(tick);
    }
  }
  PendingCallbacks.insert(digits + text);
  return tick;
}

void TBassSynth2::DropCallbacks() {
  // During a delivery the entries stay, because DeliveryPass is still working through them when a
  // handler calls START or STOP.
  if (DeliveryDepth == 0) PendingCallbacks.clear();
}

void TBassSynth2::SETONCALLBACKS(TCallbacks handler) {
  if (handler) {
    if (!CallbackTimer) {
      CallbackTimer = new TTimer(this);
      CallbackTimer->SetInterval(1);
    }
    // Set again even for an existing timer, since DELIVERYSTEP takes the event off while a handler
    // runs.
    CallbackTimer->OnTimer = [this](TObject*) { DELIVERYSTEP(); };
    OnCallbacks = std::move(handler);
  } else {
    if (CallbackTimer) CallbackTimer->Release();  // after its event when inside it
    CallbackTimer = nullptr;
    OnCallbacks = nullptr;
  }
}

// The timer event is taken off while the handler runs, so a handler that processes messages is not
// entered again.
void TBassSynth2::DELIVERYSTEP() {
  if (!OnCallbacks) return;
  TTimer* timer = CallbackTimer;
  if (timer) timer->OnTimer = nullptr;
  // A copy, because the handler may itself call STOP, which clears OnCallbacks.
  const TCallbacks handler = OnCallbacks;
  DeliveryPass(handler);
  // The handler may have removed or replaced the timer, so the event is restored only on the one
  // this step began with.
  if (CallbackTimer && CallbackTimer == timer) CallbackTimer->OnTimer = [this](TObject*) { DELIVERYSTEP(); };
}

void TBassSynth2::DeliveryPass(const TCallbacks& handler) {
  if (PendingCallbacks.empty() || DeliveryDepth > 0) return;
  ++DeliveryDepth;
  // Looks 5 ms ahead, so entries due within that time are delivered now. The position is read
  // once; what falls due during the pass waits for the next one.
  const uint32_t now = GETTICK(5);
  // A failed position read delivers nothing in this pass.
  if (!tickFailing_) {
    const std::string now8 = Hex8(now);
    while (!PendingCallbacks.empty()) {
      // The first entry is copied and looked up afresh each turn, since the handler may add
      // callbacks to the set.
      const std::string entry = *PendingCallbacks.begin();
      if (now8.compare(entry.substr(0, 8)) < 0) break;
      const auto tick = uint32_t(std::strtoul(entry.substr(0, 8).c_str(), nullptr, 16));
      const std::string text = entry.substr(8);
      bool failed = false;
      try {
        // The second argument is the lateness against the looked-ahead position: 72 ticks at 60
        // bpm give 100 ms.
        handler(text, TICK2MSEC(now - tick));
      } catch (const std::exception&) {
        failed = true;
      } catch (...) {
        failed = true;
      }
      if (failed && retried_ != entry) {
        // Delivered again by the next timer event, once.
        _EXCEPT("TheSynth callback");
        retried_ = entry;
        // Leaving the loop keeps the order: later entries wait until this one has succeeded, or
        // has failed a second time and is dropped.
        break;
      }
      if (failed) _EXCEPT("TheSynth callback: " + text);
      if (retried_ == entry) retried_.clear();
      PendingCallbacks.erase(entry);
    }
  }
  --DeliveryDepth;
}

// ------------------------------------------------------------ diagnostics
void TBassSynth2::DUMP(std::vector<std::string>& list) {
  auto n = [](int64_t v) { return std::to_string(v); };
  list.push_back("<pre>");
  list.push_back("HMidiStream = " + n(HMidiStream));
  list.push_back("HMidiFont = " + n(HMidiFont));
  list.push_back(std::string("Playing = ") + (Playing ? "YES" : "NO"));
  list.push_back("MM = " + n(MM));
  list.push_back("Beat = " + n(Beat));
  list.push_back("Clik = " + n(Clik));
  list.push_back("");
  snd::TMidiFontInfo fi;
  if (!snd::MidiFontGetInfo(HMidiFont, fi)) {
    list.push_back("Error getting Font Info for handle: " + n(HMidiFont));
  } else {
    if (!fi.Name.empty()) list.push_back("Font.name=" + fi.Name);
    if (!fi.Comment.empty()) list.push_back("Font.comment=" + fi.Comment);
    if (!fi.Copyright.empty()) list.push_back("Font.copyright=" + fi.Copyright);
    list.push_back("Font.presets=" + n(fi.Presets));
    list.push_back("Font.samload=" + n(fi.SampleLoaded));
    list.push_back("Font.samsize=" + n(fi.SampleSize));
    list.push_back("Font.samtype=" + n(fi.SampleType));
    if (fi.Presets > 0) {
      std::vector<snd::TMidiPreset> presets;
      if (snd::MidiFontGetPresets(HMidiFont, presets)) {
        for (const auto& p : presets) {
          char head[32];
          // Bank 0, program 30 becomes "0000x0030=".
          std::snprintf(head, sizeof(head), "%.4dx%.4d=", p.Bank, p.Program);
          list.push_back("Font." + std::string(head) + p.Name);
        }
      } else {
        list.push_back("Font.GetPresets=False");
      }
    }
  }
  list.push_back("");
  snd::TOutputInfo oi;
  snd::GetOutputInfo(oi);
  list.push_back("BASS.flags=" + n(oi.Flags));
  list.push_back("BASS.hwsize=" + n(oi.HwSize));
  list.push_back("BASS.hwfree=" + n(oi.HwFree));
  list.push_back("BASS.freesam=" + n(oi.FreeSam));
  list.push_back("BASS.free3d=" + n(oi.Free3d));
  list.push_back("BASS.minrate=" + n(oi.MinRate));
  list.push_back("BASS.maxrate=" + n(oi.MaxRate));
  list.push_back("BASS.minbuf=" + n(oi.MinBuf));
  list.push_back("BASS.dsver=" + n(oi.DsVer));
  list.push_back("BASS.latency=" + n(oi.Latency));
  list.push_back("BASS.initflags=" + n(oi.InitFlags));
  list.push_back("BASS.speakers=" + n(oi.Speakers));
  list.push_back("BASS.freq=" + n(oi.Freq));
  list.push_back("");
  // Remembers the place of the count line, which is filled in once the loop has found how many
  // devices answer.
  const size_t countLine = list.size();
  list.push_back("Device.Count=");
  int32_t count = 0;
  for (int32_t d = 0; d <= 100; ++d) {
    snd::TDeviceInfo di;
    if (!snd::GetDeviceInfo(d, di)) break;
    list.push_back("Device." + n(d) + "=" + di.Name + "," + di.Driver + "," + n(di.Flags));
    ++count;
  }
  list[countLine] = "Device.Count=" + n(count);
  list.push_back("Device.Selected=" + n(snd::CurrentDevice()));
  list.push_back("BASS_GetVolume/100=" + n(std::lround(snd::OutputVolume() * 100.0f)));
  list.push_back(std::string("BASS_IsStarted=") + (snd::IsStarted() ? "1" : "0"));
  list.push_back("</pre>");
}

// A rock riff of power chords in G over nine bars of hi-hat sixteenths.
void TBassSynth2::SMOKEONTHEWATER() {
  // Starts 300 ms ahead of the stream position, which leaves time to queue the events before they
  // are due.
  QSTART(GETTICK(300), 0, 0);
  QTEMPO(112, 0);
  const int32_t vols[] = {80, 80, 90, 110, 110};
  const int32_t progs[] = {30, 30, 33, 18, 18};
  for (int32_t c = 1; c <= 5; ++c) {
    QVOL128(c, vols[c - 1], 0);
    QPATCH(c, progs[c - 1], 0);
  }
  QVOL128(34, 110, 0);
  std::uniform_int_distribution<int32_t> jitter(0, 9);
  for (int32_t beat = 0; beat < 36; ++beat) {
    NOTE(34, 46, 80, beat, 0);
    // 180 cliks is a quarter of a 720-clik beat; these three strokes vary in velocity from 50 to
    // 59, against 80 on the beat.
    for (int32_t s = 1; s < 4; ++s) NOTE(34, 42, 50 + jitter(RiffRandom), beat, s * 180);
  }
  // One pass: beat, clik, note, length in cliks.
  struct Hit {
    int32_t Beat, Clik, Note, Len;
  };
  const Hit pass[] = {{0, 0, 55, 720},   {1, 0, 58, 720},  {2, 0, 60, 1080}, {4, 0, 55, 720},
                      {5, 0, 58, 720},   {6, 0, 61, 360},  {6, 360, 60, 1080}, {8, 0, 55, 720},
                      {9, 0, 58, 720},   {10, 0, 60, 1080}, {12, 0, 58, 720}, {13, 0, 55, 1440}};
  auto chords = [&](int32_t first, int32_t at) {
    for (const Hit& h : pass) {
      // The two notes go to neighbouring channels, the second five semitones higher. The whole
      // length is given in cliks, which BC2T accepts beyond one beat.
      NOTELEN(first, h.Note, 100, at + h.Beat, h.Clik, 0, h.Len);
      NOTELEN(first + 1, h.Note + 5, 100, at + h.Beat, h.Clik, 0, h.Len);
    }
  };
  chords(1, 0);
  // A pass spans 16 beats. The second one repeats the first on channels 1 and 2, doubled by
  // channels 4 and 5 and joined by the bass line on channel 3.
  chords(1, 16);
  chords(4, 16);
  for (const Hit& h : pass) {
    // Fills the length of the chord with half-beat notes two octaves lower: 1080 cliks give three,
    // at 0, 360 and 720.
    for (int32_t e = 0; e * 360 < h.Len; ++e)
      NOTELEN(3, h.Note - 24, 100, 16 + h.Beat, h.Clik + e * 360, 0, 360);
  }
  FLUSH();
}

// ------------------------------------------------------------ module routines
namespace appbassmidi {

// The first call decides: while a synth exists, another owner or font is ignored.
void INITIALIZE(TComponent* owner, const std::string& soundFont) {
  if (!THESYNTH) THESYNTH = new TBassSynth2(owner, soundFont);
}

void SETTUNING(int32_t coarse, int32_t fine) {
  if (THESYNTH) THESYNTH->SETTUNING(coarse, fine);
}

void SETFLUSHSPY(std::function<void(const snd::TMidiEvent*, size_t)> spy) { gFlushSpy = std::move(spy); }

int64_t SPEEDSSENT() { return gSpeedsSent; }

}  // namespace appbassmidi

// Cuts off the remainder where QADVANCE rounds: 1/7 of 720 is 102 here and 103 there. A zero
// denominator gives 0.
int32_t CLIKFRACTION(int32_t numerator, int32_t denominator) {
  return denominator == 0 ? 0 : numerator * CliksInBeat / denominator;
}

std::vector<std::string> GETMIDIINLIST() { return snd::MidiInputNames(); }
