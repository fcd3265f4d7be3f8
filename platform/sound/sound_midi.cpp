// MIDI streams over FluidSynth, SoundFonts from files or memory, and the
// names of the MIDI input ports.
#include "platform/sound/sound_midi.h"
#include "platform/sound/sound_midiin.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/sound/sound_internal.h"

namespace platform::sound {

namespace detail {
namespace {

// Both event buffers of a stream are allocated at this size (65536 events) up front, because the
// mix merges new events into them and may not allocate.
constexpr size_t kPendingCapacity = size_t(1) << 16;
constexpr double kDefaultTempo = 500000.0;  // microseconds per beat: 120 beats per minute
// A synthesiser with no voice whose output (reverb and chorus tails too)
// stayed under kQuietLevel for kRestAfterFrames frames rests: it is not run
// until the next event, and the stream gives silence meanwhile.
constexpr float kQuietLevel = 1.0e-5f;  // -100 dB
// One second at 44100 frames per second. The count restarts at the first loud block, sounding
// voice or applied event, so a reverb tail is not cut.
constexpr int64_t kRestAfterFrames = 44100;
// The ticks go no further.
constexpr double kLastTick = double(0xEFFFFFFFu);
constexpr char kMemoryPrefix[] = "cvnmem:";

// ------------------------------------------------------------ SoundFont files
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The copy is made before strlen runs, so a field that fills its whole size with no terminator is
// still read within bounds. Text after the first NUL is dropped.
std::string ChunkText(const uint8_t* p, uint32_t size) {
  std::string s(reinterpret_cast<const char*>(p), size);
  s.resize(std::strlen(s.c_str()));
  return s;
}

// Reads the INFO texts, the sample data size and the preset headers; false
// when the file is not a whole SoundFont.
bool ParseSoundFont(const uint8_t* d, size_t size, TMidiFontInfo& info,
                    std::vector<TMidiPreset>& presets, std::string& why) {
  // The size test comes first, so a null pointer with size 0 is refused before anything is read
  // through it.
  if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "sfbk", 4) != 0) {
    why = "not a SoundFont";
    return false;
  }
  // The size field of the RIFF header leaves out the 8 bytes of tag and size, hence the + 8. A
  // larger buffer is accepted, and the bytes behind the RIFF chunk are ignored through end below.
  if (size_t(Le32(d + 4)) + 8 > size) {
    why = "truncated";
    return false;
  }
  bool sawSamples = false, sawPresets = false;
  size_t at = 12;
  const size_t end = std::min(size, size_t(Le32(d + 4)) + 8);
  while (at + 12 <= end) {
    const uint32_t listSize = Le32(d + at + 4);
    // The size is widened to size_t before the sum, so a huge 32-bit value cannot wrap and pass
    // the test. A list needs at least 4 bytes for its kind.
    if (std::memcmp(d + at, "LIST", 4) != 0 || at + 8 + size_t(listSize) > end || listSize < 4) {
      why = "damaged chunk";
      return false;
    }
    const uint8_t* kind = d + at + 8;
    size_t sub = at + 12;
    const size_t listEnd = at + 8 + listSize;
    while (sub + 8 <= listEnd) {
      const uint8_t* id = d + sub;
      const uint32_t n = Le32(d + sub + 4);
      if (sub + 8 + size_t(n) > listEnd) {
        why = "damaged chunk";
        return false;
      }
      const uint8_t* body = d + sub + 8;
      if (std::memcmp(kind, "INFO", 4) == 0) {
        if (std::memcmp(id, "INAM", 4) == 0) info.Name = ChunkText(body, n);
        if (std::memcmp(id, "ICMT", 4) == 0) info.Comment = ChunkText(body, n);
        if (std::memcmp(id, "ICOP", 4) == 0) info.Copyright = ChunkText(body, n);
      } else if (std::memcmp(kind, "sdta", 4) == 0 && std::memcmp(id, "smpl", 4) == 0) {
        info.SampleSize = n;
        sawSamples = true;
      } else if (std::memcmp(kind, "pdta", 4) == 0 && std::memcmp(id, "phdr", 4) == 0) {
        // A preset header takes 38 bytes, and the last one is a terminator that must not be
        // listed. With n = 114 there are three records: r = 0 and r = 38 pass (1 < 3, 2 < 3), r =
        // 76 stops (3 < 3 is false), so two presets are stored.
        for (uint32_t r = 0; r + 38 <= n && r / 38 + 1 < n / 38; r += 38) {
          TMidiPreset p;
          p.Name = ChunkText(body + r, 20);
          p.Program = Le16(body + r + 20);
          p.Bank = Le16(body + r + 22);
          presets.push_back(p);
        }
        sawPresets = true;
      }
      // RIFF pads chunks to an even length, and the pad byte is not part of the size: n = 5 moves
      // on by 8 + 5 + 1 = 14 bytes. The lists themselves follow the same rule.
      sub += 8 + n + (n & 1);
    }
    at = listEnd + (listSize & 1);
  }
  if (!sawSamples || !sawPresets) {
    why = "truncated";
    return false;
  }
  // Orders by bank, then program. The sort is stable, so presets sharing both keep the order of
  // the file.
  std::stable_sort(presets.begin(), presets.end(), [](const TMidiPreset& a, const TMidiPreset& b) {
    return a.Bank != b.Bank ? a.Bank < b.Bank : a.Program < b.Program;
  });
  info.Presets = uint32_t(presets.size());
  info.SampleLoaded = info.SampleSize;
  info.SampleType = 0;
  return true;
}

// A font as the main thread knows it: only its description is kept here, and each stream has
// FluidSynth load the samples for itself. Data is borrowed and not freed by the font, so a memory
// font's buffer must stay valid for as long as a stream may still load it.
struct TMidiFont : TObject {
  std::string Path;              // a file font
  const uint8_t* Data = nullptr;  // a memory font
  size_t Size = 0;
  TMidiFontInfo Info;
  std::vector<TMidiPreset> Presets;

  // The name FluidSynth opens it by.
  std::string LoadName() const {
    // Data decides the kind: null means a file font. A memory font is named by address and size,
    // which MemOpen reads back. The longest such text is 7 + 18 + 1 + 20 characters, so 64 are
    // enough.
    if (!Data) return Path;
    char text[64];
    std::snprintf(text, sizeof(text), "%s%p:%zu", kMemoryPrefix, static_cast<const void*>(Data), Size);
    return text;
  }
};

// A handle, 0 for none. It is read when a stream is created, so a change leaves existing streams
// as they are. MidiFontFree clears it, so it does not outlive its font.
uint32_t gDefaultFont = 0;

// ------------------------------------------------------------ memory loader
struct TMemoryFile {
  // The bytes belong to whoever gave them to MidiFontLoadMemory; this is only a cursor over them,
  // which MemClose deletes.
  const uint8_t* Data;
  int64_t Size;
  int64_t At = 0;
};

// Null for a name without the prefix tells FluidSynth that this loader cannot open it, and it goes
// on to its next loader. That is how plain file paths still load with these callbacks installed.
void* MemOpen(const char* name) {
  if (std::strncmp(name, kMemoryPrefix, sizeof(kMemoryPrefix) - 1) != 0) return nullptr;
  void* p = nullptr;
  size_t size = 0;
  if (std::sscanf(name + sizeof(kMemoryPrefix) - 1, "%p:%zu", &p, &size) != 2 || !p) return nullptr;
  return new (std::nothrow) TMemoryFile{static_cast<const uint8_t*>(p), int64_t(size)};
}
int MemRead(void* buf, fluid_long_long_t count, void* h) {
  auto* f = static_cast<TMemoryFile*>(h);
  // A read is all or nothing: if it would pass the end, nothing is copied and the position stays,
  // as FluidSynth expects either the full count or a failure.
  if (count < 0 || f->At + count > f->Size) return FLUID_FAILED;
  std::memcpy(buf, f->Data + f->At, size_t(count));
  f->At += count;
  return FLUID_OK;
}
int MemSeek(void* h, fluid_long_long_t offset, int origin) {
  auto* f = static_cast<TMemoryFile*>(h);
  int64_t to = origin == SEEK_SET ? offset : origin == SEEK_CUR ? f->At + offset : f->Size + offset;
  // The position just behind the last byte is allowed, since seeking to the end and asking MemTell
  // is the usual way to learn a file's size.
  if (to < 0 || to > f->Size) return FLUID_FAILED;
  f->At = to;
  return FLUID_OK;
}
fluid_long_long_t MemTell(void* h) { return static_cast<TMemoryFile*>(h)->At; }
int MemClose(void* h) {
  delete static_cast<TMemoryFile*>(h);
  return FLUID_OK;
}

// A null log function makes FluidSynth drop the messages of that level. The setting is global to
// the library, so once per process is enough; MidiStreamCreate calls it before any synthesiser is
// made.
void QuietFluid() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
  });
}

// FluidSynth loads a font's samples on a team of OpenMP threads, one for
// each core, whatever its "synth.cpu-cores" says: on a busy start they cost
// more than they save. For its lifetime the calling thread's OpenMP teams
// have one thread. The OpenMP runtime is FluidSynth's own (looked up where it
// is loaded, not linked into the program); without one nothing changes.
class TOneLoaderThread {
public:
  TOneLoaderThread() {
    static const auto set = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    static const auto get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
    // Leaves set_ null when either function is missing, which also turns the destructor into a
    // no-op.
    if (!set || !get) return;
    set_ = set;
    old_ = get();
    set_(1);
  }
  ~TOneLoaderThread() {
    if (set_ && old_ > 0) set_(old_);
  }
  TOneLoaderThread(const TOneLoaderThread&) = delete;
  TOneLoaderThread& operator=(const TOneLoaderThread&) = delete;

private:
  void (*set_)(int) = nullptr;
  int old_ = 0;
};

// ------------------------------------------------------------ the stream
struct TMidiBatch : TReleasable {
  // Sorted by tick on the main thread before sending; Merge relies on it. The mix reads the events
  // and then passes the batch back for freeing.
  std::vector<TMidiEvent> Events;
};

enum TMidiCommand : int32_t { kCmdEvents = 1, kCmdSpeed = 2 };

bool ByTick(const TMidiEvent& a, const TMidiEvent& b) { return a.Tick < b.Tick; }

// A channel whose source is a FluidSynth synthesiser driven by a queue of events sorted by tick.
// The mix owns the queue, clock and synthesiser once the stream is registered; the main thread
// reaches them by commands, or directly only while the stream is detached. TickNow is the one
// value both sides share freely.
class TMidiStream : public TChannel {
public:
  TMidiStream(int32_t rate, int32_t ticksPerBeat)
      : TChannel(rate, 2),
        TicksPerBeat(ticksPerBeat),
        pending_(std::make_unique<TMidiEvent[]>(kPendingCapacity)),
        scratch_(std::make_unique<TMidiEvent[]>(kPendingCapacity)),
        left_(std::make_unique<float[]>(kSourceChunk)),
        right_(std::make_unique<float[]>(kSourceChunk)) {}

  ~TMidiStream() override {
    // The synthesiser goes first, because FluidSynth requires the settings to outlive it.
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
  }

  // Runs on the main thread before the stream is registered. On false the caller destroys the
  // stream, and the destructor copes with whichever parts were made.
  bool Open(const TMidiEvent* events, size_t count) {
    settings_ = new_fluid_settings();
    if (!settings_) return false;
    fluid_settings_setnum(settings_, "synth.sample-rate", double(Rate));
    fluid_settings_setint(settings_, "synth.midi-channels", kMidiChannels);
    fluid_settings_setint(settings_, "synth.reverb.active", 1);
    fluid_settings_setint(settings_, "synth.chorus.active", 1);
    // FluidSynth's own lock is switched off, so two threads must not be in the synthesiser at
    // once. This holds because fonts are loaded before registration or between DetachChannel and
    // AttachChannel.
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    fluid_settings_setnum(settings_, "synth.gain", double(kMidiSynthGain));
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return false;
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings_);
    if (loader) {
      // Routes file access through the memory callbacks. The synthesiser owns the loader from the
      // next call on.
      fluid_sfloader_set_callbacks(loader, MemOpen, MemRead, MemSeek, MemTell, MemClose);
      fluid_synth_add_sfloader(synth_, loader);
    }
    for (int c = 0; c < kMidiChannels; ++c) fluid_synth_pitch_wheel_sens(synth_, c, 2);
    if (count > kPendingCapacity) return false;
    initial_.assign(events, events + count);
    // Stable, so events given for the same tick apply in the order given, for instance a program
    // change before its note.
    std::stable_sort(initial_.begin(), initial_.end(), ByTick);
    RewindSource();
    return true;
  }

  // The old font is unloaded first, so after a failure the stream has no font at all. FluidSynth
  // reports failure as -1, which is also the value of fontId_ for "none". It reads files and
  // allocates, so it must not run while the mix can reach the stream.
  bool LoadFont(const TMidiFont& font) {
    if (fontId_ >= 0) fluid_synth_sfunload(synth_, fontId_, 1);
    {
      TOneLoaderThread oneThread;
      fontId_ = fluid_synth_sfload(synth_, font.LoadName().c_str(), 1);
    }
    if (fontId_ < 0) return false;
    // Drum channels take their kit from bank 128 of the new font.
    for (int c = 0; c < kMidiChannels; ++c) {
      if (drums_[c]) {
        fluid_synth_bank_select(synth_, c, 128);
        fluid_synth_program_change(synth_, c, programs_[c]);
      }
    }
    return true;
  }

  // Alternates between applying the events that are due and rendering up to the next one, so an
  // event lands on its frame and not at a block edge. It makes the full count asked for, even
  // after the end event. frames must not exceed kSourceChunk, the size of left_ and right_.
  int ReadSource(float* out, int frames) override {
    int made = 0;
    while (made < frames) {
      while (head_ < count_ && double(pending_[head_].Tick) <= tick_) Apply(pending_[head_++]);
      // Taken anew in each round, after the events, because a tempo event just applied changes it.
      const double perFrame = TicksPerFrame();
      int n = frames - made;
      if (head_ < count_ && perFrame > 0) {
        // Frames until the next event, rounded up so that its tick has been reached. With 0.02177
        // ticks per frame an event one tick away is 45.9 frames off, so 46 are rendered. The
        // comparison is made in double, so a far event does not overflow the int, and the minimum
        // of 1 keeps the loop moving.
        const double due = std::ceil((double(pending_[head_].Tick) - tick_) / perFrame);
        if (due < double(n)) n = std::max(1, int(due));
      }
      // Only the synthesiser is skipped; the ticks go on below, so the next event still falls due
      // on time and wakes it through Apply.
      if (resting_) {
        std::fill(out + made * 2, out + (made + n) * 2, 0.0f);
      } else {
        fluid_synth_write_float(synth_, n, left_.get(), 0, 1, right_.get(), 0, 1);
        float peak = 0.0f;
        for (int i = 0; i < n; ++i) {
          const float l = left_[size_t(i)], r = right_[size_t(i)];
          out[(made + i) * 2] = l;
          out[(made + i) * 2 + 1] = r;
          peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
        }
        // Both tests are needed: a voice may be silent for a moment and still sound later, and
        // reverb or chorus may ring on with no voice left.
        if (peak < kQuietLevel && fluid_synth_get_active_voice_count(synth_) == 0) {
          quiet_ += n;
          resting_ = quiet_ >= kRestAfterFrames;
        } else {
          quiet_ = 0;
        }
      }
      made += n;
      tick_ += perFrame * n;
      // Keeps the tick within 32 bits, which the conversion for TickNow needs.
      if (tick_ > kLastTick) tick_ = kLastTick;
    }
    TickNow.store(uint32_t(tick_), std::memory_order_release);
    read_ += made;
    return made;
  }

  // The device dropped out: the ticks go on with no sound. Events due meanwhile
  // apply as their ticks pass, except notes that would have begun more than
  // 2 ms before the sound comes back: they are lost with the gap rather than
  // heard late.
  bool SkipSource(int frames) override {
    const int lateFrames = Rate / 500;
    int left = frames;
    while (left > 0) {
      while (head_ < count_ && double(pending_[head_].Tick) <= tick_) {
        const TMidiEvent& e = pending_[head_++];
        const bool start = e.Type == kMidiEventNote && ((e.Param >> 8) & 0xff) > 0;
        // left is the number of frames until the sound returns. At 44100 the limit is 88 frames:
        // in a gap of 1000, a note due at frame 900 (100 left) is dropped and one at 950 (50 left)
        // is played. Note ends, programs, tempo and the rest apply regardless, so the state is
        // right afterwards.
        if (!start || left <= lateFrames) Apply(e);
      }
      const double perFrame = TicksPerFrame();
      int n = left;
      if (head_ < count_ && perFrame > 0) {
        const double due = std::ceil((double(pending_[head_].Tick) - tick_) / perFrame);
        if (due < double(n)) n = std::max(1, int(due));
      }
      tick_ += perFrame * n;
      if (tick_ > kLastTick) tick_ = kLastTick;
      left -= n;
    }
    TickNow.store(uint32_t(tick_), std::memory_order_release);
    return true;
  }

  // Set by an end event alone. A stream that merely runs out of events plays on and waits for
  // more.
  bool SourceEnded() const override { return ended_; }

  // An event beyond the last tick the stream reaches (the end mark at the
  // largest tick) does not wait for time.
  bool Resting() const override {
    return resting_ && (head_ == count_ || double(pending_[head_].Tick) > kLastTick);
  }

  // Goes back to the events given at creation; those added later by MidiStreamEvents are gone.
  // Speed, font, programs and drum channels stay as they are. Open also uses it to fill the queue
  // the first time.
  void RewindSource() override {
    count_ = initial_.size();
    std::copy(initial_.begin(), initial_.end(), pending_.get());
    head_ = 0;
    tick_ = 0.0;
    tempo_ = kDefaultTempo;
    ended_ = false;
    if (synth_) fluid_synth_all_notes_off(synth_, -1);
    TickNow.store(0, std::memory_order_release);
  }

  // Called on the main thread, so it resets only the atomic tick; the clock and the queue belong
  // to the mix, which resets them in RewindSource.
  void RestartRequested() override { TickNow.store(0, std::memory_order_release); }

  void Command(int32_t kind, TReleasable* payload, int64_t value) override {
    if (kind == kCmdSpeed) {
      speed_ = double(value);
    } else if (kind == kCmdEvents) {
      auto* batch = static_cast<TMidiBatch*>(payload);
      Merge(batch->Events.data(), batch->Events.size());
      // Handed back rather than deleted, since the mix must not free memory.
      ReleaseFromEngine(batch);
    }
  }

  const int32_t TicksPerBeat;
  std::atomic<uint32_t> TickNow{0};

private:
  double TicksPerFrame() const {
    // Ticks per second divided by the rate, scaled by speed in ten-thousandths. 480 ticks per beat
    // at 500000 microseconds give 960 ticks per second, or 0.02177 per frame at 44100; a speed of
    // 5000 halves that.
    return double(TicksPerBeat) * 1e6 / tempo_ / double(Rate) * speed_ / 10000.0;
  }

  // The batch (sorted by tick, stable) merges after pending events of the
  // same tick; events beyond the capacity are dropped.
  void Merge(const TMidiEvent* events, size_t n) {
    const size_t have = count_ - head_;
    const size_t room = kPendingCapacity - have;
    // The batch is sorted, so its latest events are the ones lost: with 65000 pending there is
    // room for 536, and a batch of 1000 keeps its first 536.
    n = std::min(n, room);
    // std::merge may not write over its inputs, so the result goes to the second buffer and the
    // two are swapped. This also drops the events already applied and allocates nothing.
    TMidiEvent* end = std::merge(pending_.get() + head_, pending_.get() + count_, events, events + n,
                                 scratch_.get(), ByTick);
    count_ = size_t(end - scratch_.get());
    head_ = 0;
    std::swap(pending_, scratch_);
  }

  void Apply(const TMidiEvent& e) {
    // Whatever the event does, the synthesiser runs again.
    resting_ = false;
    quiet_ = 0;
    const int c = int(e.Channel);
    if (c < 0 || c >= kMidiChannels) {
      // An end event counts whatever its channel; other events on an unknown channel do nothing
      // more.
      if (e.Type == kMidiEventEnd) ended_ = true;
      return;
    }
    switch (e.Type) {
      case kMidiEventEnd:
        ended_ = true;
        break;
      case kMidiEventNote: {
        // The low byte is the note, the next one the velocity: 0x643C is note 60 at velocity 100.
        // Velocity 0 ends the note.
        const int note = int(e.Param & 0xff), vel = int((e.Param >> 8) & 0xff);
        if (note > 127) break;
        if (vel > 0) {
          fluid_synth_noteon(synth_, c, note, std::min(vel, 127));
        } else {
          fluid_synth_noteoff(synth_, c, note);
        }
        break;
      }
      case kMidiEventProgram:
        programs_[c] = int(e.Param & 0x7f);
        // The bank only takes effect with the program change that follows, so it has to be
        // selected first.
        if (drums_[c]) fluid_synth_bank_select(synth_, c, 128);
        fluid_synth_program_change(synth_, c, programs_[c]);
        break;
      case kMidiEventPitch:
        fluid_synth_pitch_bend(synth_, c, int(std::min<uint32_t>(e.Param, 16383)));
        break;
      case kMidiEventDrums:
        drums_[c] = e.Param != 0;
        fluid_synth_set_channel_type(synth_, c, drums_[c] ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
        fluid_synth_bank_select(synth_, c, drums_[c] ? 128 : 0);
        fluid_synth_program_change(synth_, c, programs_[c]);
        break;
      case kMidiEventFineTune: {
        // A 14-bit value split into two 7-bit halves: 8192, the centre, becomes 64 and 0.
        const int v = int(std::min<uint32_t>(e.Param, 16383));
        Rpn(c, 1, v >> 7, v & 0x7f);
        break;
      }
      case kMidiEventCoarseTune:
        Rpn(c, 2, int(std::min<uint32_t>(e.Param, 127)), 0);
        break;
      case kMidiEventVolume:
        fluid_synth_cc(synth_, c, 7, int(std::min<uint32_t>(e.Param, 127)));
        break;
      case kMidiEventPan:
        fluid_synth_cc(synth_, c, 10, int(std::min<uint32_t>(e.Param, 127)));
        break;
      case kMidiEventNotesOff:
        fluid_synth_all_notes_off(synth_, c);
        break;
      case kMidiEventTempo:
        // Zero is ignored because TicksPerFrame divides by the tempo.
        if (e.Param > 0) tempo_ = double(e.Param);
        break;
      default:
        break;
    }
  }

  // A registered parameter: 1 fine tuning, 2 coarse tuning.
  void Rpn(int c, int number, int msb, int lsb) {
    fluid_synth_cc(synth_, c, 101, 0);
    fluid_synth_cc(synth_, c, 100, number);
    fluid_synth_cc(synth_, c, 6, msb);
    fluid_synth_cc(synth_, c, 38, lsb);
    // Selects the null parameter, so that a later data entry on the channel does not alter the
    // tuning.
    fluid_synth_cc(synth_, c, 101, 127);
    fluid_synth_cc(synth_, c, 100, 127);
  }

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int fontId_ = -1;
  std::vector<TMidiEvent> initial_;
  // The live events are pending_ from head_ up to count_, in tick order; scratch_ is the spare
  // buffer Merge writes into.
  std::unique_ptr<TMidiEvent[]> pending_, scratch_;
  size_t head_ = 0, count_ = 0;
  std::unique_ptr<float[]> left_, right_;
  // Kept as a fraction, since one frame is usually far less than a tick; only TickNow is rounded
  // down.
  double tick_ = 0.0;
  double tempo_ = kDefaultTempo;
  double speed_ = 10000.0;
  bool ended_ = false;
  // The synthesiser rests (see kRestAfterFrames); quiet_ counts the frames
  // of silence so far.
  bool resting_ = false;
  int64_t quiet_ = 0;
  bool drums_[kMidiChannels] = {};
  // Remembered for each channel, because a change of font or drum mode has to select the program
  // again.
  int programs_[kMidiChannels] = {};
};

// The registry holds fonts as objects of their own kind.
TMidiFont* FindFont(uint32_t handle, std::unordered_map<uint32_t, TMidiFont*>& fonts) {
  auto it = fonts.find(handle);
  if (it == fonts.end()) {
    SetError(kErrorHandle);
    return nullptr;
  }
  SetError(kErrorOk);
  return it->second;
}

std::unordered_map<uint32_t, TMidiFont*>& Fonts() {
  static std::unordered_map<uint32_t, TMidiFont*> fonts;
  return fonts;
}

// Takes the font over: on failure it is freed here, on success the map holds it until
// MidiFontFree.
uint32_t AddFont(std::unique_ptr<TMidiFont> font, const std::string& name) {
  std::string why;
  if (!ParseSoundFont(font->Data, font->Size, font->Info, font->Presets, why)) {
    Log(TLogLevel::Error, "MIDI font " + name + " cannot be loaded: " + why);
    SetError(kErrorFormat);
    return 0;
  }
  font->Handle = NewObjectHandle();
  const uint32_t h = font->Handle;
  Fonts()[h] = font.release();
  SetError(kErrorOk);
  return h;
}

// A live MIDI stream by handle (the thread's error set).
TMidiStream* FindStream(uint32_t handle) {
  // The cast turns a handle of another kind of channel into null, so it gets the same error as an
  // unknown one.
  auto* s = dynamic_cast<TMidiStream*>(FindChannel(handle));
  if (!s) SetError(kErrorHandle);
  return s;
}

}  // namespace
}  // namespace detail

using namespace detail;

uint32_t MidiFontLoad(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log(TLogLevel::Error, "MIDI font " + path + " cannot be loaded: no such file");
    SetError(kErrorFormat);
    return 0;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto font = std::make_unique<TMidiFont>();
  font->Path = path;
  font->Data = reinterpret_cast<const uint8_t*>(bytes.data());
  font->Size = bytes.size();
  const uint32_t h = AddFont(std::move(font), path);
  // The font points into bytes, which dies on return, so the pointer must be cleared here. A null
  // Data also makes LoadName answer the path.
  if (h) Fonts()[h]->Data = nullptr;  // FluidSynth opens the file itself
  return h;
}

uint32_t MidiFontLoadMemory(const void* data, size_t size, const std::string& name) {
  auto font = std::make_unique<TMidiFont>();
  font->Data = static_cast<const uint8_t*>(data);
  font->Size = data ? size : 0;
  return AddFont(std::move(font), name);
}

bool MidiFontFree(uint32_t font) {
  TMidiFont* f = FindFont(font, Fonts());
  if (!f) return false;
  Fonts().erase(font);
  if (gDefaultFont == font) gDefaultFont = 0;
  delete f;
  return true;
}

bool MidiSetDefaultFont(uint32_t font) {
  if (font != 0 && !FindFont(font, Fonts())) return false;
  gDefaultFont = font;
  SetError(kErrorOk);
  return true;
}

bool MidiFontGetInfo(uint32_t font, TMidiFontInfo& info) {
  TMidiFont* f = FindFont(font, Fonts());
  if (!f) return false;
  info = f->Info;
  return true;
}

bool MidiFontGetPresets(uint32_t font, std::vector<TMidiPreset>& presets) {
  TMidiFont* f = FindFont(font, Fonts());
  if (!f) return false;
  presets = f->Presets;
  return true;
}

uint32_t MidiStreamCreate(const TMidiEvent* events, size_t count, int32_t ticksPerBeat) {
  QuietFluid();
  if (!EngineRunning()) {
    SetError(kErrorInit);
    return 0;
  }
  if (ticksPerBeat < 1 || (count > 0 && !events)) {
    SetError(kErrorParam);
    return 0;
  }
  std::unique_ptr<TMidiStream> s;
  try {
    s = std::make_unique<TMidiStream>(kMixRate, ticksPerBeat);
  } catch (const std::bad_alloc&) {
    SetError(kErrorMemory);
    return 0;
  }
  if (!s->Open(events, count)) {
    SetError(kErrorMemory);
    return 0;
  }
  if (gDefaultFont) {
    TMidiFont* f = FindFont(gDefaultFont, Fonts());
    // A default font that fails to load is only logged; the stream is still created, without a
    // font.
    if (f && !s->LoadFont(*f)) Log(TLogLevel::Error, "MIDI font " + f->LoadName() + " cannot be played");
  }
  return RegisterChannel(std::move(s));
}

bool MidiStreamSetFont(uint32_t stream, uint32_t font) {
  auto* s = FindStream(stream);
  if (!s) return false;
  TMidiFont* f = FindFont(font, Fonts());
  if (!f) return false;
  // Waits until the mix has let go, because loading is slow and uses the synthesiser without a
  // lock. Both handles are checked before this, so a bad one does not interrupt the sound, and the
  // stream is attached again even if loading fails.
  DetachChannel(s);
  const bool ok = s->LoadFont(*f);
  AttachChannel(s);
  if (!ok) {
    Log(TLogLevel::Error, "MIDI font " + (f->Path.empty() ? f->LoadName() : f->Path) + " cannot be played");
    SetError(kErrorFormat);
  }
  return ok;
}

bool MidiStreamEvents(uint32_t stream, const TMidiEvent* events, size_t count) {
  auto* s = FindStream(stream);
  if (!s) return false;
  // Long lists go out in several batches. Pending events come before new ones of the same tick, so
  // the given order survives the split. If memory runs out midway, the batches already sent stay
  // in effect.
  for (size_t from = 0; from < count; from += kMidiBatchMax) {
    const size_t n = std::min(kMidiBatchMax, count - from);
    auto* batch = new (std::nothrow) TMidiBatch;
    if (!batch) {
      SetError(kErrorMemory);
      return false;
    }
    try {
      batch->Events.assign(events + from, events + from + n);
    } catch (const std::bad_alloc&) {
      delete batch;
      SetError(kErrorMemory);
      return false;
    }
    std::stable_sort(batch->Events.begin(), batch->Events.end(), ByTick);
    TCommand c;
    c.Type = TCommand::Own;
    c.Channel = s;
    c.Payload = batch;
    c.OwnKind = kCmdEvents;
    SendCommand(c);
  }
  SetError(kErrorOk);
  return true;
}

bool MidiStreamSetSpeed(uint32_t stream, uint32_t speed) {
  auto* s = FindStream(stream);
  if (!s) return false;
  TCommand c;
  c.Type = TCommand::Own;
  c.Channel = s;
  c.OwnKind = kCmdSpeed;
  // 10000 is normal speed. At 0 the ticks stand still: voices sound on, but later events do not
  // fall due.
  c.Value = speed;
  SendCommand(c);
  SetError(kErrorOk);
  return true;
}

uint32_t MidiStreamGetTick(uint32_t stream) {
  auto* s = FindStream(stream);
  if (!s) return kMidiTickError;
  // The mix publishes the tick once per read or skip, so the answer advances in steps of a block.
  return s->TickNow.load(std::memory_order_acquire);
}

std::vector<std::string> MidiInputNames() { return MidiInPortNames(); }

}  // namespace platform::sound
