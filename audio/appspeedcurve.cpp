/*
 * Steps a playback run through its repetitions and speed points. RT_START puts the run on
 * BeginPoint, RT_MM then gives the tempo, and RT_GONEXT moves on after a repetition until it
 * returns false; it does not end the run, which is left to RT_STOP. The stepping mode is copied
 * from UseCurve at the start, so a later change of that flag does not alter how the run advances.
 */
#include "audio/appspeedcurve.h"

#include <algorithm>

#include "foundation/apputils.h"
#include "platform/gui/gui_winctrls.h"

TSpeedCurveData::TSpeedCurveData(TComponent* owner) : TComponent(owner) {}

void TSpeedCurveData::changed() {
  // Two separate try blocks, so a failing repaint does not keep OnChange from being called.
  try {
    if (Control) Control->Invalidate();
  } catch (...) {
  }
  try {
    if (OnChange) OnChange(this);
  } catch (...) {
  }
}

int32_t TSpeedCurveData::tempoAt(int32_t point) const {
  if (point < 0 || static_cast<size_t>(point) >= Tempi.size()) return 0;
  return Tempi[static_cast<size_t>(point)];
}

bool TSpeedCurveData::RT_START(bool force, TNotifyEvent listener) {
  OnPlainMMChange = nullptr;
  if (RtRunning && !force) return false;
  RtCurveMode = UseCurve;
  if (!RtCurveMode) OnPlainMMChange = std::move(listener);
  RtRunning = true;
  RtPoint = BeginPoint;
  RtLoop = 0;
  changed();
  return true;
}

bool TSpeedCurveData::RT_STOP() {
  OnPlainMMChange = nullptr;
  if (!RtRunning) return false;
  RtRunning = false;
  RtPoint = 0;
  RtLoop = 0;
  changed();
  return true;
}

bool TSpeedCurveData::RT_CANNEXT() const {
  if (!RtRunning) return false;
  // RtLoop counts from 0: with PlainLoopLimit 3, another repetition is allowed at RtLoop 0 and 1
  // but not at 2.
  if (!RtCurveMode) return !(PlainLoopLimit > 0 && RtLoop + 1 >= PlainLoopLimit);
  if (RtPoint < BeginPoint) return true;
  if (RtPoint > EndPoint) return false;
  if (RtPoint == EndPoint) return Hold || RtLoop < LoopsPerPoint - 1;
  return true;
}

bool TSpeedCurveData::RT_GONEXT() {
  if (!RT_CANNEXT()) return false;
  if (!RtCurveMode) {
    ++RtLoop;
    return true;
  }
  if (RtPoint < BeginPoint) {
    RtLoop = 0;
    RtPoint = BeginPoint;
  } else if (RtPoint == EndPoint) {
    ++RtLoop;
  } else {
    // With points 0 to 1 and LoopsPerPoint 2, point/loop runs 0/0, 0/1, 1/0, 1/1, and the next
    // call is refused.
    ++RtLoop;
    if (!Hold && RtLoop >= LoopsPerPoint) {
      ++RtPoint;
      RtLoop = 0;
    }
  }
  changed();
  return true;
}

int32_t TSpeedCurveData::RT_MM() const { return RtRunning ? CURRENTMM(RtPoint) : 0; }

int32_t TSpeedCurveData::CURRENTMM(int32_t point) const {
  return UseCurve ? tempoAt(point) : PlainMM;
}

int32_t TSpeedCurveData::GETFIRSTMM() const { return CURRENTMM(BeginPoint); }

void TSpeedCurveData::SETACTIVELOOP(int32_t n) {
  ActiveLoop = n;
  try {
    if (Control) Control->Invalidate();
  } catch (...) {
  }
}

void TSpeedCurveData::SETAUDIOVOL100(int32_t v) { AudioVol100 = std::clamp(v, 0, 100); }

float TSpeedCurveData::AUDIOVOL1() const { return static_cast<float>(AudioVol100) / 100.0f; }

void TSpeedCurveData::PLAINMMCHANGED(int32_t mm) {
  PlainMM = mm;
  if (!RtRunning || RtCurveMode || !OnPlainMMChange) return;
  try {
    // Called through a copy, because the listener may clear OnPlainMMChange, for instance by
    // stopping the run.
    const TNotifyEvent listener = OnPlainMMChange;
    listener(this);
  } catch (...) {
  }
}

std::string TSpeedCurveData::GETHOLDORLOOPTEXT() const {
  if (Hold) return "HOLD";
  if (RtCurveMode && LoopsPerPoint > 1) return INTTOSTR(ActiveLoop) + "/" + INTTOSTR(LoopsPerPoint);
  return "";
}

// Tempi count as percentages of normal speed. A 10000 ms passage with two loops at points of 50
// and 100 gives 40000 + 20000 ms, so 60 seconds.
int64_t TSpeedCurveData::AUDIOESTSEC(int64_t ms) const {
  if (!UseCurve) {
    if (PlainMM < 10) return 0;
    int64_t length = ms;
    if (PlainLoopLimit > 1) length *= PlainLoopLimit;
    return length * 100 / PlainMM / 1000;
  }
  if (EndPoint < 0 || static_cast<size_t>(EndPoint) >= Tempi.size()) return 0;
  const int64_t loops = LoopsPerPoint == 0 ? 1 : LoopsPerPoint;
  int64_t sum = 0;
  for (int32_t point = BeginPoint; point <= EndPoint; ++point) {
    const int32_t tempo = tempoAt(point);
    if (tempo < 10) return 0;
    sum += loops * ms * 100 / tempo;
  }
  return sum / 1000;
}
