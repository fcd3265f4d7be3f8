/*
 * Two offline runs that share no state: each call builds its own synthesiser or stretcher and
 * finishes with it before returning. The MIDI run alternates between applying the events that are
 * due and rendering a block of up to 256 frames. The stretching run alternates between feeding a
 * block and emptying the output, of which it keeps only the frame count.
 */
#include "platform/sound/sound_baseline.h"

#include <fluidsynth.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>

namespace platform::sound {

int64_t RenderMidiDirect(const std::string& fontPath, std::vector<TMidiEvent> events,
                         int32_t ticksPerBeat, int64_t frames, std::vector<float>& out) {
  // The log handlers belong to the whole process, so this silences FluidSynth for every
  // synthesiser in it.
  for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
  fluid_settings_setint(settings, "synth.midi-channels", 48);
  // Only this thread touches the synthesiser, so its API needs no locking.
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (fluid_synth_sfload(synth, fontPath.c_str(), 1) < 0) {
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return 0;
  }
  // Stable, so events on one tick keep the caller's order, such as a program change ahead of its
  // note.
  std::stable_sort(events.begin(), events.end(), [](const TMidiEvent& a, const TMidiEvent& b) { return a.Tick < b.Tick; });
  out.assign(size_t(frames) * 2, 0.0f);
  std::vector<float> l(256), r(256);
  double tick = 0, tempo = 500000;
  size_t next = 0;
  for (int64_t at = 0; at < frames; at += 256) {
    // Events take effect at block starts only: one falling inside a block waits for the next,
    // under 6 ms.
    while (next < events.size() && events[next].Tick <= tick) {
      const TMidiEvent& e = events[next++];
      const int c = int(e.Channel);
      if (e.Type == kMidiEventNote) {
        // Key in the low byte, velocity in the next: 0x643C is key 60 at velocity 100.
        const int vel = int(e.Param >> 8) & 0xff, note = int(e.Param & 0xff);
        if (vel > 0) fluid_synth_noteon(synth, c, note, std::min(vel, 127));
        else fluid_synth_noteoff(synth, c, note);
      } else if (e.Type == kMidiEventProgram) {
        fluid_synth_program_change(synth, c, int(e.Param));
      } else if (e.Type == kMidiEventVolume) {
        fluid_synth_cc(synth, c, 7, int(std::min<uint32_t>(e.Param, 127)));
      } else if (e.Type == kMidiEventTempo && e.Param > 0) {
        tempo = e.Param;
      } else if (e.Type == kMidiEventDrums) {
        fluid_synth_set_channel_type(synth, c, CHANNEL_TYPE_DRUM);
      }
    }
    const int n = int(std::min<int64_t>(256, frames - at));
    fluid_synth_write_float(synth, n, l.data(), 0, 1, r.data(), 0, 1);
    for (int i = 0; i < n; ++i) {
      out[size_t(at + i) * 2] = l[size_t(i)];
      out[size_t(at + i) * 2 + 1] = r[size_t(i)];
    }
    // At 480 ticks a beat and 500000 microseconds a beat, 256 frames advance about 5.57 ticks.
    tick += double(ticksPerBeat) * 1e6 / tempo / 44100.0 * n;
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return frames;
}

int64_t StretchDirect(const std::vector<int16_t>& values, int32_t rate, int32_t channels,
                      float tempoPercent) {
  constexpr int kFeed = 1024;  // frames fed at once, as the tempo stream does
  soundtouch::SoundTouch st;
  st.setSampleRate(uint32_t(rate));
  st.setChannels(uint32_t(channels));
  st.setTempoChange(tempoPercent);
  std::vector<float> feed(size_t(kFeed) * channels), out(size_t(4096) * channels);
  // Division drops an incomplete last frame.
  const int64_t frames = int64_t(values.size()) / channels;
  int64_t made = 0;
  const auto drain = [&] {
    for (uint32_t n; (n = st.receiveSamples(out.data(), 4096)) > 0;) made += n;
  };
  for (int64_t at = 0; at < frames; at += kFeed) {
    const int n = int(std::min<int64_t>(kFeed, frames - at));
    for (int i = 0; i < n * channels; ++i) feed[size_t(i)] = values[size_t(at * channels + i)] / 32768.0f;
    st.putSamples(feed.data(), uint32_t(n));
    drain();
  }
  // Pushes out what the stretcher still holds, which the count would otherwise miss.
  st.flush();
  drain();
  return made;
}

}  // namespace platform::sound
