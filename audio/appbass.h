// AppBass: the sound output, opened once per run, and the one master volume
// of the program with the register of the channels that follow it.
//
// A registered channel plays at the curve entry of its own volume times the
// master volume (both 0..100, the product divided by 100 and clamped). All
// routines run on the main thread; the register has no lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One channel whose volume follows the master volume; handle 0 marks a free
// record.
struct TRegChannel {
  uint32_t handle = 0;
  int32_t ownVolume = 0;
  int32_t appliedMaster = 0;
};

// Opens the output device once (-1 the default, 0 no sound, n the n-th
// device); a failed attempt may be repeated, a second one after success
// changes nothing.
void BASSOPEN(int32_t device);
// Whether the output was opened and sound reaches its device now: false
// with "no sound" (device 0) and while the device is stalled or lost (the
// sound layer then opens it again). The offline mixer counts as running.
bool BASSRUNNING();
// Whether sound reaches an output device now: a device other than "no
// sound" is open and takes what the mixer sends.
bool BASSOUTPUTDEVICEOPEN();
// The n-th output device of the sound layer, from 1: its name and whether it
// is enabled. False for n below 1, past the last device and above 1000.
bool BASSGETDEVICEINFO(int32_t n, std::string& name, bool& enabled);
// Moves the open output to device (-1 the default, n the n-th) while the
// mixer keeps running. When the device cannot be opened the old one stays
// (one log line) and the answer is false; false too before BASSOPEN.
bool BASSSETDEVICE(int32_t device);
int32_t BASSGETMASTERVOL100();
// Stores the master volume and re-applies it to the registered channels
// that it moved by 2 or more from their applied master. Always 0.
int32_t BASSSETMASTERVOL100(int32_t volume);
// Sets a channel's own volume; with registerIt (or a negative volume) also
// enters, updates or removes its record. Always true.
bool BASSSETCHANNELVOL100(uint32_t handle, int32_t volume, bool registerIt);

namespace appbass {

// The 101 factors: 0, (i / 100)^2.7 for 1..99, and 1.
const std::array<float, 101>& VOLUMECURVE();
// The channel register in array order.
const std::vector<TRegChannel>& REGISTER();
// How BASSOPEN opens the engine; answers whether sound output works. The
// default opens the device through the sound layer at 44,100 Hz; tests
// install the offline engine.
void SETENGINEOPENER(std::function<bool(int32_t device)> opener);
// At shutdown: empties the register and closes the engine; the output is
// no longer running.
void SHUTDOWN();

}  // namespace appbass
