// MIDI event streams over FluidSynth: one synthesiser per stream (44,100 Hz,
// 48 channels, reverb and chorus on), made from initial events, fed batches
// of events at absolute ticks, and played as an engine channel (ChannelPlay,
// ChannelStop, ChannelFree and the volume of sound.h apply to it).
//
// Ticks map to frames by the tempo in force (initially 120 beats per
// minute) and the stream's speed; the ticks go on by the frames the device
// took, also where it dropped out. Rendering cuts each block at the frame of
// every due event; an event whose tick has already passed plays at the
// start of the next frames mixed. FluidSynth calls run in the mix (the
// device's callback), except that a font loads on the main thread while its
// stream is off the mixer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sound {

// One event, in the structured layout the program queues: type, parameter,
// channel, tick, position (unused, 0).
struct TMidiEvent {
  uint32_t Type = 0;
  uint32_t Param = 0;
  uint32_t Channel = 0;
  uint32_t Tick = 0;
  uint32_t Pos = 0;
};

// Event types and their parameters.
enum TMidiEventType : uint32_t {
  kMidiEventEnd = 0,         // the stream ends at this tick
  kMidiEventNote = 1,        // velocity * 256 + note; velocity 0 releases
  kMidiEventProgram = 2,     // program 0..127 (drum channels: bank 128)
  kMidiEventPitch = 4,       // bend 0..16383, 8192 centre
  kMidiEventDrums = 6,       // 1: the channel plays drums (bank 128)
  kMidiEventFineTune = 7,    // 0..16383, 8192 centre, ±100 cents
  kMidiEventCoarseTune = 8,  // 0..127, 64 centre, semitones
  kMidiEventVolume = 12,     // 0..127
  kMidiEventPan = 13,        // 0..127, 64 centre
  kMidiEventNotesOff = 18,   // releases the channel's notes
  kMidiEventTempo = 62,      // microseconds per beat
};

constexpr int32_t kMidiChannels = 48;
// The synthesiser's output gain: a mezzo-forte note (velocity 80, channel
// volume 90) of the General MIDI piano peaks near the check tone (a 440 Hz
// sine at half scale) at the same volume, and a chord of four with the
// metronome's click stays under full scale at the master volume 70.
constexpr float kMidiSynthGain = 3.0f;
constexpr uint32_t kMidiTickError = 0xFFFFFFFFu;
constexpr size_t kMidiBatchMax = 1024;

// ------------------------------------------------------------ fonts
// A SoundFont from a file, or from memory that stays valid while the font
// is loaded anywhere. 0 on failure (logged with the font's name).
uint32_t MidiFontLoad(const std::string& path);
uint32_t MidiFontLoadMemory(const void* data, size_t size, const std::string& name);
bool MidiFontFree(uint32_t font);
// The font new streams get (0: none).
bool MidiSetDefaultFont(uint32_t font);

struct TMidiFontInfo {
  std::string Name, Comment, Copyright;  // from the INFO chunk; empty when absent
  uint32_t Presets = 0;
  uint32_t SampleLoaded = 0;  // bytes of sample data held
  uint32_t SampleSize = 0;    // bytes of sample data in the font
  uint32_t SampleType = 0;    // 0: 16-bit PCM
};
bool MidiFontGetInfo(uint32_t font, TMidiFontInfo& info);

struct TMidiPreset {
  int32_t Bank = 0;
  int32_t Program = 0;
  std::string Name;
};
// The font's presets by bank and program.
bool MidiFontGetPresets(uint32_t font, std::vector<TMidiPreset>& presets);

// ------------------------------------------------------------ streams
// A stream played from the initial events (absolute ticks, any order),
// ticksPerBeat ticks a beat, with the default font.
uint32_t MidiStreamCreate(const TMidiEvent* events, size_t count, int32_t ticksPerBeat);
// Loads font into the stream (the stream is off the mixer meanwhile).
bool MidiStreamSetFont(uint32_t stream, uint32_t font);
// Queues events at absolute ticks; they merge, stable, into the stream's
// pending events at the next block start.
bool MidiStreamEvents(uint32_t stream, const TMidiEvent* events, size_t count);
// Playback speed in hundredths of a percent (10000 normal), from the next
// block on.
bool MidiStreamSetSpeed(uint32_t stream, uint32_t speed);
// The tick the stream has reached; kMidiTickError when there is no such
// stream. Never waits.
uint32_t MidiStreamGetTick(uint32_t stream);

// ------------------------------------------------------------ MIDI input
// The names of the MIDI input ports in port order (MidiInPortNames of
// sound_midiin.h).
std::vector<std::string> MidiInputNames();

}  // namespace platform::sound
