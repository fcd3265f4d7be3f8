#include "audio/appbasspr.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <map>
#include <thread>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/sound/sound_midiin.h"
#include "platform/sound/sound_record.h"

namespace snd = platform::sound;

namespace appbasspr {

std::recursive_mutex& LOCK() {
  static auto* m = new std::recursive_mutex;  // outlives every thread
  return *m;
}

TPitchRecState& STATE() {
  static auto* s = new TPitchRecState;  // outlives the unit's finalisation
  return *s;
}

namespace {

// Waveform search: at most this many positions back from the start point.
constexpr int32_t kCrossingSearch = 5462;

float RingAt(const TPitchRecState& s, int32_t i) {
  return s.Ring[size_t(((i % PR_RINGSIZE) + PR_RINGSIZE) % PR_RINGSIZE)];
}

}  // namespace

void BUILDWAVEFORM() {
  std::lock_guard<std::recursive_mutex> g(LOCK());
  TPitchRecState& s = STATE();
  const int32_t w = std::max(0, s.WaveWidth);
  s.Waveform.assign(size_t(w), char(100));
  if (s.Ring.empty() || w == 0) return;
  int32_t found = -1;
  int32_t i = s.WritePos - 4 * w - 8;
  for (int32_t step = 0; step < kCrossingSearch; ++step, --i) {
    if (RingAt(s, i) < 0.0f && RingAt(s, i + 1) <= 0.0f && RingAt(s, i + 2) > 0.0f) {
      found = i;
      break;
    }
  }
  if (found < 0) return;
  for (int32_t j = 0; j < w; ++j) {
    const long v = 100 - std::lround(double(s.WaveScale) * double(RingAt(s, found + 1 + 4 * j)));
    s.Waveform[size_t(j)] = char(uint8_t(std::clamp(v, 0L, 255L)));
  }
}

void RECORDPROC(const float* samples, size_t count) {
  std::lock_guard<std::recursive_mutex> g(LOCK());
  TPitchRecState& s = STATE();
  if (s.Ring.empty()) return;
  ++s.DeliveryCount;
  for (size_t k = 0; k < count; ++k) {
    s.Ring[size_t(s.WritePos)] = samples[k];
    s.WritePos = (s.WritePos + 1) % PR_RINGSIZE;
  }
  s.Recorded += int64_t(count);
  BUILDWAVEFORM();
}

// ------------------------------------------------------------ MIDI parser
namespace {

struct TPortParser {
  uint8_t Running = 0;  // the running status (0x80..0xEF), 0 when none
};

std::map<int32_t, TPortParser>& Parsers() {
  static std::map<int32_t, TPortParser> p;
  return p;
}

int32_t DataBytes(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Data bytes that follow a system common status (none for the others).
int32_t CommonDataBytes(uint8_t status) {
  switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
  }
}

std::string Hex2(int32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out += digits[(v >> 4) & 15];
  out += digits[v & 15];
  return out;
}

}  // namespace

void RESETMIDIPARSER() {
  std::lock_guard<std::recursive_mutex> g(LOCK());
  Parsers().clear();
}

// ------------------------------------------------------------ period
namespace {

// In-place radix-2 transform of a power-of-two length (inverse: conjugated
// twiddles, unscaled), the twiddles from a table made once per length.
void Transform(std::vector<std::complex<double>>& a, bool inverse) {
  const size_t n = a.size();
  thread_local std::vector<double> cosines, sines;
  if (cosines.size() != n / 2) {
    cosines.resize(n / 2);
    sines.resize(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
      cosines[k] = std::cos(2.0 * M_PI * double(k) / double(n));
      sines[k] = std::sin(2.0 * M_PI * double(k) / double(n));
    }
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  auto* v = reinterpret_cast<double*>(a.data());  // re, im pairs
  const double sign = inverse ? 1.0 : -1.0;
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t half = len / 2;
    const size_t stride = n / len;
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < half; ++k) {
        const double wr = cosines[k * stride];
        const double wi = sign * sines[k * stride];
        double* u = v + 2 * (i + k);
        double* t = v + 2 * (i + k + half);
        const double tr = t[0] * wr - t[1] * wi;
        const double ti = t[0] * wi + t[1] * wr;
        t[0] = u[0] - tr;
        t[1] = u[1] - ti;
        u[0] += tr;
        u[1] += ti;
      }
    }
  }
}

}  // namespace

bool DIFFERENCE(const float* x, int32_t count, int32_t maxLag, std::vector<double>& diff) {
  diff.assign(size_t(std::max(maxLag, 0)) + 2, 1.0);
  if (!x || count < 16 || count > 4096 || maxLag < 1 || maxLag + 1 >= count) return false;
  size_t n = 1;
  while (n < size_t(2 * count)) n <<= 1;
  thread_local std::vector<std::complex<double>> spectrum;
  thread_local std::vector<double> energy;
  spectrum.assign(n, {0.0, 0.0});
  energy.assign(size_t(count) + 1, 0.0);
  for (int32_t j = 0; j < count; ++j) {
    spectrum[size_t(j)] = double(x[j]);
    energy[size_t(j) + 1] = energy[size_t(j)] + double(x[j]) * double(x[j]);
  }
  if (energy[size_t(count)] <= 0.0) return false;
  Transform(spectrum, false);
  for (auto& c : spectrum) c = c.real() * c.real() + c.imag() * c.imag();
  Transform(spectrum, true);
  // The mean squared difference of the block and itself shifted by the lag,
  // over the samples that overlap, then normalised by its running mean.
  double running = 0.0;
  for (int32_t lag = 1; lag <= maxLag + 1; ++lag) {
    const double r = spectrum[size_t(lag)].real() / double(n);
    const double head = energy[size_t(count - lag)];
    const double tail = energy[size_t(count)] - energy[size_t(lag)];
    const double d = std::max(0.0, head + tail - 2.0 * r) / double(count - lag);
    running += d;
    diff[size_t(lag)] = running > 0.0 ? d * double(lag) / running : 1.0;
  }
  return true;
}

namespace {

// The lag range searched in a block of count samples: at least a quarter
// of the block overlaps at every lag.
bool LagRange(int32_t count, int32_t& minLag, int32_t& maxLag) {
  maxLag = std::min(maxLag, count - count / 4);
  minLag = std::max(minLag, 2);
  return maxLag > minLag + 1;
}

// The deepest local minimum of diff from minLag to maxLag, 0 when none.
int32_t DeepestDip(const std::vector<double>& diff, int32_t minLag, int32_t maxLag) {
  int32_t chosen = 0;
  double best = 2.0;
  for (int32_t lag = minLag; lag <= maxLag; ++lag)
    if (diff[size_t(lag)] < best && diff[size_t(lag)] <= diff[size_t(lag - 1)] &&
        diff[size_t(lag)] <= diff[size_t(lag + 1)]) {
      best = diff[size_t(lag)];
      chosen = lag;
    }
  return chosen;
}

// The chosen lag refined between its neighbours (a parabola through three
// points), and its clarity.
double Refine(const std::vector<double>& diff, int32_t chosen, double& clarity) {
  clarity = diff[size_t(chosen)];
  const double a = diff[size_t(chosen - 1)], b = diff[size_t(chosen)], c = diff[size_t(chosen + 1)];
  const double curve = a - 2.0 * b + c;
  double shift = curve > 0.0 ? 0.5 * (a - c) / curve : 0.0;
  shift = std::clamp(shift, -0.5, 0.5);
  return double(chosen) + shift;
}

}  // namespace

double YINPERIOD(const float* x, int32_t count, int32_t minLag, int32_t maxLag, double threshold,
                 double& clarity) {
  clarity = 1.0;
  if (!x || count < 16 || count > 4096 || !LagRange(count, minLag, maxLag)) return 0.0;
  thread_local std::vector<double> diff;
  if (!DIFFERENCE(x, count, maxLag, diff)) return 0.0;
  int32_t chosen = 0;
  for (int32_t lag = minLag; lag <= maxLag; ++lag) {
    if (diff[size_t(lag)] < threshold) {
      while (lag + 1 <= maxLag && diff[size_t(lag + 1)] < diff[size_t(lag)]) ++lag;
      chosen = lag;
      break;
    }
  }
  // No lag under the threshold: the deepest dip, when it is one.
  if (chosen == 0) chosen = DeepestDip(diff, minLag, maxLag);
  if (chosen == 0) return 0.0;
  return Refine(diff, chosen, clarity);
}

double PERIODDIP(const std::vector<double>& diff, int32_t minLag, int32_t maxLag, double threshold,
                 double& clarity) {
  clarity = 1.0;
  maxLag = std::min(maxLag, int32_t(diff.size()) - 2);
  minLag = std::max(minLag, 2);
  if (maxLag <= minLag + 1) return 0.0;
  int32_t chosen = 0;
  for (int32_t lag = minLag; lag <= maxLag; ++lag) {
    if (diff[size_t(lag)] >= threshold) continue;
    // The dip under the threshold may be ragged (noise): its deepest point
    // within a quarter of the lag, then on down while it still falls.
    chosen = lag;
    const int32_t end = std::min(maxLag, lag + lag / 4 + 2);
    for (int32_t l = lag + 1; l <= end; ++l)
      if (diff[size_t(l)] < diff[size_t(chosen)]) chosen = l;
    while (chosen + 1 <= maxLag && diff[size_t(chosen + 1)] < diff[size_t(chosen)]) ++chosen;
    break;
  }
  if (chosen == 0) chosen = DeepestDip(diff, minLag, maxLag);
  if (chosen == 0) return 0.0;
  return Refine(diff, chosen, clarity);
}

std::vector<TMidiNote> PARSEMIDI(int32_t port, const uint8_t* data, size_t size) {
  std::vector<TMidiNote> notes;
  std::lock_guard<std::recursive_mutex> g(LOCK());
  TPortParser& p = Parsers()[port];
  uint8_t message[2] = {0, 0};
  int32_t have = 0;
  int32_t skip = 0;       // data bytes of a system common message to pass over
  bool inSysex = false;   // inside system exclusive
  for (size_t k = 0; k < size; ++k) {
    const uint8_t byte = data[k];
    if (byte >= 0xF8) continue;  // real time, anywhere
    if (byte >= 0x80) {
      have = 0;
      skip = 0;
      inSysex = false;
      if (byte < 0xF0) {
        p.Running = byte;
      } else {
        p.Running = 0;  // system messages cancel the running status
        if (byte == 0xF0) inSysex = true;
        skip = CommonDataBytes(byte);
      }
      continue;
    }
    if (inSysex) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    if (p.Running == 0) continue;  // data without a status
    message[have++] = byte;
    if (have < DataBytes(p.Running)) continue;
    have = 0;
    const uint8_t kind = p.Running & 0xF0;
    if (kind == 0x80 || kind == 0x90) {
      TMidiNote n;
      n.Note = message[0];
      n.Channel = p.Running & 0x0F;
      n.Velocity = kind == 0x80 ? 0 : message[1];
      notes.push_back(n);
    }
  }
  // An incomplete tail is dropped; the running status stays for the next
  // delivery.
  return notes;
}

void MIDIPROC(int32_t port, int64_t ms, const uint8_t* data, size_t size) {
  const std::vector<TMidiNote> notes = PARSEMIDI(port, data, size);
  if (notes.empty()) return;
  std::string text = "<midi_in><events>";
  TOnPitchRecognition client;
  std::string active;
  {
    std::lock_guard<std::recursive_mutex> g(LOCK());
    TPitchRecState& s = STATE();
    for (const TMidiNote& n : notes) {
      text += "<event><note>" + std::to_string(n.Note) + "</note><channel>" +
              std::to_string(n.Channel) + "</channel><volume>" + std::to_string(n.Velocity) +
              "</volume></event>\r\n";
      const char c = char(n.Note);
      const size_t at = s.ActiveNotes.find(c);
      if (n.Velocity > 0) {
        if (at == std::string::npos) s.ActiveNotes += c;
      } else if (at != std::string::npos) {
        s.ActiveNotes.erase(at, 1);
      }
    }
    active = s.ActiveNotes;
    client = s.MidiClient;
  }
  std::string hex;
  for (char c : active) hex += Hex2(uint8_t(c));
  const TMidiNote& last = notes.back();
  text += "</events><time>" + std::to_string(ms) + "</time><active>" + hex + "</active><midi>" +
          std::to_string(last.Note) + "</midi><vol>" + std::to_string(last.Velocity) +
          "</vol></midi_in>";
  if (client) client(PR_EVENT_XML, 0, text);
}

}  // namespace appbasspr

using appbasspr::LOCK;
using appbasspr::STATE;
using appbasspr::TPitchRecState;

// ------------------------------------------------------------ the thread
TPitchRecThread::TPitchRecThread(int32_t run, TOnPitchRecognition client)
    : Run(run), Client(std::move(client)) {
  PR_RESET(5, 5, 0.3, 440);
}

TPitchRecThread::~TPitchRecThread() {
  Terminate();
  WaitFor();
}

bool TPitchRecThread::PR_RESET(double n, double b, double c, double concertPitch) {
  if (!(n >= 3 && n <= 6 && b >= 3 && b <= 10 && c >= 0 && c <= 1 && concertPitch >= 435 &&
        concertPitch <= 445))
    return false;
  ConcertPitch = concertPitch;
  HistoryLength = int32_t(n);
  AgreementCount = int32_t(b);
  TPitchRecState& s = STATE();
  s.LowestOctave = HistoryLength < 5 ? 5 - HistoryLength : 0;
  s.LowestNote = 12 * s.LowestOctave + 12;
  TablesDirty = true;
  PR_FASTRESET();
  return true;
}

void TPitchRecThread::PR_FASTRESET() {
  TPitchRecState& s = STATE();
  s.ReportedNote = 0;
  s.LastSeenNote = 0;
  s.LastChangeTime = 0;
  H.fill(0);
  for (int32_t k = s.LowestNote; k < 120; ++k) {
    HistX[size_t(k)].fill(0.0);
    HistY[size_t(k)].fill(0.0);
  }
  FrameCounter = 0;
  Peak = 0.0;
  RecentPitch.fill(0.0);
  for (auto& z : LowPassState) z.fill(0.0);
}

void TPitchRecThread::LOADSIGNAL() {
  const TPitchRecState& s = STATE();
  const int32_t lowest = s.LowestNote;
  ++FrameCounter;
  if (TablesDirty) {
    CosTable.assign(size_t(120) * PR_WINDOW, 0.0);
    SinTable.assign(size_t(120) * PR_WINDOW, 0.0);
    for (int32_t k = lowest; k < 120; ++k) {
      const double f = ConcertPitch * std::pow(2.0, double(k - 69) / 12.0);
      const double w = -2.0 * M_PI * f / 44100.0;
      for (int32_t j = 0; j < PR_WINDOW; ++j) {
        CosTable[size_t(k) * PR_WINDOW + size_t(j)] = std::cos(double(j) * w);
        SinTable[size_t(k) * PR_WINDOW + size_t(j)] = std::sin(double(j) * w);
      }
      PhaseStep[size_t(k)] = double(PR_WINDOW) * w;
    }
    TablesDirty = false;
  }
  const size_t n = size_t(HistoryLength);
  BestNote = lowest;
  for (int32_t k = lowest; k < 120; ++k) {
    const double* c = &CosTable[size_t(k) * PR_WINDOW];
    const double* sn = &SinTable[size_t(k) * PR_WINDOW];
    double re = 0.0, im = 0.0;
    for (int32_t j = 0; j < PR_WINDOW; ++j) {
      re += c[j] * double(Window[size_t(j)]);
      im += sn[j] * double(Window[size_t(j)]);
    }
    im = -im;
    const double magnitude = 2.0 * std::sqrt(re * re + im * im);
    const double phase = (re == 0.0 || im == 0.0)
                             ? 0.0
                             : std::atan2(re, im) + double(FrameCounter) * PhaseStep[size_t(k)];
    auto& hx = HistX[size_t(k)];
    auto& hy = HistY[size_t(k)];
    for (size_t i = 0; i + 1 < n; ++i) {
      hx[i] = hx[i + 1];
      hy[i] = hy[i + 1];
    }
    hx[n - 1] = magnitude * std::cos(phase);
    hy[n - 1] = magnitude * std::sin(phase);
    double sx = 0.0, sy = 0.0;
    for (size_t i = 0; i < n; ++i) {
      sx += hx[i];
      sy += hy[i];
    }
    M[size_t(k)] = 2.0 * std::sqrt(sx * sx + sy * sy) / (double(n) * PR_WINDOW);
    if (M[size_t(k)] > M[size_t(BestNote)]) BestNote = k;
  }
  BestPitchClass = 0;
  Peak = 0.0;
  for (int32_t p = 0; p < 12; ++p) {
    double sum = 0.0;
    for (int32_t o = 0; o <= 6; ++o) {
      const double m = M[size_t(12 * o + p + 12)];
      sum += m;
      const double w = o == 0 ? 1.0 : 2.0 * o - 1.0 + double(p) / 6.0;
      if (m * w > Peak) Peak = m * w;
    }
    PitchClassSums[size_t(p)] = sum;
    if (sum > PitchClassSums[size_t(BestPitchClass)]) BestPitchClass = p;
  }
}

namespace {

// The period search: the first normalised dip under this value is the
// period; a deeper dip elsewhere is taken only when none is under it.
constexpr double kPeriodThreshold = 0.15;
// A period whose normalised difference is above this is no period at all;
// one at or under it (as played and sung tones reach) places the
// spectrum's choice in its octave where that choice is a harmonic of it.
constexpr double kPeriodClear = 0.25;
// Any other disagreement the period overrules only when the block repeats
// at it this cleanly.
constexpr double kPeriodOverrule = 0.1;
// The period and the spectrum's choice agree within this many semitones.
constexpr double kTolerance = 0.7;
// The longest period searched (31.5 Hz), the shortest that of note 119.
constexpr int32_t kMaxLag = 1400;
// The period search runs on the block low-passed here (two Butterworth
// sections), above the fundamentals of the notes played and sung, below
// most of the noise.
constexpr double kLowPassHz = 4000.0;
// The fundamental counts as present at this share of the strongest of the
// first four harmonics (a low guitar string's can be a twelfth of its
// octave's).
constexpr double kFundamentalShare = 0.03;
// A fundamental below the period's note counts at this share (the window's
// leakage from a partial stays under it).
constexpr double kSubShare = 0.05;
// Without a clear period the spectrum's choice stands where its
// fundamental is the strongest of its first four harmonics by this share,
// and the block still repeats, loosely, at its period.
constexpr double kStrongShare = 0.5;
constexpr double kLooseRepeat = 0.5;

double NoteHz(double concert, int32_t note) { return concert * std::pow(2.0, (note - 69) / 12.0); }

// The strength of the window at hz, Hann-weighted against leakage from the
// neighbouring partials.
double Strength(const std::array<float, PR_WINDOW>& x, double hz) {
  const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * hz / 44100.0);
  const std::complex<double> hannStep = std::polar(1.0, 2.0 * M_PI / double(PR_WINDOW));
  std::complex<double> w(1.0, 0.0), h(1.0, 0.0), sum(0.0, 0.0);
  for (int32_t j = 0; j < PR_WINDOW; ++j) {
    sum += (0.5 - 0.5 * h.real()) * double(x[size_t(j)]) * w;
    w *= step;
    h *= hannStep;
  }
  return std::abs(sum);
}

// The interval in semitones of the m-th harmonic over the fundamental.
double HarmonicInterval(int32_t m) { return 12.0 * std::log2(double(m)); }

}  // namespace

void TPitchRecThread::LOWPASS() {
  // Two second-order sections (Q of a fourth-order Butterworth), transposed
  // direct form; the state runs on from block to block, as the blocks do.
  static const std::array<std::array<double, 5>, 2> sections = [] {
    std::array<std::array<double, 5>, 2> out{};
    const double w0 = 2.0 * M_PI * kLowPassHz / 44100.0;
    const double q[2] = {0.5411961, 1.3065630};
    for (int i = 0; i < 2; ++i) {
      const double alpha = std::sin(w0) / (2.0 * q[i]);
      const double a0 = 1.0 + alpha;
      const double c = std::cos(w0);
      out[size_t(i)] = {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0,
                        -2.0 * c / a0, (1.0 - alpha) / a0};
    }
    return out;
  }();
  for (int32_t j = 0; j < PR_WINDOW; ++j) {
    double x = double(Window[size_t(j)]);
    for (size_t i = 0; i < 2; ++i) {
      const auto& c = sections[i];
      auto& z = LowPassState[i];
      const double y = c[0] * x + z[0];
      z[0] = c[1] * x - c[3] * y + z[1];
      z[1] = c[2] * x - c[4] * y;
      x = y;
    }
    Filtered[size_t(j)] = float(x);
  }
}

void TPitchRecThread::LOADPERIOD() {
  PeriodNote = 0;
  PeriodLag = 0.0;
  PeriodPitch = 0.0;
  PeriodStrongest = 0.0;
  PeriodClarity = 1.0;
  for (size_t i = 0; i + 1 < RecentPitch.size(); ++i) RecentPitch[i] = RecentPitch[i + 1];
  RecentPitch.back() = 0.0;
  LOWPASS();
  const int32_t minLag = std::max(2, int32_t(44100.0 / NoteHz(ConcertPitch, 119)));
  const int32_t lo = minLag, hi = std::min(kMaxLag, PR_WINDOW - PR_WINDOW / 4);
  if (lo + 1 >= hi ||
      !appbasspr::DIFFERENCE(Filtered.data(), PR_WINDOW, hi, Difference)) {
    Difference.assign(size_t(kMaxLag) + 2, 1.0);
    return;
  }
  double clarity = 1.0;
  const double lag = appbasspr::PERIODDIP(Difference, lo, hi, kPeriodThreshold, clarity);
  PeriodClarity = clarity;
  if (lag <= 0.0 || clarity > kPeriodClear) return;
  const double hz = 44100.0 / lag;
  const double pitch = 69.0 + 12.0 * std::log2(hz / ConcertPitch);
  const int32_t note = int32_t(std::lround(pitch));
  if (note < STATE().LowestNote || note > 119) return;
  // A period twice the true one repeats too; then the spectrum has no
  // fundamental at it.
  double fundamental = 0.0, strongest = 0.0;
  for (int32_t h = 1; h <= 4 && h * hz < 20000.0; ++h) {
    const double a = Strength(Window, h * hz);
    if (h == 1) fundamental = a;
    strongest = std::max(strongest, a);
  }
  if (strongest <= 0.0 || fundamental < kFundamentalShare * strongest) return;
  PeriodLag = lag;
  PeriodPitch = pitch;
  PeriodNote = note;
  PeriodStrongest = strongest;
  RecentPitch.back() = pitch;
}

double TPitchRecThread::MEANPITCH() const {
  // The periods of the recent blocks near this one's (a new note starts
  // afresh), over the span the note sums average.
  double sum = 0.0;
  int32_t count = 0;
  const size_t n = std::min(RecentPitch.size(), size_t(HistoryLength));
  for (size_t i = RecentPitch.size() - n; i < RecentPitch.size(); ++i)
    if (RecentPitch[i] > 0.0 && std::fabs(RecentPitch[i] - PeriodPitch) <= kTolerance) {
      sum += RecentPitch[i];
      ++count;
    }
  return count > 0 ? sum / count : PeriodPitch;
}

double TPitchRecThread::REPEATAT(double hz) const {
  // The deepest normalised difference within the tolerance of the lag.
  if (hz <= 0.0 || Difference.size() < 3) return 1.0;
  const double spread = std::pow(2.0, kTolerance / 12.0);
  const int32_t lo = std::max(2, int32_t(std::floor(44100.0 / (hz * spread))));
  const int32_t hi = std::min(int32_t(Difference.size()) - 2, int32_t(std::ceil(44100.0 * spread / hz)));
  double best = 1.0;
  for (int32_t lag = lo; lag <= hi; ++lag) best = std::min(best, Difference[size_t(lag)]);
  return best;
}

bool TPitchRecThread::SPECTRUMSTANDS(int32_t k) const {
  if (k <= 0 || k > 119) return false;
  const double hz = NoteHz(ConcertPitch, k);
  if (REPEATAT(hz) > kLooseRepeat) return false;
  const double fundamental = Strength(Window, hz);
  double strongest = fundamental;
  for (int32_t h = 2; h <= 4 && h * hz < 20000.0; ++h)
    strongest = std::max(strongest, Strength(Window, h * hz));
  return strongest > 0.0 && fundamental >= kStrongShare * strongest;
}

int32_t TPitchRecThread::CONFIRM(int32_t k, int32_t k0, bool held) const {
  if (PeriodNote < 0) return k;  // no window measured: the spectrum alone
  if (PeriodNote == 0) {
    // A note too low for the block to show its period stands on the
    // spectrum alone; so does one whose fundamental is strong where noise
    // hides the period.
    if (k > 0 && NoteHz(ConcertPitch, k) * kMaxLag < 44100.0) return k;
    return SPECTRUMSTANDS(k) ? k : 0;
  }
  if (k <= 0) return 0;
  const double apart = PeriodPitch - double(k);  // semitones, the period above
  if (std::fabs(apart) <= kTolerance) {
    // They agree. The note is the spectrum's while the period of the recent
    // blocks stays within half a semitone of it (vibrato, a tone off the
    // tempered pitch, stretched partials), else the period's nearest note.
    const double mean = MEANPITCH();
    return std::fabs(mean - double(k)) <= 0.5 ? k : int32_t(std::lround(mean));
  }
  // The hysteresis keeps the reported note where the period gives the note
  // an octave or a twelfth above it, the choice it was overruling.
  if (held && std::fabs(PeriodPitch - double(k0)) <= kTolerance) return k;
  for (int32_t m = 2; m <= 6; ++m) {
    const double interval = HarmonicInterval(m);
    // The spectrum's choice a whole number of times below the period's note
    // (an octave, a twelfth, two octaves, two octaves and a third): a period
    // that many times longer repeats too, and where the spectrum shows its
    // fundamental it is the tone's (the partials near a formant or the
    // upper partials of a weak fundamental then outweigh it).
    if (m <= 5 && std::fabs(apart - interval) <= kTolerance &&
        Strength(Window, 44100.0 / (PeriodLag * m)) >= kSubShare * PeriodStrongest)
      return k;
    // The spectrum's choice a harmonic of the period's note (a formant, a
    // fading fundamental): the clear period places it in its octave.
    if (std::fabs(-apart - interval) <= kTolerance) return int32_t(std::lround(MEANPITCH()));
  }
  // Any other disagreement: the period's nearest note when the block
  // repeats cleanly at it; else the block gives no note.
  return PeriodClarity <= kPeriodOverrule ? int32_t(std::lround(MEANPITCH())) : 0;
}

int32_t TPitchRecThread::PR_TONOTE() {
  TPitchRecState& s = STATE();
  const int64_t now = GETTICKCOUNT64();
  // A clear period with a fundamental is a tone even where the note sums
  // miss it (a tone between two tempered pitches).
  if (Threshold > Peak && PeriodNote <= 0) {
    H.fill(0);
    if (s.ReportedNote == 0) return -1;
    s.ReportedNote = 0;
    s.LastChangeTime = now;
    return 0;
  }
  const int32_t base = BestPitchClass + 12;
  auto m = [this](int32_t k) { return k >= 0 && k < 120 ? M[size_t(k)] : 0.0; };
  int32_t octave = s.LowestOctave;
  double best = -1.0;
  for (int32_t i = s.LowestOctave; i <= 6; ++i) {
    const int32_t k = 12 * i + base;
    double e = m(k) + 0.75 * m(k + 12) + 1.5 * m(k + 19) + 0.75 * m(k + 24);
    if (i < 6) e += (0.6 - 0.1 * i) * m(k + 28);
    if (e > best) {
      best = e;
      octave = i;
    }
  }
  int32_t k = 12 * octave + base;
  const int32_t k0 = k;
  // The hysteresis holds a note that is reported; with none reported there
  // is nothing to hold.
  if (s.ReportedNote > 0 && k - 12 == s.ReportedNote && 6 * m(k + 7) + 6 * m(k - 12) > m(k))
    k -= 12;
  if (s.ReportedNote > 0 && k - 19 == s.ReportedNote && 3 * m(k - 7) + 3 * m(k - 19) > m(k))
    k -= 19;
  const int32_t note = CONFIRM(k, k0, k != k0);
  const int32_t b = AgreementCount;
  bool allAgree = true;
  for (int32_t i = 0; i < b; ++i)
    if (H[size_t(i)] != note) allAgree = false;
  for (int32_t i = b - 1; i >= 1; --i) H[size_t(i)] = H[size_t(i - 1)];
  if (H[0] != s.ReportedNote && allAgree) {
    H[0] = note;
    s.ReportedNote = note;
    return note;
  }
  H[0] = note;
  if (note != s.ReportedNote) {
    s.LastChangeTime = now;
    return 0;
  }
  if (note != s.LastSeenNote) {
    s.LastChangeTime = now;
    s.LastSeenNote = note;
  }
  return -1;
}

void TPitchRecThread::RECOGNIZE() {
  if (Window[0] == 0.0f && Window[2] == 0.0f && Window[4] == 0.0f) {
    CurrentResult = 0;
    return;
  }
  if (!NewData) return;
  NewData = false;
  ++Analyses;
  if (std::fabs(WindowMin) + std::fabs(WindowMax) < 0.04f) {
    PR_FASTRESET();
    CurrentResult = 1;
    return;
  }
  LOADSIGNAL();
  LOADPERIOD();
  CurrentResult = PR_TONOTE();
}

void TPitchRecThread::UPDATE() {
  const int32_t oldValue = LastReported;
  const int32_t newValue = CurrentResult;
  if (Client) {
    try {
      if (oldValue > 10 && newValue < 10) Client(PR_EVENT_NOTEOFF, oldValue, "");
      if (newValue > 10) {
        if (oldValue <= 10) {
          Client(PR_EVENT_NOTE_ON, newValue, "");
        } else if (oldValue == newValue) {
          Client(PR_EVENT_NOTE_HOLD, newValue, "");
        } else {
          Client(PR_EVENT_NOTEOFF, oldValue, "");
          Client(PR_EVENT_NOTE_ON, newValue, "");
        }
      }
    } catch (...) {
      _EXCEPT("PitchRecThread");
      Client = nullptr;
    }
  }
  LastReported = newValue;
}

void TPitchRecThread::REPORT() {
  if (CurrentResult == LastReported) return;
  {
    // The last reported note; once shown it stays while the recogniser
    // still reports it: blocks that disagree in between leave it, silence
    // or another note ends it.
    std::lock_guard<std::recursive_mutex> g(LOCK());
    TPitchRecState& s = STATE();
    const std::string held =
        s.ReportedNote > 10 ? std::string(1, char(s.ReportedNote)) : std::string();
    if (LastReported > 10)
      s.ActiveNotes = std::string(1, char(LastReported));
    else if (held.empty() || s.ActiveNotes != held)
      s.ActiveNotes.clear();
  }
  if (threaded_)
    Synchronize([this] { UPDATE(); });
  else
    UPDATE();
}

void TPitchRecThread::ANALYSEBLOCK(const float* block) {
  float lo = 1000000.0f, hi = -1000000.0f;
  for (int32_t j = 0; j < PR_WINDOW; ++j) {
    Window[size_t(j)] = block[j];
    lo = std::min(lo, block[j]);
    hi = std::max(hi, block[j]);
  }
  WindowMin = lo;
  WindowMax = hi;
  NewData = true;
  RECOGNIZE();
  REPORT();
}

void TPitchRecThread::CYCLE() {
  std::vector<float> blocks;
  {
    std::lock_guard<std::recursive_mutex> g(LOCK());
    TPitchRecState& s = STATE();
    if (s.Ring.empty() || Run != s.RunCounter) return;
    const int64_t recorded = s.Recorded;
    if (recorded - NextBlock > PR_RINGSIZE) {
      // More than a ring behind: on from the newest complete block; the
      // frame counter moves with the blocks passed, so phases stay aligned.
      const int64_t newest = (recorded / PR_WINDOW - 1) * PR_WINDOW;
      FrameCounter += (newest - NextBlock) / PR_WINDOW;
      NextBlock = newest;
    }
    while (NextBlock + PR_WINDOW <= recorded) {
      for (int64_t i = NextBlock; i < NextBlock + PR_WINDOW; ++i)
        blocks.push_back(s.Ring[size_t(i % PR_RINGSIZE)]);
      NextBlock += PR_WINDOW;
    }
  }
  if (blocks.empty()) {
    NewData = false;
    RECOGNIZE();
    REPORT();
    return;
  }
  for (size_t at = 0; at < blocks.size(); at += PR_WINDOW) ANALYSEBLOCK(&blocks[at]);
}

bool TPitchRecThread::WAITCYCLE() {
  const int64_t start = GETTICKCOUNT64();
  while (GETTICKCOUNT64() - start <= 80) {
    if (Terminated()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return !Terminated();
}

void TPitchRecThread::EXECUTE() {
  threaded_ = true;
  while (WAITCYCLE()) CYCLE();
  // The last report (a note still reported ends with code 3) is made by
  // PITCHRECSTOP on the main thread once this thread has ended: a
  // terminated thread's synchronised calls do not run.
}

// ------------------------------------------------------------ the unit
namespace {

// The lower-case names of the recording devices, in device order.
std::vector<std::string> RecordingNames() {
  std::vector<std::string> names;
  snd::TDeviceInfo info;
  for (int32_t d = 0; snd::RecordGetDeviceInfo(d, info); ++d) names.push_back(info.Name);
  return names;
}

std::string DeviceLabel(int32_t device) {
  if (device == -1) return "default";
  snd::TDeviceInfo info;
  if (device >= 0 && device < 1000 && snd::RecordGetDeviceInfo(device, info)) return info.Name;
  if (device >= 2000 && device < 3000) {
    const auto midi = snd::MidiInPortNames();
    if (size_t(device - 2000) < midi.size()) return midi[size_t(device - 2000)];
  }
  return std::to_string(device);
}

int32_t StartRecording(int32_t device, const TOnPitchRecognition& client) {
  TPitchRecState& s = STATE();
  if (s.RecordChannel != 0 || s.Thread) {
    PITCHRECSTOP(0);
    DELAY(300);
  }
  int32_t run = 0;
  {
    std::lock_guard<std::recursive_mutex> g(LOCK());
    run = ++s.RunCounter;
    s.Waveform.clear();
    s.ActiveNotes.clear();
    s.Ring.assign(PR_RINGSIZE, 0.0f);
    s.DeliveryCount = 0;
    s.Recorded = 0;
    s.WritePos = 0;
    s.Device = device;
  }
  if (!snd::RecordInit(device)) {
    PITCHRECSTOP(0);
    _ERROR("pitch recognition: the recording device " + DeviceLabel(device) +
           " is not available");
    return 0;
  }
  snd::RecordSetLevel(true, 1.0f);
  s.RecordChannel = snd::RecordStart(44100, 1, &appbasspr::RECORDPROC);
  if (s.RecordChannel == 0) {
    PITCHRECSTOP(0);
    _ERROR("pitch recognition: the recording device " + DeviceLabel(device) +
           " cannot be opened");
    return 0;
  }
  s.Thread = new TPitchRecThread(run, client);
  if (!s.Thread->Start()) {
    PITCHRECSTOP(0);
    _ERROR("pitch recognition: the recognition thread cannot be started");
    return 0;
  }
  return run * 4 + 1;
}

int32_t StartMidi(int32_t device, const TOnPitchRecognition& client) {
  TPitchRecState& s = STATE();
  const int32_t port = device % 1000;
  if (s.MidiPort >= 0) PITCHRECSTOP(0);  // one port at a time
  {
    std::lock_guard<std::recursive_mutex> g(LOCK());
    s.MidiClient = client;
    s.MidiPort = port;
    s.Device = device;
  }
  appbasspr::RESETMIDIPARSER();
  if (!snd::MidiInInit(port, &appbasspr::MIDIPROC) || !snd::MidiInStart(port)) {
    PITCHRECSTOP(0);
    _ERROR("MIDI input: the port " + DeviceLabel(device) + " cannot be opened");
    return 0;
  }
  int32_t run = 0;
  {
    std::lock_guard<std::recursive_mutex> g(LOCK());
    run = ++s.RunCounter;
  }
  return run * 4 + 3;
}

// Unit finalisation: everything stops before the lock goes.
struct TFinaliser {
  ~TFinaliser() {
    const TPitchRecState& s = STATE();
    if (s.Thread || s.RecordChannel != 0 || s.MidiPort >= 0) PITCHRECSTOP(0);
  }
} gFinaliser;

}  // namespace

int32_t PITCHRECSTART(const std::string& deviceName, int32_t width, int32_t height,
                      TOnPitchRecognition client) {
  return PITCHRECSTART(PITCHRECDEVN(deviceName), width, height, std::move(client));
}

int32_t PITCHRECSTART(int32_t device, int32_t width, int32_t height,
                      TOnPitchRecognition client) {
  TPitchRecState& s = STATE();
  {
    std::lock_guard<std::recursive_mutex> g(LOCK());
    s.ActiveNotes.clear();
    s.WaveWidth = width;
    s.WaveScale = height / 2;
  }
  if (device < -1) return -1;
  if (device <= 999) return StartRecording(device, client);
  if (device >= 2000 && device <= 2999) return StartMidi(device, client);
  return -1;
}

bool PITCHRECSTOP(int32_t run) {
  TPitchRecState& s = STATE();
  if (run > 0 && run != s.RunCounter) return false;
  if (TPitchRecThread* t = s.Thread) {
    t->Terminate();
    t->WaitFor();
    if (t->LastReported != 0) {
      t->CurrentResult = 0;
      t->UPDATE();
    }
    s.Thread = nullptr;
    delete t;
  }
  if (s.RecordChannel != 0) snd::RecordStop(s.RecordChannel);
  s.RecordChannel = 0;
  snd::RecordFree();
  int32_t midiPort = -1;
  {
    // The port that is open, also when a recording start replaced the
    // device meanwhile.
    std::lock_guard<std::recursive_mutex> g(LOCK());
    midiPort = s.MidiPort;
  }
  // Outside the lock: stopping waits for a callback that may wait for it.
  if (midiPort >= 0) {
    snd::MidiInStop(midiPort);
    snd::MidiInFree(midiPort);
  }
  std::lock_guard<std::recursive_mutex> g(LOCK());
  s.Ring.clear();
  s.Ring.shrink_to_fit();
  if (midiPort >= 0) {
    s.MidiClient = nullptr;
    s.MidiPort = -1;
  }
  s.Waveform.clear();
  s.ActiveNotes.clear();
  s.Device = PR_NODEVICE;
  s.WritePos = 0;
  ++s.RunCounter;
  return true;
}

int32_t PITCHRECDEVN(const std::string& name) {
  const std::string lower = LOWERCASEA(name);
  if (lower == "default") return -1;
  const std::vector<std::string> rec = RecordingNames();
  for (size_t i = 0; i < rec.size(); ++i)
    if (LOWERCASEA(rec[i]) == lower) return int32_t(i);
  const std::vector<std::string> midi = snd::MidiInPortNames();
  for (size_t i = 0; i < midi.size() && i < 1000; ++i)
    if (LOWERCASEA(midi[i]) == lower) return 2000 + int32_t(i);
  return PR_NODEVICE;
}

bool PITCHRECVALID(const std::string& name) { return PITCHRECDEVN(name) >= -1; }

std::string PITCHRECWAVEFORMSTRING(int32_t width, int32_t height) {
  std::lock_guard<std::recursive_mutex> g(LOCK());
  TPitchRecState& s = STATE();
  if ((width > 0 && width != s.WaveWidth) || (height > 0 && height / 2 != s.WaveScale)) {
    if (width > 0) s.WaveWidth = width;
    if (height > 0) s.WaveScale = height / 2;
    appbasspr::BUILDWAVEFORM();
  }
  return s.Waveform;
}

std::string PITCHRECEVENTNAME(int32_t code) {
  static const char* names[] = {"PR_EVENT_NOTE_ON",  "PR_EVENT_NOTE_HOLD", "PR_EVENT_NOTEOFF",
                                "PR_EVENT_MIDI_ON",  "PR_EVENT_MIDI_HOLD", "PR_EVENT_MIDI_OFF",
                                "PR_EVENT_LEVEL",    "PR_EVENT_SILENCE",   "PR_EVENT_IMPULSE",
                                "PR_EVENT_XML"};
  const std::string name = code >= 1 && code <= 10 ? names[code - 1] : "UNKNOWN";
  return name + " (" + std::to_string(code) + ")";
}

double PITCHRECVOLUME(double volume) {
  if (STATE().Device < -1) return -1;
  if (volume > 1) volume = 1;
  if (volume >= 0) {
    snd::RecordSetLevel(true, float(volume));
    return volume;
  }
  return snd::RecordGetLevel();
}
