// MIDI input: RtMidi's ALSA ports, the fake of the tests, and the port
// table with its stable numbering.
#include "platform/sound/sound_midiin.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>

#include "platform/sound/sound_internal.h"

namespace platform::sound {

namespace {

using detail::Log;

// Both RtMidi clients made here, the short-lived one that lists ports and the one kept by each
// open port, carry this name.
constexpr const char* kClientName = "Corvalen 3";

// Collects what RtMidi reports instead of letting it print or throw.
struct TRtErrors {
  // Guards Text, since RtMidi may report from its input thread while the main thread takes the
  // text.
  std::mutex Lock;
  std::string Text;
  static void Callback(RtMidiError::Type type, const std::string& text, void* self) {
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
    auto* e = static_cast<TRtErrors*>(self);
    std::lock_guard<std::mutex> g(e->Lock);
    // The first error wins: later reports are often consequences of it, and Take empties Text so
    // that the next one counts as first again.
    if (e->Text.empty()) e->Text = text;
  }
  std::string Take() {
    std::lock_guard<std::mutex> g(Lock);
    std::string t;
    t.swap(Text);
    return t;
  }
};

// RtMidi gets the address of this object and of Errors as callback context, so the port lives
// behind a pointer and is not moved once opened.
class TRtMidiPort : public IMidiInPort {
public:
  ~TRtMidiPort() override {
    try {
      if (In) {
        In->closePort();  // ends the input thread, waiting for its delivery
        In->cancelCallback();
      }
    } catch (const RtMidiError&) {
    }
    // Members are destroyed in reverse order, which would take Errors and Deliver before In.
    // Dropping In here ends the library object while what its callbacks use still exists.
    In.reset();
  }
  static void Callback(double, std::vector<unsigned char>* message, void* self) {
    auto* p = static_cast<TRtMidiPort*>(self);
    if (message && !message->empty()) p->Deliver(message->data(), message->size());
  }

  std::unique_ptr<RtMidiIn> In;
  TMidiInDeliver Deliver;
  TRtErrors Errors;
};

class TRtMidiInSide : public IMidiInSide {
public:
  bool Ports(std::vector<std::string>& names, std::string& error) override {
    names.clear();
    detail::SilenceAlsa();
    try {
      // The constructor runs before the error callback is set, so its failure arrives as an
      // exception; later errors land in errors instead. Both ways have to be handled.
      RtMidiIn in(RtMidi::LINUX_ALSA, kClientName);
      TRtErrors errors;
      in.setErrorCallback(&TRtErrors::Callback, &errors);
      const unsigned n = in.getPortCount();
      for (unsigned i = 0; i < n; ++i) names.push_back(in.getPortName(i));
      // An error noted at any point while counting or naming discards the whole list, so callers
      // see either a complete list or none.
      error = errors.Take();
      if (!error.empty()) {
        names.clear();
        return false;
      }
      return true;
    } catch (const RtMidiError& e) {
      error = e.getMessage();
    } catch (...) {
      error = "unknown failure";
    }
    names.clear();
    return false;
  }

  std::unique_ptr<IMidiInPort> Open(size_t index, const std::string& name,
                                    TMidiInDeliver deliver, std::string& error) override {
    auto port = std::make_unique<TRtMidiPort>();
    port->Deliver = std::move(deliver);
    try {
      port->In = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
      port->In->setErrorCallback(&TRtErrors::Callback, &port->Errors);
      // The list may have changed since it was read: the name decides.
      unsigned at = unsigned(index);
      const unsigned n = port->In->getPortCount();
      // Index and name must both agree. If index 2 was asked for but only two ports remain, at
      // becomes n (2), the search may set it to 0 by name, and a value still equal to n means the
      // port is gone. Among equal names the last match is taken.
      if (at >= n || port->In->getPortName(at) != name) {
        at = n;
        for (unsigned i = 0; i < n; ++i)
          if (port->In->getPortName(i) == name) at = i;
      }
      if (at >= n) {
        error = "the port is gone";
        return nullptr;
      }
      port->In->ignoreTypes(true, true, true);
      // Set before the port opens, so that the first message already goes to the callback and not
      // to RtMidi's own queue. The address stays valid when the unique_ptr is returned.
      port->In->setCallback(&TRtMidiPort::Callback, port.get());
      port->In->openPort(at, "input");
      error = port->Errors.Take();
      // With an error callback set, a failed opening does not throw, so both the collected text
      // and the port's state are checked. Returning nullptr destroys port and closes what was
      // opened.
      if (!error.empty() || !port->In->isPortOpen()) {
        if (error.empty()) error = "the port did not open";
        return nullptr;
      }
      return port;
    } catch (const RtMidiError& e) {
      error = e.getMessage();
    } catch (...) {
      error = "unknown failure";
    }
    return nullptr;
  }
};

// Lib is the last member and so is destroyed first: the library's delivery ends before the lock
// and the callback it uses go away.
struct TOpenPort {
  int32_t Port = 0;
  TMidiInProc Proc;
  std::mutex CallLock;  // held while the callback runs
  bool Started = false;
  std::chrono::steady_clock::time_point StartTime;
  std::unique_ptr<IMidiInPort> Lib;
};

struct TMidiInState {
  std::unique_ptr<IMidiInSide> Side;
  std::map<int32_t, std::unique_ptr<TOpenPort>> Open;
  bool NoSequencerLogged = false;
  // Ports are closed here, before the members go. Side is declared ahead of Open and so outlives
  // the ports, which the fake's ports need because they unregister with their side.
  ~TMidiInState() {
    for (auto& [port, p] : Open) {
      {
        // The lock is released before Lib is reset: closing waits for a delivery under way, and
        // that delivery may itself be waiting for CallLock.
        std::lock_guard<std::mutex> g(p->CallLock);
        p->Started = false;
      }
      p->Lib.reset();
    }
  }
};

TMidiInState& State() {
  static TMidiInState s;
  return s;
}

IMidiInSide& Side() {
  TMidiInState& s = State();
  // Made at first use, and again after MidiInSetSide stored nullptr.
  if (!s.Side) s.Side = MakeRtMidiInSide();
  return *s.Side;
}

// The library's names and, in port order, their library indexes.
bool ListPorts(std::vector<std::string>& raw, std::vector<size_t>& order) {
  std::string error;
  if (!Side().Ports(raw, error)) {
    TMidiInState& s = State();
    // Stays set even when a later listing succeeds; MidiInSetSide clears it.
    if (!s.NoSequencerLogged) {
      s.NoSequencerLogged = true;
      Log(TLogLevel::Error, "MIDI input: no sequencer (" + error + ")");
    }
    raw.clear();
  }
  order.resize(raw.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::vector<std::string> clean(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) clean[i] = MidiInCleanName(raw[i]);
  // Sorts indexes and leaves raw alone. Library names "Piano 20:0" and "Keys 24:0" give order {1,
  // 0}, so port 0 is "Keys". Stability keeps two keyboards of the same name in the library's
  // order.
  std::stable_sort(order.begin(), order.end(),
                   [&clean](size_t a, size_t b) { return clean[a] < clean[b]; });
  return !raw.empty();
}

// The pointer stays good until MidiInFree erases the entry; other insertions into the map do not
// move it.
TOpenPort* FindOpen(int32_t port) {
  auto& open = State().Open;
  auto it = open.find(port);
  return it == open.end() ? nullptr : it->second.get();
}

// Taking CallLock waits for a callback that is running, so on return none is under way and later
// messages are dropped. Calling this from the callback of the same port would block on its own
// lock.
void StopPort(TOpenPort& p) {
  std::lock_guard<std::mutex> g(p.CallLock);
  p.Started = false;
}

}  // namespace

std::unique_ptr<IMidiInSide> MakeRtMidiInSide() { return std::make_unique<TRtMidiInSide>(); }

class TFakeMidiInPort : public IMidiInPort {
public:
  TFakeMidiInPort(TFakeMidiInSide* side, std::string name, TMidiInDeliver deliver)
      : side_(side), deliver_(std::move(deliver)) {
    std::lock_guard<std::mutex> g(side_->lock_);
    // The address of deliver_ is registered, not a copy, so this object has to stay where it was
    // made. It also identifies the entry on removal, where names may be equal.
    side_->open_.emplace_back(std::move(name), &deliver_);
  }
  ~TFakeMidiInPort() override {
    // Waits for a Send in progress, which gives the fake the closing behaviour of the library.
    std::lock_guard<std::mutex> g(side_->lock_);
    auto& open = side_->open_;
    open.erase(std::remove_if(open.begin(), open.end(),
                              [this](const auto& e) { return e.second == &deliver_; }),
               open.end());
  }

private:
  TFakeMidiInSide* side_;
  TMidiInDeliver deliver_;
};

bool TFakeMidiInSide::Ports(std::vector<std::string>& names, std::string& error) {
  if (NoSequencer) {
    error = "cannot open the sequencer";
    names.clear();
    return false;
  }
  names = Names;
  return true;
}

std::unique_ptr<IMidiInPort> TFakeMidiInSide::Open(size_t, const std::string& name,
                                                   TMidiInDeliver deliver, std::string& error) {
  if (RefuseOpen) {
    error = "the port is busy";
    return nullptr;
  }
  // Counts successful openings; a refused one returns before this.
  ++OpenCount;
  return std::make_unique<TFakeMidiInPort>(this, name, std::move(deliver));
}

bool TFakeMidiInSide::Send(const std::string& name, const std::vector<uint8_t>& bytes) {
  // Held while delivering, as a library's closing waits for its thread.
  std::lock_guard<std::mutex> g(lock_);
  // Only the first open port with the name gets the bytes. The callback runs with lock_ held, so
  // it must not open or close a port of this side.
  for (auto& [n, deliver] : open_) {
    if (n != name) continue;
    (*deliver)(bytes.data(), bytes.size());
    return true;
  }
  return false;
}

void MidiInSetSide(std::unique_ptr<IMidiInSide> side) {
  TMidiInState& s = State();
  while (!s.Open.empty()) MidiInFree(s.Open.begin()->first);
  // The old side goes only after its ports are freed, since they point back into it.
  s.Side = std::move(side);
  s.NoSequencerLogged = false;
}

std::string MidiInCleanName(const std::string& name) {
  // "Keyboard:Keyboard MIDI 1 24:0" -> "Keyboard:Keyboard MIDI 1"
  size_t end = name.size();
  auto digitsBack = [&name](size_t e) {
    size_t b = e;
    while (b > 0 && name[b - 1] >= '0' && name[b - 1] <= '9') --b;
    return b;
  };
  // In the example of 29 characters, portStart is 28 and the colon sits at 27. The digits before
  // it start at 25 with a space at 24, so the first 24 characters remain.
  const size_t portStart = digitsBack(end);
  // A name such as "Synth 2" ends in digits without a colon before them and comes back whole, as
  // does one without trailing digits.
  if (portStart == end || portStart == 0 || name[portStart - 1] != ':') return name;
  const size_t clientEnd = portStart - 1;
  const size_t clientStart = digitsBack(clientEnd);
  if (clientStart == clientEnd || clientStart == 0 || name[clientStart - 1] != ' ') return name;
  end = clientStart - 1;
  return name.substr(0, end);
}

std::vector<std::string> MidiInPortNames() {
  std::vector<std::string> raw;
  std::vector<size_t> order;
  // The result can be ignored: without ports order is empty, and so are the names.
  ListPorts(raw, order);
  std::vector<std::string> names;
  names.reserve(order.size());
  for (size_t i : order) names.push_back(MidiInCleanName(raw[i]));
  return names;
}

bool MidiInInit(int32_t port, TMidiInProc proc) {
  if (port < 0 || FindOpen(port)) return false;
  std::vector<std::string> raw;
  std::vector<size_t> order;
  // The list is read afresh, so port counts in the order of this moment, which may differ from an
  // earlier MidiInPortNames after a plug.
  if (!ListPorts(raw, order) || size_t(port) >= order.size()) return false;
  const size_t index = order[size_t(port)];
  auto p = std::make_unique<TOpenPort>();
  p->Port = port;
  p->Proc = std::move(proc);
  TOpenPort* self = p.get();
  std::string error;
  // The library's raw name goes along, not the cleaned one, because Open compares it with the
  // library's current names.
  p->Lib = Side().Open(
      index, raw[index],
      [self](const uint8_t* data, size_t size) {
        // Held through the call of Proc, which is what lets MidiInStop promise that no callback is
        // left running.
        std::lock_guard<std::mutex> g(self->CallLock);
        // The library may deliver as soon as the port is open; until MidiInStart such messages are
        // dropped, not kept.
        if (!self->Started || !self->Proc) return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - self->StartTime)
                            .count();
        self->Proc(self->Port, int64_t(ms), data, size);
      },
      error);
  if (!p->Lib) {
    Log(TLogLevel::Error, "MIDI input: the port " + MidiInCleanName(raw[index]) +
                              " cannot be opened (" + error + ")");
    return false;
  }
  State().Open.emplace(port, std::move(p));
  return true;
}

bool MidiInStart(int32_t port) {
  TOpenPort* p = FindOpen(port);
  if (!p) return false;
  std::lock_guard<std::mutex> g(p->CallLock);
  // Starting a started port keeps its clock running; after a stop the milliseconds begin at 0
  // again.
  if (!p->Started) p->StartTime = std::chrono::steady_clock::now();
  p->Started = true;
  return true;
}

bool MidiInStop(int32_t port) {
  TOpenPort* p = FindOpen(port);
  if (!p) return false;
  StopPort(*p);
  return true;
}

bool MidiInFree(int32_t port) {
  TOpenPort* p = FindOpen(port);
  if (!p) return false;
  StopPort(*p);
  // Closed after the stop and without CallLock held, then erased: a last delivery can still take
  // the lock, find Started false and return.
  p->Lib.reset();
  State().Open.erase(port);
  return true;
}

}  // namespace platform::sound
