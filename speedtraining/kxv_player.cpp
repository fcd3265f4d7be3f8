/*
 * Plays the chosen bars of an exercise pass after pass, queueing one bar at a time. PLAY resets
 * the run state, starts the synthesiser and queues the first bar; that bar's "pull" string comes
 * back through CALLBACKS, which queues the next bar or begins a new pass. Queued strings carry
 * RunNumber, so those of an earlier run are dropped. Once the host reports the end, Ended blocks
 * further queueing and the "end" string leads to STOP.
 */
#include "speedtraining/kxv_player.h"

#include <algorithm>

#include "audio/appbassmidi.h"
#include "audio/appspeedcurve.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "speedtraining/kxv_tune.h"

namespace {

std::string num(int64_t v) { return std::to_string(v); }

bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

TKxvPlayer::TKxvPlayer(TComponent* owner) : TComponent(owner) {}

TKxvPlayer::~TKxvPlayer() {
  // The synthesiser outlives the player: its handler must not call a freed one.
  if (Synth && handlerInstalled_) Synth->SETONCALLBACKS(nullptr);
}

bool TKxvPlayer::curveMode() const { return CurveData && CurveData->UseCurve; }

// Without a tune or bars the range is 0 to -1, which is empty. Otherwise to is never below from: 8
// bars with BarFrom 5 and BarTo 2 give 5 to 5.
void TKxvPlayer::passRange(int32_t& from, int32_t& to) const {
  const int32_t last = Tune ? Tune->BarCount - 1 : -1;
  if (last < 0) {
    from = 0;
    to = -1;
    return;
  }
  from = std::clamp<int32_t>(Tune->BarFrom, 0, last);
  to = std::clamp<int32_t>(Tune->BarTo, from, last);
}

// ------------------------------------------------------------ start and stop

bool TKxvPlayer::PLAY(bool flagA, bool flagB, int32_t shiftRoot, int32_t shiftAuto) {
  if (Playing) return false;
  if (!Tune || !CurveData || !Synth || !Host) {
    _ERROR("KxvPlayer.PLAY: no exercise, speed curve, synthesiser or administrator");
    return false;
  }
  if (Tune->BarCount < 1) {
    _WARNING("KxvPlayer.PLAY: the exercise " + num(Tune->TuneID) + " has no bars");
    return false;
  }
  // Must change before anything is queued, because it is the prefix by which CALLBACKS knows this
  // run.
  ++RunNumber;
  Holding = false;
  StartDelay = 150;
  Playing = true;
  Ended = false;
  StartFlagA = flagA;
  StartFlagB = flagB;
  ShiftRoot = shiftRoot;
  ShiftAuto = shiftAuto;
  Shift = 0;
  ShiftDir = 0;
  Host->PAGECALLBACK(1101, 107);
  LoopNumber = 0;
  BeatValue = 0;
  CurrentBar = -1;
  PointIndex = -1;
  INITSYNTH();
  QUEUECALLBACK("start");
  CurveData->RT_START(true, nullptr);
  if (curveMode()) QUEUECALLBACK("speed_curve_x=" + num(CurveData->BeginPoint));
  QUEUENEXTBAR();
  Synth->FLUSH();
  return true;
}

bool TKxvPlayer::STOP() {
  if (!Playing) return false;
  Holding = false;
  // Cleared before the host is told, so a STOP coming back from the host returns false at once.
  Playing = false;
  ++RunNumber;
  if (Host) Host->STOP();
  return true;
}

void TKxvPlayer::queueVolumes() {
  const int32_t lead = Host->GETVOLLEAD();
  const int32_t mm = Host->GETVOLMM();
  Synth->QVOL100(0, lead, -3);
  Synth->QVOL100(15, lead, -3);
  Synth->QVOL100(33, mm, -2);
  Synth->QVOL100(35, std::max(lead, mm) - 2, 0);
}

void TKxvPlayer::INITSYNTH() {
  MMNote = Host->GETMMNOTE();
  Synth->STOP();
  const bool curve = curveMode();
  // A curve keeps the speed at 10000, the normal rate, and sets its beats per minute with QTEMPO.
  // Plain mode queues tempo 100 and scales the speed instead: PlainMM 30 gives 3000, thus 30 beats
  // per minute, which UPDATEMM can change without queueing again.
  Synth->START(StartFlagA, StartFlagB, curve ? 10000 : CurveData->PlainMM * 100);
  Synth->SETONCALLBACKS([this](const std::string& text, int64_t time) { return CALLBACKS(text, time); });
  handlerInstalled_ = true;
  Synth->QSTART(Synth->GETTICK(StartDelay), 0, 0);
  Synth->QTEMPO(curve ? CurveData->GETFIRSTMM() : 100, 0);
  Synth->QPATCH(0, Host->GETAXEPATCH(), 0);
  Synth->QPITCH(0, Host->GETTUNINGCENTS());
  queueVolumes();
}

// ------------------------------------------------------------ queueing

void TKxvPlayer::QUEUECALLBACK(const std::string& text) {
  int32_t offset = 0;
  // After the first two beats a string goes out 200 ms ahead of its position. A lead of 400 clicks
  // is kept, one of 600 becomes 350.
  if (int64_t(Synth->Beat) * CliksInBeat + Synth->Clik >= 2 * CliksInBeat) {
    int64_t early = Synth->MSEC2CLIK(200);
    if (early > 500) early = 350;
    offset = -int32_t(early);
  }
  Synth->QCALLBACKS(num(RunNumber) + ":" + text, offset);
}

void TKxvPlayer::QUEUENEXTBAR() {
  if (!Playing || Ended) return;
  int32_t from = 0, to = -1;
  passRange(from, to);
  if (CurrentBar >= 0) {
    // Either the last bar is queued or the range has moved away from the current bar; both begin a
    // new pass at from.
    if (CurrentBar >= to || CurrentBar < from) {
      CurrentBar = -2;
    } else {
      QUEUEBAR(CurrentBar + 1, 0);
      return;
    }
  }
  ++LoopNumber;
  int32_t tempo = 0;
  bool advance = false;
  bool finished = false;
  Host->PLAYINFO(LoopNumber, tempo, advance, finished);
  if ((advance && PointIndex >= CurveData->EndPoint) || finished) {
    // Playing stays true, since the last bar is still to be heard; the "end" string stops the run.
    Ended = true;
    QUEUEAXEMARKS(-1);
    QUEUECALLBACK("end");
    return;
  }
  int32_t cue = 0;
  if (curveMode()) {
    // The first pass must advance: PointIndex goes from -1 to 0 and is then raised to BeginPoint
    // if that is higher.
    if (PointIndex == -1) advance = true;
    if (advance) {
      cue = CurveData->InitialCueBeats;
      ++PointIndex;
      if (PointIndex < CurveData->BeginPoint) PointIndex = CurveData->BeginPoint;
      LoopNumber = 1;
      QUEUECALLBACK("speed_curve_x=" + num(PointIndex));
    } else {
      cue = CurveData->LoopCueBeats;
    }
  } else {
    cue = LoopNumber == 1 ? CurveData->InitialCueBeats : CurveData->LoopCueBeats;
  }
  QUEUECALLBACK("loop=" + num(LoopNumber));
  CALCNEXTSHIFTOFFSET();
  QUEUEBAR(from, cue);
}

// The first note of a bar carries its number, counted from 1, in BarInf; the bar's other notes
// have 0. Each entry lasts one beat divided by BeatDiv.
void TKxvPlayer::QUEUEBAR(int32_t bar, int32_t cue) {
  CurrentBar = bar;
  const int32_t target = bar + 1;
  const bool curve = curveMode();
  int32_t sounding = 0;
  bool begun = false;
  const int32_t beatDiv = std::max<int32_t>(Tune->BeatDiv, 1);
  for (int32_t i = 0; i < Tune->NoteCount && size_t(i) < Tune->Notes.size(); ++i) {
    const TNoteRec& n = Tune->Notes[size_t(i)];
    if (n.BarInf != 0) {
      if (n.BarInf < target) continue;
      if (n.BarInf > target) break;
      Synth->QTEMPO(curve ? CurveData->CURRENTMM(PointIndex) : 100, 0);
      QUEUECALLBACK("bar=" + num(target));
      if (cue > 0) {
        QUEUEAXEMARKS(-10);
        for (int32_t j = 1; j <= cue; ++j) {
          Synth->QNOTE(35, MMNote, 127, 0);
          QUEUECALLBACK("cue=" + num(j) + "." + num(cue));
          Synth->QADVANCE(1);
        }
        QUEUECALLBACK("cue=0.0");
      }
      // Queued after the count-in, at the first note, so the next bar is requested while this one
      // plays.
      QUEUECALLBACK("pull");
      begun = true;
    }
    if (!begun) continue;
    const int32_t v = (100 - n.Fade) * 127 / 100;
    const bool onBeat = Synth->Clik == 0;
    if (onBeat) Synth->QNOTE(33, MMNote, v, 0);
    // Note 1 lets the sounding note ring on and leaves the marks alone; 10 and above is a pitch,
    // and other values only end the old note. The old note ends at offset -1, so a repeated pitch
    // is struck again.
    if (n.Note != 1) {
      if (sounding) Synth->QNOTE(0, sounding, 0, -1);
      sounding = 0;
      if (n.Note >= 10) {
        sounding = n.Note + Shift;
        Synth->QNOTE(0, sounding, v, 0);
      }
      QUEUEAXEMARKS(i);
    }
    if (onBeat) QUEUECALLBACK("beat=" + num(BeatValue));
    QUEUECALLBACK("note=" + num(i));
    Synth->QADVANCE(1, beatDiv);
  }
  if (sounding) Synth->QNOTE(0, sounding, 0, -1);
  Synth->FLUSH();
}

void TKxvPlayer::QUEUEAXEMARKS(int32_t i) {
  if (i == -1) {
    QUEUECALLBACK("axe=0[FV=2,E=0]");
    return;
  }
  std::string background;
  // The other notes of the range form a dimmed background. With BarSize 4 and BeatDiv 4, bars 1 to
  // 2 cover entries 16 to 47, cut off at NoteCount.
  if (Tune->TuneID < 3700 && (i == -10 || !Host->GETDRILLFINGERING())) {
    int32_t from = 0, to = -1;
    passRange(from, to);
    const int32_t perBar = std::max<int32_t>(int32_t(Tune->BarSize) * Tune->BeatDiv, 1);
    const int32_t first = from * perBar;
    const int32_t last = std::min<int32_t>((to + 1) * perBar, Tune->NoteCount);
    const char* alpha = i == -10 ? "A160" : "A80";
    for (int32_t k = first; k < last && size_t(k) < Tune->Notes.size(); ++k) {
      if (k == i) continue;
      const TNoteRec& n = Tune->Notes[size_t(k)];
      background += "P" + num(n.String) + "x" + num(n.Fret + Shift) + (n.Acc < 8 ? "b" : "#") + alpha;
    }
  }
  if (i == -10) {
    QUEUECALLBACK("axe=" + (background.empty() ? std::string("0") : background) + "[FV=2,E=0]");
    return;
  }
  if (i < 0 || i >= Tune->NoteCount || size_t(i) >= Tune->Notes.size()) return;
  const TNoteRec& n = Tune->Notes[size_t(i)];
  int32_t alpha = 255;
  std::string alphaText;
  if (i >= 1 && n.Fade > 0) {
    // Fade 40 gives 60 * 255 / 100 = 153; a full fade gives 0 and is raised to 1.
    alpha = std::clamp(100 - int32_t(n.Fade), 0, 100) * 255 / 100;
    alpha = std::clamp(alpha, 1, 255);
    alphaText = "A" + num(alpha);
  }
  std::string item = "P" + num(n.String) + "x" + num(n.Fret + Shift) + (n.Acc < 8 ? "b" : "#") + alphaText +
                     n.FINGERING2(Shift);
  const size_t fv = item.find("[FV=2,");
  if (alpha < 255 && fv != std::string::npos) item.insert(fv + 5, ",ALPHA=" + num(alpha));
  QUEUECALLBACK("axe=" + background + item);
}

// ------------------------------------------------------------ the fret shift walk

int32_t TKxvPlayer::MAXSHIFTOFFSET() const {
  const int32_t maxFret = Tune ? Tune->MAXFRET() : 0;
  // Keeps the tune's highest fret within 24: root 5, auto 12 and highest fret 10 would reach 27,
  // so the limit is 14, not 17.
  if (ShiftRoot + ShiftAuto + maxFret > 24) return 24 - maxFret;
  return ShiftRoot + ShiftAuto;
}

// Takes one step per pass, up from ShiftRoot to the maximum and back, repeating neither end: root
// 0 and auto 3 give 0, 1, 2, 3, 2, 1, 0, 1. ShiftDir 0 means the walk has not begun.
void TKxvPlayer::CALCNEXTSHIFTOFFSET() {
  if (ShiftAuto == 0) {
    Shift = ShiftRoot;
    ShiftDir = 0;
    return;
  }
  if (ShiftDir == 0) {
    ShiftDir = 1;
    Shift = ShiftRoot;
    return;
  }
  const int32_t max = MAXSHIFTOFFSET();
  if (Shift >= max) {
    Shift = max - 1;
    ShiftDir = -1;
  } else if (Shift <= ShiftRoot) {
    Shift = ShiftRoot + 1;
    ShiftDir = 1;
  } else {
    Shift += ShiftDir;
  }
}

// ------------------------------------------------------------ callbacks and changes

bool TKxvPlayer::CALLBACKS(const std::string& text, int64_t time) {
  const std::string prefix = num(RunNumber) + ":";
  // Dropped strings count as handled. The colon belongs to the prefix, so run 1 does not accept
  // strings of run 12.
  if (!Playing || text.compare(0, prefix.size(), prefix) != 0) return true;
  const size_t loop = text.find("loop=");
  if (loop != std::string::npos) {
    int32_t n = 0;
    if (TRYSTRTOINT32(text.substr(loop + 5, 10), n)) CurveData->SETACTIVELOOP(n);
    return true;
  }
  if (holds(text, ":pull")) {
    QUEUENEXTBAR();
    return true;
  }
  if (holds(text, ":end")) {
    STOP();
    return true;
  }
  return Host->CALLBACKS(text);
}

// Asking for a hold while nothing plays, or after the end, clears it instead, in CurveData too.
void TKxvPlayer::SETHOLDING(bool on) {
  Holding = on && Playing && !Ended;
  if (CurveData) CurveData->Hold = Holding;
}

bool TKxvPlayer::GETHOLDING() const { return Playing && Holding && !Ended; }

void TKxvPlayer::UPDATEVOL() {
  if (!Playing) return;
  const int32_t lead = Host->GETVOLLEAD();
  const int32_t mm = Host->GETVOLMM();
  Synth->VOL100(0, lead);
  Synth->VOL100(15, lead);
  Synth->VOL100(33, mm);
  Synth->VOL100(35, std::max(lead, mm));
  Synth->FLUSH();
}

// A curve sets its tempo with each bar, so only plain mode is changed here.
void TKxvPlayer::UPDATEMM() {
  if (!Playing || APPCLOSING(false) || curveMode()) return;
  Synth->SETSPEED(CurveData->PlainMM * 100, false);
}

// The settings written to CurveData stay there after the pass.
void TKxvPlayer::PLAYPROGRESSDEMO(int32_t mm) {
  if (!CurveData) return;
  CurveData->UseCurve = false;
  CurveData->PlainMM = mm;
  CurveData->InitialCueBeats = 0;
  CurveData->LoopCueBeats = 0;
  CurveData->LoopsPerPoint = 1;
  CurveData->PlainLoopLimit = 1;
  PLAY(false, false, 0, 0);
}

// ------------------------------------------------------------ samples

void TKxvPlayer::startSample() {
  // Speed 10000 with tempo 60 makes one beat a second, so QADVANCE(7) in the callers holds the
  // note for seven seconds.
  Synth->STOP();
  handlerInstalled_ = false;
  Synth->START(false, false, 10000);
  Synth->QSTART(Synth->GETTICK(100), 0, 0);
  Synth->QTEMPO(60, 0);
}

void TKxvPlayer::PLAYTUNINGNOTE(int32_t note, int32_t offset, int32_t pitch) {
  if (!Synth || !Host) return;
  startSample();
  queueVolumes();
  Synth->QPATCH(11, 24, 0);
  Synth->QPITCH(11, pitch);
  Synth->QNOTE(11, note + offset, 120, 0);
  Synth->QADVANCE(7);
  Synth->QNOTE(11, note + offset, 0, 0);
  Synth->FLUSH();
}

void TKxvPlayer::PLAYSAMPLELEAD() {
  if (!Synth || !Host) return;
  startSample();
  queueVolumes();
  Synth->QPATCH(15, Host->GETAXEPATCH(), 0);
  Synth->QPITCH(15, Host->GETTUNINGCENTS());
  const int32_t note = 60 + Host->GETTUNINGSEMITONES();
  Synth->QNOTE(15, note, 120, 0);
  Synth->QADVANCE(7);
  Synth->QNOTE(15, note, 0, 0);
  Synth->FLUSH();
}

void TKxvPlayer::PLAYSAMPLEMM() {
  if (!Synth || !Host) return;
  startSample();
  const int32_t note = Host->GETMMNOTE();
  // The louder of both volumes, but at least 40: volumes of 10 and 20 still give 40.
  Synth->QVOL100(35, std::max({40, Host->GETVOLLEAD(), Host->GETVOLMM()}), 0);
  Synth->QNOTE(35, note, 120, 0);
  Synth->QADVANCE(7);
  Synth->QNOTE(35, note, 0, 0);
  Synth->FLUSH();
}
