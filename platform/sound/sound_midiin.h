// MIDI input ports over RtMidi's ALSA sequencer (never JACK).
//
// Ports are numbered from 0 in a stable order, sorted by their names, and
// named without the client:port numbers that change with every plug, so a
// stored name finds its keyboard again. An open port hands every message
// to its callback on RtMidi's thread, with the milliseconds since the port
// was started; system exclusive, clock and active sensing never arrive.
// Library errors are caught: without a sequencer there are no ports, and
// that is logged once. A port is never opened while none is listed.
//
// The calls below are made on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::sound {

// (port, milliseconds since MidiInStart, the message's bytes)
using TMidiInProc =
    std::function<void(int32_t port, int64_t ms, const uint8_t* data, size_t size)>;

// Called by an open port on its own thread with one message.
using TMidiInDeliver = std::function<void(const uint8_t* data, size_t size)>;

// One open port of the library side; closing waits for a delivery under way.
class IMidiInPort {
public:
  virtual ~IMidiInPort() = default;
};

// The library side: RtMidi, or a fake in tests. Names and indexes are the
// library's own.
class IMidiInSide {
public:
  virtual ~IMidiInSide() = default;
  // False with the reason when there is no sequencer.
  virtual bool Ports(std::vector<std::string>& names, std::string& error) = 0;
  // Opens the port with the library's index and name; nullptr on failure.
  virtual std::unique_ptr<IMidiInPort> Open(size_t index, const std::string& name,
                                            TMidiInDeliver deliver, std::string& error) = 0;
};

std::unique_ptr<IMidiInSide> MakeRtMidiInSide();

// A side for tests: Send delivers bytes from the calling thread to the
// open port of that library name, as RtMidi's thread would.
class TFakeMidiInSide : public IMidiInSide {
public:
  bool Ports(std::vector<std::string>& names, std::string& error) override;
  std::unique_ptr<IMidiInPort> Open(size_t index, const std::string& name,
                                    TMidiInDeliver deliver, std::string& error) override;
  // False when the port is not open.
  bool Send(const std::string& name, const std::vector<uint8_t>& bytes);

  std::vector<std::string> Names;
  bool NoSequencer = false;
  bool RefuseOpen = false;
  int32_t OpenCount = 0;

private:
  friend class TFakeMidiInPort;
  std::mutex lock_;
  std::vector<std::pair<std::string, TMidiInDeliver*>> open_;
};

// Replaces the library side (tests; nullptr brings back RtMidi). Open
// ports are freed first.
void MidiInSetSide(std::unique_ptr<IMidiInSide> side);

// A library port name without its trailing client:port numbers.
std::string MidiInCleanName(const std::string& name);

// The ports' names in port order; empty without a sequencer.
std::vector<std::string> MidiInPortNames();
// Opens port with its callback (not yet delivering); false when there is
// no such port, it is open already or the library refused (logged).
bool MidiInInit(int32_t port, TMidiInProc proc);
// Starts delivering; the clock of the callback's milliseconds starts here.
bool MidiInStart(int32_t port);
// Stops delivering; once it answers, the callback does not run again.
bool MidiInStop(int32_t port);
// Stops and closes the port.
bool MidiInFree(int32_t port);

}  // namespace platform::sound
