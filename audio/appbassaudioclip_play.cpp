// The clip's playback: play buffers with fades and the loop seam's
// cross-fade, plain samples and tempo streams, positions, and the
// repetitions of a speed-curve run.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "audio/appbass.h"
#include "audio/appbassaudioclip.h"
#include "audio/appspeedcurve.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/sound/sound.h"

namespace snd = platform::sound;

namespace {

// Cuts stretches out of the clip's decoded 16-bit values, shapes them with fades or a cross-fade
// and hands them to the sound engine. PLAY gets the stretch from buildBuffer, then starts it as a
// plain sample, or as a tempo stream when a tempo change is given; a video clip goes to its own
// player instead. BufferStart keeps where the buffer began in the clip, so that engine positions
// can be turned back into clip positions. In a speed-curve run startRepetition plays the section
// once, and TICK, which has to be called repeatedly, watches TEMPOPOSITION01 and starts the next
// repetition.
constexpr double kPi = 3.14159265358979323846;

int16_t clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(),
                                     std::numeric_limits<int16_t>::max()));
}

// The fade of the values a..b-1 of buffer (clamped into it); in: rising.
void fade(std::vector<int16_t>& buffer, int64_t a, int64_t b, bool linear, bool in) {
  a = std::clamp<int64_t>(a, 0, int64_t(buffer.size()));
  b = std::clamp<int64_t>(b, 0, int64_t(buffer.size()));
  const int64_t n = b - a;
  // Also catches a reversed range.
  if (n < 2) return;
  for (int64_t i = 0; i < n; ++i) {
    int16_t& v = buffer[size_t(a + i)];
    // The weight changes with each value, not with each frame. Over 4 values the linear rise
    // weighs 0, 1/4, 2/4, 3/4 and the linear fall 3/4, 2/4, 1/4, 0, so the outer end is exactly
    // silent.
    if (linear) {
      v = int16_t(MulDiv(v, int32_t(in ? i : n - 1 - i), int32_t(n)));
    } else {
      // Over half a turn the cosine weight falls from 1 towards 0; the added kPi turns it into a
      // rise from 0. Halfway both weigh 1/2.
      const double phase = kPi * double(i) / double(n) + (in ? kPi : 0.0);
      v = int16_t(std::trunc(double(v) * (std::cos(phase) + 1.0) / 2.0));
    }
  }
}

}  // namespace

// ------------------------------------------------------------ play buffers

void TAudioClip::DOFADEIN(std::vector<int16_t>& buffer, int64_t from, int64_t to, bool linear) {
  fade(buffer, from, to, linear, true);
}

void TAudioClip::DOFADEOUT(std::vector<int16_t>& buffer, int64_t from, int64_t to, bool linear) {
  fade(buffer, from, to, linear, false);
}

// Fills buffer and returns the clip position of its first value, or returns -1 and leaves buffer
// empty. The sign of a fade tells on which side of its point it lies: a negative fadeIn or a
// positive fadeOut lies outside from..to and lengthens the buffer. With from 1000 and fadeIn -400
// the buffer starts at 600 and reaches full level at 1000.
int64_t TAudioClip::EXPORTSAMPLES(std::vector<int16_t>& buffer, int64_t from, int64_t to,
                                  int64_t fadeIn, int64_t fadeOut, int64_t crossBefore,
                                  int64_t crossAfter) {
  buffer.clear();
  from = VALIDATEPOSITION(from);
  to = VALIDATEPOSITION(to);
  int64_t start = from;
  if (fadeIn < 0) {
    start = from + fadeIn;
    fadeIn = -fadeIn;
  }
  int64_t end = to;
  if (fadeOut > 0) {
    end = to + fadeOut;
    fadeOut = -fadeOut;
  }
  // Outside fades may have pushed the ends beyond the clip; this brings them back to it and to
  // whole frames.
  start = VALIDATEPOSITION(start);
  end = VALIDATEPOSITION(end);

  int64_t xb = 0, xa = 0;
  // The cross-fade is used only when there are no fades. It reads xb values before start and xa
  // values past end, so the clip must really hold them.
  if (fadeIn == 0 && fadeOut == 0) {
    xb = std::abs(crossBefore);
    xa = std::abs(crossAfter);
    if (start - xb < 0 || end + xa > SampleCount) return -1;
  }
  const int64_t len = end - start;
  if (len <= 0) return -1;
  // The seam mix writes xb values at the buffer's end and xa at its
  // beginning: a cross-fade longer than the buffer has no place in it.
  if (xb + xa > len) return -1;
  buffer.assign(Pcm.begin() + start, Pcm.begin() + end);

  // A fade longer than the buffer covers the buffer.
  DOFADEIN(buffer, 0, std::min(fadeIn, len), false);
  // At this point fadeOut is zero or negative, so its negation is the length of the fade.
  DOFADEOUT(buffer, len - std::min(-fadeOut, len), len, false);

  // One ramp of h values leads from the sound around end to the sound around start. With xb 400
  // and xa 200, steps 0..399 fill the last 400 values of the buffer and steps 400..599 its first
  // 200. A looping buffer thus plays the ramp across its seam and goes on with the unmixed value
  // at start + xa.
  const int64_t h = xb + xa;
  for (int64_t i = 0; i < h; ++i) {
    // Taken from Pcm because the values before start and past end are not in the buffer.
    const int64_t mix = int64_t(MulDiv(Pcm[size_t(start - xb + i)], int32_t(i), int32_t(h))) +
                        MulDiv(Pcm[size_t(end - xb + i)], int32_t(h - 1 - i), int32_t(h));
    if (i < xb)
      buffer[size_t(len - xb + i)] = clamp16(mix);
    else
      buffer[size_t(i - xb)] = clamp16(mix);
  }
  return start;
}

// Sets the two ends of the loop against each other: even values come from around l1, odd ones from
// around l2, which in a stereo clip puts them on separate channels. Both windows reach w values to
// either side, so l1 and l2 meet in the middle of the buffer.
int64_t TAudioClip::buildSeamPreview(bool longFades, std::vector<int16_t>& buffer) {
  buffer.clear();
  if (!HASL1L2()) return -1;
  const int64_t l1 = GETTX(51), l2 = GETTX(52);
  int64_t w = MSEC2SAMPLE(500) * 16;
  for (;;) {
    // Halved before the first test: in stereo at 44100 Hz w runs through 352800, 176400, 88200,
    // 44100 and 22050 until both windows fit into the clip; the next one, 11024, is under the
    // limit and ends the search. The mask keeps w a whole number of stereo frames.
    w = (w / 2) & ~int64_t(1);
    if (w < 20000) return -1;
    if (l1 - w >= 0 && l2 + w <= SampleCount) break;
  }
  std::vector<int16_t> b(Pcm.begin() + (l2 - w), Pcm.begin() + (l2 + w));
  buffer.assign(Pcm.begin() + (l1 - w), Pcm.begin() + (l1 + w));
  const int64_t n = 2 * w;
  // Long fades cross over the whole window. Short ones take a quarter of it each: the l2 side
  // rises at the beginning, the l1 side falls at the end.
  if (longFades) {
    DOFADEIN(b, 0, n, false);
    DOFADEOUT(buffer, 0, n, false);
  } else {
    DOFADEIN(b, 0, w / 2, false);
    DOFADEOUT(buffer, n - w / 2, n, false);
  }
  for (int64_t i = 1; i < n; i += 2) buffer[size_t(i)] = b[size_t(i)];
  return l2 - w;
}

int64_t TAudioClip::buildBuffer(TClipPlayMode mode, std::vector<int16_t>& buffer) {
  const int64_t three = MSEC2SAMPLE(3000);
  switch (mode) {
    case cpmWhole:
      return EXPORTSAMPLES(buffer, 0, SampleCount, 0, 0, 0, 0);
    case cpmFromHere:
      return EXPORTSAMPLES(buffer, I64VAL("~start_sample", 0), SampleCount, 0, 0, 0, 0);
    case cpmSection:
    case cpmSectionLoop:
    case cpmSpeedCurve: {
      int64_t f1 = GETTX(41), f2 = GETTX(42);
      if (mode == cpmSpeedCurve && f1 == 0 && f2 == 0) {
        // With no fades set, the run gets its own, each at most a quarter of the section: in a
        // section of 2000 ms neither exceeds 500 ms. Their signs put both inside the section, and
        // rounding down to multiples of 4 keeps stereo frames whole.
        const int64_t q = SAMPLE2MSEC(GETTX(32) - GETTX(31)) / 4;
        f1 = MSEC2SAMPLE(std::min<int64_t>(q, DefaultFadeIn)) / 4 * 4;
        f2 = -(MSEC2SAMPLE(std::min<int64_t>(q, DefaultFadeOut)) / 4 * 4);
      }
      return EXPORTSAMPLES(buffer, GETTX(31), GETTX(32), f1, f2, 0, 0);
    }
    case cpmLoop:
      return EXPORTSAMPLES(buffer, GETTX(51), GETTX(52), 0, 0, GETTX(61), GETTX(62));
    case cpmPreviewStart: {
      const int64_t f1 = GETTX(41);
      // Ends three seconds after the fade-in is complete, whatever its sign: SAMPLECLIPP1 already
      // includes a negative f1, and adding abs(f1) leads back to the section's start.
      return EXPORTSAMPLES(buffer, GETTX(31), SAMPLECLIPP1() + std::abs(f1) + three, f1, 0, 0, 0);
    }
    case cpmPreviewEnd: {
      const int64_t f2 = GETTX(42);
      // The mirror of the start preview: begins three seconds before the fade-out does.
      return EXPORTSAMPLES(buffer, SAMPLECLIPP4() - std::abs(f2) - three, GETTX(32), 0, f2, 0, 0);
    }
    case cpmSeamLong:
    case cpmSeamShort:
      return buildSeamPreview(mode == cpmSeamLong, buffer);
    case cpmFromSound: {
      // Stays 0 when no value is louder than 30, and then the whole clip is played.
      int64_t first = 0;
      for (int64_t i = 0; i < SampleCount; ++i)
        if (std::abs(int32_t(Pcm[size_t(i)])) > 30) {
          // Rounded down to an even index, so that a stereo clip does not start in the middle of a
          // frame.
          first = i & ~int64_t(1);
          break;
        }
      return EXPORTSAMPLES(buffer, first, SampleCount, 0, 0, 0, 0);
    }
  }
  return -1;
}

// ------------------------------------------------------------ playing

snd::TSyncProc TAudioClip::syncProc(int32_t kind) {
  // Runs on the engine thread: the values and the clip's handle go to the
  // main thread, where OnSync runs while the clip still exists.
  const uint64_t handle = Handle();
  // The kind tells OnSync how the sound was started: playPlain passes 80, playTempo 90.
  return [kind, handle](uint32_t sync, uint32_t channel, uint32_t data) {
    platform::Application().QueueCall([kind, handle, sync, channel, data] {
      if (auto* clip = dynamic_cast<TAudioClip*>(TObject::FromHandle(handle)))
        if (clip->OnSync) clip->OnSync(kind, sync, channel, data);
    });
  };
}

bool TAudioClip::playPlain(std::vector<int16_t>&& buffer, int64_t start, bool loop) {
  // Counted before the buffer is moved away.
  const int64_t bytes = int64_t(buffer.size()) * 2;
  if (Sample) snd::SampleFree(Sample);  // one sample per clip
  // The channel belonged to the freed sample, so its handle must not be used again.
  SampleChannel = 0;
  Sample = snd::SampleCreateFrom(std::move(buffer), ChannelInfo.Freq, ChannelInfo.Chans, 1, loop);
  if (!Sample) return false;
  SampleChannel = snd::SampleGetChannel(Sample, loop, true);
  if (!SampleChannel) return false;
  BASSSETCHANNELVOL100(SampleChannel, Volume, true);
  const bool started = snd::ChannelPlay(SampleChannel, true);
  BASSSETCHANNELVOL100(SampleChannel, Volume, true);
  // Set 128 bytes, or 64 values, before the end; in a shorter buffer it sits at 0.
  snd::ChannelSetPositionSync(SampleChannel, std::max<int64_t>(0, bytes - 128), false,
                              syncProc(80));
  Playing = true;
  BufferStart = start;
  LastTempoChangeTick = 0;
  LastTempoFraction = 0;
  return started;
}

bool TAudioClip::playTempo(std::vector<int16_t>&& buffer, int64_t start, float change) {
  // The streams of the repetition before go on until their data is used up
  // and then free themselves; those already gone are forgotten.
  if (TempoStream) DrainingStreams.push_back(TempoStream);
  // ChannelIsActive is called only for the error it leaves behind: an invalid handle means that
  // the stream has freed itself.
  std::erase_if(DrainingStreams, [](uint32_t h) {
    snd::ChannelIsActive(h);
    return snd::LastError() == snd::kErrorHandle;
  });
  TempoStream = 0;
  PushStream = snd::PushStreamCreate(ChannelInfo.Freq, ChannelInfo.Chans, true, false);
  if (!PushStream) return false;
  TempoStream = snd::TempoStreamCreate(PushStream, true, true);
  if (!TempoStream) {
    // No tempo stream has taken over the source, so it must be freed here.
    snd::ChannelFree(PushStream);
    PushStream = 0;
    return false;
  }
  snd::ChannelSetTempo(TempoStream, change);
  BASSSETCHANNELVOL100(TempoStream, Volume, true);
  const bool started = snd::ChannelPlay(TempoStream, true);
  BASSSETCHANNELVOL100(TempoStream, Volume, true);
  if (started) {
    BufferStart = start;
    Playing = true;
  }
  const int64_t bytes = int64_t(buffer.size()) * 2;
  // Marked as ended: the stream drains its last values and frees itself.
  snd::PushStreamPutValues(PushStream, std::move(buffer), true);
  // TEMPOPOSITION01 measures the progress against this count.
  BytesPushed = int32_t(bytes);
  // Only has to differ from 0. The first position past the start differs from the fraction 0 and
  // sets the real tick, so the stall timing begins with the first progress.
  LastTempoChangeTick = 1;
  LastTempoFraction = 0;
  snd::ChannelSetPositionSync(TempoStream, std::max<int64_t>(0, bytes - 128), true,
                              syncProc(90));
  return started;
}

// The section's ends of a video clip are kept in milliseconds, so they go to the player without
// conversion.
bool TAudioClip::playVideo(TClipPlayMode mode) {
  TMacVideo* player = VIDEOPLAYER();
  switch (mode) {
    case cpmWhole:
      player->DOPLAY(0, player->LENGTHMSEC(), 100, 0);
      break;
    case cpmSection:
      player->DOPLAY(GETTX(31), GETTX(32), 100, 0);
      break;
    case cpmSectionLoop:
      player->DOPLAY(GETTX(31), GETTX(32), 100, 100);
      break;
    default:
      break;
  }
  return true;
}

// A tempoChange of exactly 0 selects the plain sample, the only way that can loop. startRepetition
// passes stopFirst as false, because STOP would end its run and cut off the stream that is still
// draining.
bool TAudioClip::PLAY(TClipPlayMode mode, bool stopFirst, float tempoChange) {
  if (ISVIDEO()) return playVideo(mode);
  if (stopFirst) STOP();
  PlayMode = mode;
  TempoChange = tempoChange;
  // The room of a buffer played before, whose pages are already there.
  std::vector<int16_t> buffer = snd::TakeSpareValues();
  const int64_t start = buildBuffer(mode, buffer);
  // With stopFirst set, the earlier sound has already been stopped when this fails.
  if (start < 0 || buffer.empty()) return false;
  if (tempoChange == 0)
    return playPlain(std::move(buffer), start, mode == cpmSectionLoop || mode == cpmLoop);
  return playTempo(std::move(buffer), start, tempoChange);
}

bool TAudioClip::PLAYFROMHERE(int64_t position) {
  if (ISVIDEO()) {
    TMacVideo* player = VIDEOPLAYER();
    return player->DOPLAY(position, player->LENGTHMSEC(), 100, 0);
  }
  STOP();
  // In the mode cpmFromHere buildBuffer reads its start from this node.
  FOCN("~start_sample")->SETVALUE(std::to_string(position));
  return PLAY(cpmFromHere, true, 0);
}

void TAudioClip::freePlayHandles() {
  LastTempoChangeTick = 0;
  LastTempoFraction = 0;
  for (uint32_t h : DrainingStreams) snd::ChannelFree(h);  // frees its source too
  DrainingStreams.clear();
  if (TempoStream) snd::ChannelFree(TempoStream);
  if (PushStream) snd::ChannelFree(PushStream);  // already gone with its tempo stream
  if (SampleChannel) snd::ChannelFree(SampleChannel);
  if (Sample) {
    snd::SampleStop(Sample);
    snd::SampleFree(Sample);
  }
  // GETPLAYING looks at these handles, so one left standing would count as playing.
  TempoStream = 0;
  PushStream = 0;
  SampleChannel = 0;
  Sample = 0;
  BytesPushed = 0;
  BufferStart = 0;
}

// Returns whether the clip was playing before the call. A video is only paused, unless the
// application is closing.
bool TAudioClip::STOP() {
  if (ISVIDEO()) {
    TMacVideo* player = VIDEOPLAYER();
    const bool was = GETPLAYING();
    if (player->SpeedCurveData) player->SpeedCurveData->RT_STOP();
    player->DOPAUSE();
    if (APPCLOSING(false)) player->STOP();
    return was;
  }
  const bool was = GETPLAYING();
  Playing = false;
  if (CurvePlaying) {
    CurrentPoint = -1;
    CurveLoopCounter = -1;
    // The handler is told before CurvePlaying is cleared, so GETPLAYING still gives true during
    // its call. Repetition 0 marks the end of the run, since those played are counted from 1.
    if (OnSpeedCurve) OnSpeedCurve(this, -1, 0);
    CurvePlaying = false;
  }
  freePlayHandles();
  return was;
}

bool TAudioClip::GETPLAYING() {
  if (ISVIDEO()) {
    TMacVideo* player = VIDEOPLAYER();
    return player->ISPLAY() && !player->ISSEEKING();
  }
  // Answers from flags and handles without asking the engine: a sound that has run out still
  // counts until STOP clears them. Draining streams do not count.
  return Playing || Sample || SampleChannel || TempoStream || CurvePlaying;
}

// Notices a plain sample that has ended by itself and cleans up after it. It gives true once per
// sound, as STOP drops the channel; a clip with only a tempo stream gives false.
bool TAudioClip::GETSTOPPED() {
  if (!SampleChannel || snd::ChannelIsActive(SampleChannel) != snd::kStopped) return false;
  STOP();
  return true;
}

int64_t TAudioClip::SAMPLENOW() {
  const uint32_t h = TempoStream ? TempoStream : SampleChannel;
  const int64_t p = snd::ChannelGetPosition(h);
  if (p < 0) return p;
  // From bytes to 16-bit values, then to the clip: byte 8820 of a buffer cut at 1000 is 4410 +
  // 1000 = 5410.
  return p / 2 + BufferStart;
}

double TAudioClip::SECNOW(bool absolute) {
  const uint32_t h = SampleChannel ? SampleChannel : TempoStream;
  if (!h) return 0;
  int64_t p = snd::ChannelGetPosition(h);
  if (p < 0) return 0;
  // BufferStart counts 16-bit values, hence the doubling to bytes. With absolute the time runs
  // from the clip's start, without it from the buffer's.
  if (absolute) p += 2 * BufferStart;
  if (p < 1) return 0;
  return snd::ChannelBytes2Seconds(h, p);
}

// The played share of the pushed data, from 0 to 1, and 0 without a tempo stream. A position that
// has moved and then stands still for over 100 ms gives 0.9999, which passes the 0.999 limit in
// TICK, so a run does not hang on a stream that stops just short of its end.
float TAudioClip::TEMPOPOSITION01() {
  int64_t p = 0;
  if (TempoStream && BytesPushed > 0) {
    p = snd::ChannelGetPosition(TempoStream);
    // A repetition whose stream has played out has freed itself.
    if (p < 0) return 1.0f;
  }
  if (p == 0) return 0.0f;
  if (p >= BytesPushed) return 1.0f;
  const float f = float(double(p) / double(BytesPushed));
  const uint64_t now = uint64_t(GETTICKCOUNT64());
  if (f != LastTempoFraction || LastTempoChangeTick == 0) {
    LastTempoFraction = f;
    LastTempoChangeTick = now;
    return f;
  }
  if (now - LastTempoChangeTick > 100) return 0.9999f;  // stalled: counts as finished
  return f;
}

// ------------------------------------------------------------ speed-curve runs

bool TAudioClip::PLAYSPEEDCURVE(TSpeedCurveData* data) {
  if (!data) return false;
  if (ISVIDEO()) {
    if (LengthMsec <= 999 || !HAST1T2()) return false;
    SETSPEEDCURVEDATA(data);
    return VIDEOPLAYER()->PLAYSPEEDCURVE(data, GETTX(31), GETTX(32));
  }
  // Has to come before the new state is set, since STOP resets the fields of the run.
  if (GETPLAYING()) STOP();
  SETSPEEDCURVEDATA(data);
  CurvePlaying = true;
  // Counts the repetitions finished at the current point.
  CurveLoopCounter = 0;
  if (data->UseCurve) {
    data->Hold = false;
    CurrentPoint = data->BeginPoint;
  } else {
    CurrentPoint = -1;
  }
  // A first repetition that cannot start ends the run through STOP, not through the result of this
  // method.
  startRepetition();
  return true;
}

void TAudioClip::startRepetition() {
  TSpeedCurveData* data = SPEEDCURVEDATA();
  if (!data) {
    STOP();
    return;
  }
  int32_t tempo = data->PlainMM;
  if (data->UseCurve) {
    // An unfilled curve has no tempo at the point; tempi below 10 are none.
    if (CurrentPoint < 0 || CurrentPoint >= int32_t(data->Tempi.size())) {
      _ERROR("Clip.SpeedCurve: point " + std::to_string(CurrentPoint) + " outside the curve");
      STOP();
      return;
    }
    tempo = data->CURRENTMM(CurrentPoint);
  }
  if (tempo < 10) {
    _ERROR("Clip.SpeedCurve: tempo " + std::to_string(tempo) + " below 10");
    STOP();
    return;
  }
  // The tempo is a percentage and the change its distance from 100: 120 gives 20, 80 gives -20.
  float change = float((double(tempo) / 100.0 - 1.0) * 100.0);
  if (change == 0) change = 0.0001f;  // the tempo stream is always used
  SETVOL100(int32_t(std::lround(data->AUDIOVOL1() * 100.0f)));
  if (!PLAY(cpmSpeedCurve, false, change)) {
    _ERROR("Clip.SpeedCurve: the section cannot be played");
    STOP();
    return;
  }
  if (CurvePlaying && OnSpeedCurve) OnSpeedCurve(this, CurrentPoint, CurveLoopCounter + 1);
}

// Moves the run on once a repetition has played out. With LoopsPerPoint 2 and the points 0 to 1,
// it plays the points 0, 0, 1, 1 and then stops.
void TAudioClip::TICK() {
  if (!CurvePlaying) return;
  if (TEMPOPOSITION01() < 0.999f) return;
  TSpeedCurveData* data = SPEEDCURVEDATA();
  if (!data) {
    STOP();
    return;
  }
  ++CurveLoopCounter;
  if (data->UseCurve) {
    if (data->EndPoint < CurrentPoint) {
      STOP();
      return;
    }
    // Hold keeps the run at its point while the counter goes on rising. A LoopsPerPoint of 0 gives
    // one repetition per point here, whereas without a curve it means no limit.
    if (!data->Hold && CurveLoopCounter >= data->LoopsPerPoint) {
      if (CurrentPoint >= data->EndPoint) {
        STOP();
        return;
      }
      // Jumps ahead when BeginPoint lies beyond the next point.
      CurrentPoint = std::max(CurrentPoint + 1, data->BeginPoint);
      CurveLoopCounter = 0;
    }
  } else if (data->LoopsPerPoint > 0 && CurveLoopCounter >= data->LoopsPerPoint) {
    STOP();
    return;
  }
  startRepetition();
}
