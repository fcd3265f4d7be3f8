/*
 * Models a practice speed curve of 17 points, each a level from 0 to 16 that stands for a tempo of
 * BottomSpeed plus level times Step, in hundredths of a beat per minute. Four corners define the
 * shape; CALCCURVE passes them to BUILDABS, which repairs them and fills Levels. Edits end in
 * CHANGED, which writes the node and raises OnChange only if the node really changed and Tag is
 * zero. UPDATESPEEDCURVEDATA copies the outcome to Data for the player. LOAD must run before
 * LOADPROFILE, because it clears the profile speeds.
 */
#include "speedtraining/cvn_speedcurve.h"

#include <algorithm>
#include <cmath>

#include "audio/appspeedcurve.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"

namespace {

// Stored numbers are clamped to the 32-bit range first, so a huge attribute ends at the limit
// instead of wrapping round in the cast.
int32_t attr(const TXMLNode* node, const char* name, int32_t def) {
  return int32_t(std::clamp<int64_t>(node->GETATTRIBUTEDEF(name, def), INT32_MIN, INT32_MAX));
}

}  // namespace

int32_t TSpeedCurveModel::clampPlain(int32_t v) const { return std::clamp(v, 20, AudioMode ? 150 : 300); }

bool TSpeedCurveModel::USESPEEDCURVE() const { return Data && Data->UseCurve; }

bool TSpeedCurveModel::SpinnerVisible(int32_t spinner, bool metronome) const {
  // The metronome flag asks for the plain-tempo twin of a spinner. It must differ from
  // USESPEEDCURVE, so at most one of the two twins is visible.
  if (HoverMode || metronome == USESPEEDCURVE()) return false;
  switch (spinner) {
    case 1: return CueShown();
    case 2: return LoopBeatsShown();
    case 3: return LoopsShown();
    default: return false;
  }
}

// ------------------------------------------------------------ limits and reading

int32_t TSpeedCurveModel::MMSPEEDMIN() const { return MMMin * 100; }
int32_t TSpeedCurveModel::MMSPEEDMAX() const { return (AudioMode ? MMMaxAudio : MMMax) * 100; }
// Leaves room for 16 full steps above the bottom, so the highest level still stays within the
// maximum. With Step 500 the bottom must lie 8000, or 80 beats per minute, below it.
int32_t TSpeedCurveModel::GETMAXBOTTOMSPEED() const { return MMSPEEDMAX() - 16 * Step; }

int32_t TSpeedCurveModel::MAXDM() const {
  int32_t m = 0;
  for (int k = 1; k <= 3; ++k) m = std::max(m, CornerM[size_t(k)] * Step);
  return m;
}

int32_t TSpeedCurveModel::MINDM() const {
  int32_t m = 1000000;
  for (int k = 1; k <= 3; ++k) m = std::min(m, CornerM[size_t(k)] * Step);
  return m;
}

int32_t TSpeedCurveModel::GETPOINTS(int32_t point) const {
  return point >= 0 && point <= 16 ? Levels[size_t(point)] : 0;
}

// Level 12 with Step 500 and BottomSpeed 4000 gives (6000 + 4000) / 100 = 100 beats per minute.
int32_t TSpeedCurveModel::GETCURVEMM(int32_t point) const { return (GETPOINTS(point) * Step + BottomSpeed) / 100; }

int32_t TSpeedCurveModel::GETCORNERY(int32_t corner) const {
  if (corner < 1 || corner > 4) return 0;
  return std::max(CornerM[size_t(corner)], 0);
}

int32_t TSpeedCurveModel::GETCORNERX(int32_t corner) const {
  if (corner <= 1) return 0;
  if (corner >= 4) return 16;
  const int32_t previous = GETCORNERX(corner - 1);
  const int32_t stored = CornerN[size_t(corner)];
  // A corner 3 stored two or more points before corner 2 is moved to three points after it: corner
  // 2 at 8 and a stored 6 give 11. A stored 7 or 8 is returned as it is, and BUILDABS then pulls
  // corner 2 back to 6 or 7.
  return stored <= previous - 2 ? previous + 3 : stored;
}

bool TSpeedCurveModel::POSITIONSELECTED(int32_t point) const { return point >= BeginPoint && point <= EndPoint; }

// ------------------------------------------------------------ building

void TSpeedCurveModel::BUILDABS(int32_t level1, int32_t level2, int32_t level3, int32_t point2, int32_t point3,
                                int32_t dragged) {
  level1 = std::clamp(level1, 0, 16);
  level2 = std::clamp(level2, 0, 16);
  level3 = std::clamp(level3, 0, 16);
  // These four lines leave 1 <= point2 < point3 <= 16, so the first two segments have at least one
  // point each and their division by n is valid.
  if (point3 > 16) point3 = 16;
  if (point2 >= point3) point2 = point3 - 1;
  if (point2 < 1) point2 = 1;
  if (point3 <= point2) point3 = point2 + 1;
  beginUpdate();
  // Index 0 is unused, so corner numbers index directly. Corner 4 sits at point 16 and repeats
  // corner 3's level, which makes the tail flat.
  CornerN = {0, 0, point2, point3, 16};
  CornerM = {0, level1, level2, level3, level3};
  size_t at = 0;
  Levels[at++] = uint8_t(level1);
  // Each segment leaves out its start, already written by the one before; 1 + 16 entries fill
  // Levels. Integer division drops fractions: from 0 to 5 over 2 points gives 2, 5. When point3 is
  // 16 the last segment has n = 0 and its loop never divides.
  auto segment = [&](int32_t a, int32_t b, int32_t n) {
    for (int32_t i = 1; i <= n && at < Levels.size(); ++i) Levels[at++] = uint8_t(i * (b - a) / n + a);
  };
  segment(level1, level2, point2);
  segment(level2, level3, point3 - point2);
  segment(level3, level3, 16 - point3);
  DraggedPoint = dragged;
  endUpdate();
  CHANGED();
}

void TSpeedCurveModel::CALCCURVE() {
  BUILDABS(GETCORNERY(1), GETCORNERY(2), GETCORNERY(3), GETCORNERX(2), GETCORNERX(3), DraggedPoint);
}

void TSpeedCurveModel::DEFAULTCURVESHAPE(bool audio) {
  beginUpdate();
  // With the bottom and step that DEFAULTCURVE sets, the corners are 70, 110 and 100 beats per
  // minute for audio and 60, 100 and 80 otherwise.
  if (audio) BUILDABS(4, 12, 10, 8, 10, -1);
  else BUILDABS(4, 12, 8, 8, 12, -1);
  endUpdate();
  if (Tag == 0) UPDATESPEEDCURVEDATA();
}

void TSpeedCurveModel::DEFAULTCURVE() {
  beginUpdate();
  BeginPoint = 0;
  EndPoint = 16;
  if (AudioMode) {
    BottomSpeed = 5000;
    DEFAULTCURVESHAPE(true);
    PlainMM = 100;
  } else {
    BottomSpeed = 4000;
    DEFAULTCURVESHAPE(false);
    PlainMM = 60;
  }
  Step = 500;
  NS1 = 4;
  NS2 = 2;
  NS3 = 1;
  NS1M = 4;
  NS2M = 2;
  NS3M = 0;
  if (Data) {
    // A node without "sc" starts with the curve on here, whereas LOADDATANODE turns it on only for
    // "1".
    Data->UseCurve = Node && Node->GETATTRIBUTE("sc") != "0";
    // Needed after the shape was built, because Step and the beat counts are set later and the
    // copied tempi depend on Step.
    UPDATESPEEDCURVEDATA();
  }
  endUpdate();
}

bool TSpeedCurveModel::ISDEFAULTCURVE() const {
  if (BeginPoint != 0 || EndPoint != 16) return false;
  if (Node && Node->GETATTRIBUTE("u") == "1") return false;
  // Levels are compared as differences, so 4, 12, 8 and 5, 13, 9 both count as default;
  // BottomSpeed is not checked.
  return Step == 500 && CornerM[2] - CornerM[1] == 8 && CornerM[3] - CornerM[2] == -4 && CornerN[2] == 8 &&
         CornerN[3] == 12;
}

// ------------------------------------------------------------ the node

void TSpeedCurveModel::LOAD(TXMLNode* node, int32_t mode) {
  beginUpdate();
  Node = node;
  ProfileSpeed1 = 0;
  ProfileSpeed2 = 0;
  // A node with few attributes opens in curve mode. After reading, a positive mode forces the
  // curve on, a negative one forces it off, and 0 keeps the stored choice.
  if (Node && Node->ATTRIBUTECOUNT() < 9) mode = 1;
  LOADDATANODE();
  if (mode != 0 && Data) Data->UseCurve = mode > 0;
  call(OnLayout);
  // LOADDATANODE may have read only the corners, so Levels must be rebuilt before the tempi are
  // copied to Data below.
  CALCCURVE();
  POSITIONVALIDATE(true, true);
  UPDATESPEEDCURVEDATA();
  if (OnRefresh) OnRefresh(false);
  endUpdate();
}

void TSpeedCurveModel::LOADDATANODE() {
  if (!Node) return;
  // So few attributes mean that no settings were stored, and the default curve is used.
  if (Node->ATTRIBUTECOUNT() <= 4) {
    DEFAULTCURVE();
    return;
  }
  beginUpdate();
  // Step must be read first: SETBOTTOMSPEED clamps against a maximum that depends on it. These
  // setters also reach CHANGED, and a save at this stage would overwrite attributes not yet read.
  SETSTEPSIZE(attr(Node, "step", 500));
  SETBOTTOMSPEED(attr(Node, "m0", 6000));
  SETPOSITIONBEG(attr(Node, "beg", 0));
  SETPOSITIONEND(attr(Node, "end", 16));
  NS1 = std::clamp(attr(Node, "cue", 4), 0, 4);
  NS1M = std::clamp(attr(Node, "cue_m", 4), 0, 4);
  NS2 = std::clamp(attr(Node, "lob", 2), 0, 4);
  NS2M = std::clamp(attr(Node, "lob_m", 2), 0, 4);
  NS3 = std::clamp(attr(Node, "loop", 1), 0, 100);
  NS3M = std::clamp(attr(Node, "loop_m", 0), 0, 100);
  PlainMM = clampPlain(attr(Node, "mm", 90));
  if (Data) Data->UseCurve = Node->GETATTRIBUTE("sc") == "1";
  Groovy = std::clamp(attr(Node, "grv", 0), 0, 4);
  Blur = std::clamp(attr(Node, "blr", 0), 0, 4);
  for (int k = 1; k <= 4; ++k) {
    const std::string m = "m" + std::to_string(k), n = "n" + std::to_string(k);
    // Corner values are taken unchecked; the limits are applied when CALCCURVE runs.
    CornerM[size_t(k)] = attr(Node, m.c_str(), 3 * k);
    CornerN[size_t(k)] = attr(Node, n.c_str(), 3 * k - 3);
  }
  endUpdate();
  UPDATESPEEDCURVEDATA();
  if (Data) Data->RT_STOP();
}

bool TSpeedCurveModel::SAVEDATANODE(bool saveFile) {
  if (!Node) return false;
  // The attribute text before and after is compared, so an edit that changes nothing neither saves
  // the file nor returns true.
  const std::string before = Node->ATTRIBUTES();
  auto put = [this](const char* name, int64_t v) { Node->SETATTRIBUTEINT(name, v); };
  auto putOrRemove = [this](const char* name, int64_t v, int64_t removed) {
    if (v == removed) Node->DELETEATTRIBUTE(name);
    else Node->SETATTRIBUTEINT(name, v);
  };
  put("mm", PlainMM);
  Node->SETATTRIBUTE("sc", USESPEEDCURVE() ? "1" : "0");
  put("m0", BottomSpeed);
  for (int k = 1; k <= 4; ++k) {
    put(("m" + std::to_string(k)).c_str(), CornerM[size_t(k)]);
    put(("n" + std::to_string(k)).c_str(), CornerN[size_t(k)]);
  }
  put("step", Step);
  put("beg", BeginPoint);
  put("end", EndPoint);
  // Values of spinners that this mode does not show are left alone in the node, so another mode's
  // settings survive.
  if (CueShown()) {
    put("cue", NS1);
    put("cue_m", NS1M);
  }
  if (LoopBeatsShown()) {
    put("lob", NS2);
    put("lob_m", NS2M);
  }
  if (LoopsShown()) {
    // A value equal to its reading default is removed instead of written; the removed values here
    // must match the defaults in LOADDATANODE.
    putOrRemove("loop", NS3, 1);
    putOrRemove("loop_m", NS3M, 0);
  }
  putOrRemove("grv", Groovy, 0);
  putOrRemove("blr", Blur, 0);
  if (Node->ATTRIBUTES() == before) return false;
  if (saveFile) Node->PARENTSAVEFILE();
  UPDATESPEEDCURVEDATA();
  return true;
}

bool TSpeedCurveModel::CHANGED() {
  if (Tag != 0 || !SAVEDATANODE(true)) return false;
  call(OnChange);
  return true;
}

void TSpeedCurveModel::MANUALLYMODIFIED() {
  // The mark makes ISDEFAULTCURVE false, so LOADPROFILE no longer fits the curve to a profile.
  if (Node) Node->SETATTRIBUTE("u", "1");
}

// ------------------------------------------------------------ setters

void TSpeedCurveModel::SETBOTTOMSPEED(int32_t value) {
  if (value < MMSPEEDMIN()) value = MMSPEEDMIN();
  else if (value > GETMAXBOTTOMSPEED()) value = GETMAXBOTTOMSPEED();
  if (value == BottomSpeed) return;
  BottomSpeed = value;
  if (OnRefresh) OnRefresh(false);
  CHANGED();
}

void TSpeedCurveModel::SETSTEPSIZE(int32_t value) {
  // A value outside STEPSIZES leaves Step as it was. BottomSpeed is not clamped again here.
  if (std::find(STEPSIZES.begin(), STEPSIZES.end(), value) != STEPSIZES.end()) Step = value;
}

void TSpeedCurveModel::SETCORNERY(int32_t corner, int32_t value) {
  if (corner < 1 || corner > 4 || value < 0 || CornerM[size_t(corner)] == value) return;
  CornerM[size_t(corner)] = value;
  CALCCURVE();
  call(OnRepaint);
  CHANGED();
}

void TSpeedCurveModel::SETCORNERX(int32_t corner, int32_t value) {
  if (value < 0 || (corner != 2 && corner != 3)) return;
  value = corner == 2 ? std::clamp(value, 2, 14) : std::clamp(value, 3, 15);
  if (CornerN[size_t(corner)] == value) return;
  CornerN[size_t(corner)] = value;
  // Corner 2 pushes corner 3 ahead of it: moved to 12 while corner 3 is at 12, it sends corner 3
  // to 13. The limit of 14 keeps that within 15.
  if (corner == 2 && CornerN[3] <= value) CornerN[3] = value + 1;
  CALCCURVE();
  call(OnRepaint);
  CHANGED();
}

bool TSpeedCurveModel::ALLPOINTSMOVE(int32_t delta, bool testOnly) {
  // All corners are tested before one is moved, so a shift happens whole or not at all and the
  // shape is kept.
  for (int k = 1; k <= 4; ++k) {
    const int32_t m = CornerM[size_t(k)] + delta;
    if (m < 0 || m > 16) return false;
  }
  if (!testOnly)
    for (int k = 1; k <= 4; ++k) CornerM[size_t(k)] += delta;
  return true;
}

void TSpeedCurveModel::FASTERSLOWER(int32_t delta) {
  if (!Node) return;
  // Both ways change the tempo by delta steps: by raising the corners or, when one would leave 0
  // to 16, by moving the bottom.
  if (!ALLPOINTSMOVE(delta, false)) SETBOTTOMSPEED(BottomSpeed + delta * Step);
  MANUALLYMODIFIED();
  CENTERVERTICALLY();
  CALCCURVE();
  if (OnRefresh) OnRefresh(false);
  CHANGED();
}

void TSpeedCurveModel::CENTERVERTICALLY() {
  int32_t lowest = 100, highest = 0;
  for (int k = 1; k <= 3; ++k) {
    lowest = std::min(lowest, CornerM[size_t(k)]);
    highest = std::max(highest, CornerM[size_t(k)]);
  }
  int32_t above = 16 - highest, below = lowest;
  bool shifted = false;
  // Taking one level off each corner while the bottom rises by a full step leaves the tempi as
  // they were. Levels 8, 16, 12 have 0 above and 8 below; four rounds give 4, 12, 8 with 4 on both
  // sides.
  while (above < below) {
    if (BottomSpeed >= GETMAXBOTTOMSPEED()) break;
    for (int k = 1; k <= 4; ++k) --CornerM[size_t(k)];
    SETBOTTOMSPEED(BottomSpeed + Step);
    ++above;
    --below;
    shifted = true;
  }
  // The "- 1" stops at a difference of one, since an odd amount of free space can't be split
  // evenly.
  while (below < above - 1) {
    if (MMSPEEDMIN() >= BottomSpeed) break;
    for (int k = 1; k <= 4; ++k) ++CornerM[size_t(k)];
    SETBOTTOMSPEED(BottomSpeed - Step);
    --above;
    ++below;
    shifted = true;
  }
  if (shifted && Tag == 0) {
    CALCCURVE();
    CHANGED();
  }
}

void TSpeedCurveModel::CONVERTCURVE(int32_t oldStep, int32_t newStep) {
  if (oldStep <= 0 || newStep <= 0) return;
  int32_t lowL = 100, highL = -1;
  for (int k = 1; k <= 3; ++k) {
    lowL = std::min(lowL, CornerM[size_t(k)]);
    highL = std::max(highL, CornerM[size_t(k)]);
  }
  // Works from the lowest and highest tempo, which the new step should keep as nearly as it can.
  // Bottom 4000 with levels 4, 12, 8 and a change from 500 to 1000 gives lowT 6000 and highT
  // 10000, so lo = 6 and hi = 10.
  const int32_t lowT = lowL * oldStep + BottomSpeed;
  const int32_t highT = highL * oldStep + BottomSpeed;
  int32_t lo = lowT / newStep, hi = highT / newStep;
  // A coarse step can fold a curve flat. Low and high stay at least one level apart, or two if
  // there was room for a level between them before. Tempi 6000 and 7000 at a new step of 2000 both
  // give 3; hi becomes 4, or 5 in the second case.
  if (hi < lo + 2 && lowL < highL) {
    hi = lo + 1;
    if (oldStep < newStep && lowL + 1 < highL) hi = lo + 2;
  }
  // Trims the range to 16 levels from both ends in turn: a span of 18 loses one at the top, then
  // one at the bottom.
  while (hi - lo > 16) {
    if ((hi - lo) % 2 != 0) ++lo;
    else --hi;
  }
  const int32_t shift = 8 - (lo + hi + 1) / 2;
  int32_t newLow = lo + shift, newHigh = hi + shift;
  while (newHigh >= 16) {
    --newLow;
    --newHigh;
  }
  while (newLow < 0) {
    ++newLow;
    ++newHigh;
  }
  int32_t base = (((lowT + highT) / 2 - 8 * newStep) / newStep) * newStep;
  // Each step taken off the base is paid back with one level, here and in reverse below, so the
  // tempi hold while the base moves into range.
  while (base > MMSPEEDMAX() - 16 * newStep) {
    base -= newStep;
    ++newLow;
    ++newHigh;
  }
  while (base < MMSPEEDMIN()) {
    base += newStep;
    --newLow;
    --newHigh;
  }
  BottomSpeed = base;
  for (int k = 1; k <= 4; ++k) {
    int32_t& m = CornerM[size_t(k)];
    if (m == lowL) {
      m = newLow;
    } else if (m == highL) {
      m = newHigh;
    } else {
      // Corners between the extremes keep their relative height. In the example above, level 8
      // lies halfway from 4 to 12 and so lands halfway from 6 to 10, at 8. The clamp keeps such a
      // corner off both extremes while a level is free between them.
      const double v = newLow + double(newHigh - newLow) * (m - lowL) / double(highL - lowL);
      m = int32_t(std::round(v));
      if (newLow + 1 < newHigh) m = std::clamp(m, newLow + 1, newHigh - 1);
    }
  }
  Step = newStep;
  CALCCURVE();
  if (OnRefresh) OnRefresh(false);
  CHANGED();
}

void TSpeedCurveModel::STEPPLUSMINUS(bool plus) {
  if (!Node || !USESPEEDCURVE()) return;
  const auto it = std::find(STEPSIZES.begin(), STEPSIZES.end(), Step);
  if (it == STEPSIZES.end()) return;
  const size_t i = size_t(it - STEPSIZES.begin());
  // Plus takes the entry before the current one in STEPSIZES and minus the one after, so the order
  // of that table matters. At either end nothing happens.
  if (plus ? i == 0 : i + 1 >= STEPSIZES.size()) return;
  MANUALLYMODIFIED();
  CONVERTCURVE(Step, STEPSIZES[plus ? i - 1 : i + 1]);
}

// ------------------------------------------------------------ selection

void TSpeedCurveModel::SETPOSITION(int32_t begin, int32_t end) {
  // A negative value means "not given" and keeps the current end of the selection.
  if (begin >= 0) BeginPoint = begin;
  if (end >= 0) EndPoint = end;
  POSITIONVALIDATE(begin >= 0, end >= 0);
}

void TSpeedCurveModel::SETPOSITIONBEG(int32_t begin) { SETPOSITION(begin, -1); }
void TSpeedCurveModel::SETPOSITIONEND(int32_t end) { SETPOSITION(-1, end); }

void TSpeedCurveModel::POSITIONVALIDATE(bool beginGiven, bool endGiven) {
  BeginPoint = std::clamp(BeginPoint, 0, 13);
  EndPoint = std::clamp(EndPoint, 3, 16);
  // The selection spans at least 3 steps, or four points. The end the caller gave stays and the
  // other moves: begin 10 with end 11 gives end 13, while a new end 5 with begin 4 gives begin 2.
  if (EndPoint - BeginPoint < 3) {
    if (endGiven) {
      BeginPoint = EndPoint - 3;
      if (BeginPoint < 0) {
        BeginPoint = 0;
        EndPoint = 3;
      }
    } else {
      EndPoint = BeginPoint + 3;
      if (EndPoint > 16) {
        EndPoint = 16;
        BeginPoint = 13;
      }
    }
  }
  (void)beginGiven;
  call(OnHitAreas);
  UPDATEESTTIME();
  CHANGED();
}

// ------------------------------------------------------------ profile

void TSpeedCurveModel::LOADPROFILE(int64_t tempo1, int64_t tempo2, bool fit) {
  if (tempo1 < 1 || tempo2 < tempo1) tempo1 = tempo2 = 0;
  // Stored values may be anything: 64-bit arithmetic, and a fit only for
  // tempi within the editor's range.
  tempo1 = std::min<int64_t>(tempo1, INT64_MAX / 200);
  // The limit of INT64_MAX / 200 lets both speeds be multiplied by 100 and then added without
  // overflow.
  tempo2 = std::min<int64_t>(tempo2, INT64_MAX / 200);
  ProfileSpeed1 = tempo1 * 100;
  ProfileSpeed2 = tempo2 * 100;
  if (fit && ISDEFAULTCURVE() && MMSPEEDMIN() <= ProfileSpeed1 && ProfileSpeed1 < ProfileSpeed2 &&
      ProfileSpeed2 <= MMSPEEDMAX()) {
    const int32_t bottom0 = BottomSpeed;
    const auto levels0 = CornerM;
    // n is the level at which the profile's mean tempo lies; the loops bring it to 7 or 8, the
    // middle of the scale. A profile of 120 to 140 with bottom 4000 and Step 500 gives (13000 -
    // 4000) / 500 = 18, so the bottom should rise ten steps to 9000.
    int64_t n = ((ProfileSpeed1 + ProfileSpeed2) / 2 - BottomSpeed) / Step;
    while (n > 8) {
      // 17 steps are needed, not 16, because the bottom is about to rise by one. Once it cannot,
      // the corners move instead, until they too reach their limit.
      if (BottomSpeed <= MMSPEEDMAX() - 17 * Step) BottomSpeed += Step;
      else if (!ALLPOINTSMOVE(+1, false)) break;
      --n;
    }
    while (n < 7) {
      if (BottomSpeed >= MMSPEEDMIN() + Step) BottomSpeed -= Step;
      else if (!ALLPOINTSMOVE(-1, false)) break;
      ++n;
    }
    if (BottomSpeed != bottom0 || CornerM != levels0) {
      CALCCURVE();
      POSITIONVALIDATE(true, true);
      if (OnRefresh) OnRefresh(true);
      CHANGED();
    }
  }
  call(OnRepaint);
}

// ------------------------------------------------------------ settings of the current mode

void TSpeedCurveModel::SETPLAINMM(int32_t tempo) {
  beginUpdate();
  PlainMM = clampPlain(tempo);
  endUpdate();
}

// The curve and the plain metronome keep separate counts; this setter and the next two change only
// the one for the current mode.
void TSpeedCurveModel::SETCUEBEATS(int32_t n) {
  beginUpdate();
  (USESPEEDCURVE() ? NS1 : NS1M) = std::clamp(n, 0, 4);
  endUpdate();
}

void TSpeedCurveModel::SETLOOPBEATS(int32_t n) {
  beginUpdate();
  (USESPEEDCURVE() ? NS2 : NS2M) = std::clamp(n, 0, 4);
  endUpdate();
}

void TSpeedCurveModel::SETLOOPCOUNT(int32_t n) {
  beginUpdate();
  (USESPEEDCURVE() ? NS3 : NS3M) = std::clamp(n, 0, 100);
  endUpdate();
}

void TSpeedCurveModel::SETSELBEATCOUNT(int32_t beats) {
  SelBeatCount = beats;
  UPDATEESTTIME();
}

void TSpeedCurveModel::SETSELAUDIOMSEC(int64_t ms) {
  if (ms == SelAudioMSec) return;
  SelAudioMSec = ms;
  UPDATEESTTIME();
}

// ------------------------------------------------------------ estimate, image, id

std::string TSpeedCurveModel::FORMATESTTIME(int64_t n) {
  // 3725 seconds give "2:05", padded to "02:05", and with the hour in front "1:02:05".
  std::string text = std::to_string(n / 60 % 60) + ":" + ZFILL(n % 60, 2);
  while (text.size() < 5) text = "0" + text;
  if (n / 3600 > 0) text = std::to_string(n / 3600) + ":" + text;
  return text;
}

void TSpeedCurveModel::UPDATEESTTIME() {
  if (!Node) {
    EstTimeVisible = false;
    call(OnEstTime);
    return;
  }
  // A blank stands for no estimate: nothing selected, less than a second of audio, or a tempo that
  // cannot be divided by.
  std::string text = " ";
  if (AudioMode) {
    if (SelAudioMSec > 0 && Data) {
      const int64_t s = Data->AUDIOESTSEC(SelAudioMSec);
      if (s >= 1) text = FORMATESTTIME(s);
    }
  } else if (SelBeatCount > 0) {
    double s = 0;
    bool valid = true;
    if (USESPEEDCURVE()) {
      for (int32_t p = BeginPoint; p <= EndPoint; ++p) {
        const int32_t tempo = GETCURVEMM(p);
        if (tempo <= 0) {
          valid = false;
          break;
        }
        const int32_t cue = CueShown() ? (p == BeginPoint ? NS1 : NS2) : 0;
        // Every selected point is played NS3 times, with its cue beats counted each time. 16 beats
        // with a cue of 4 at tempo 60, played once, take 20 seconds.
        s += double(NS3) * (cue + SelBeatCount) * 60.0 / tempo;
      }
    } else if (PlainMM > 0) {
      const int32_t cue = CueShown() ? NS1M : 0;
      s = (cue * 60.0 + SelBeatCount * 60.0) / PlainMM;
      // The first pass, with its own cue, is already counted, so only the repeats are added. At
      // tempo 60 with 16 beats, cue 4, loop cue 2 and 3 loops, that is 20 + 2 * 18 = 56 seconds.
      if (LoopsShown() && NS3M > 1) {
        const int32_t loopCue = LoopBeatsShown() ? NS2M : 0;
        s += (loopCue * 60.0 + SelBeatCount * 60.0) / PlainMM * (NS3M - 1);
      }
    } else {
      valid = false;
    }
    if (valid) text = FORMATESTTIME(int64_t(std::nearbyint(s)));
  }
  if (EstTimeText != text) EstTimeText = text;
  EstTimeVisible = !HoverMode;
  call(OnEstTime);
}

void TSpeedCurveModel::UPDATESPEEDCURVEDATA() {
  if (!Data) return;
  // A hidden spinner must not affect playback, so its value falls back to 0 cue beats or 1 loop.
  // The second test overrides that with the plain-tempo value when that twin is the visible one.
  Data->InitialCueBeats = SpinnerVisible(1, false) ? NS1 : 0;
  if (SpinnerVisible(1, true)) Data->InitialCueBeats = NS1M;
  Data->LoopCueBeats = SpinnerVisible(2, false) ? NS2 : 0;
  if (SpinnerVisible(2, true)) Data->LoopCueBeats = NS2M;
  Data->LoopsPerPoint = SpinnerVisible(3, false) ? NS3 : 1;
  if (SpinnerVisible(3, true)) Data->LoopsPerPoint = NS3M;
  Data->PlainMM = PlainMM;
  Data->BeginPoint = BeginPoint;
  Data->EndPoint = EndPoint;
  // Holds 18 entries, of which 0 to 16 are filled; the last stays 0.
  Data->Tempi.assign(18, 0);
  for (int32_t p = 0; p <= 16; ++p) Data->Tempi[size_t(p)] = GETCURVEMM(p);
}

std::string TSpeedCurveModel::GETID() const {
  if (!Node) return std::string();
  // Skips the first character of the node's name and takes up to four after it: "x0123" gives
  // "0123". If one of them is not a digit, the "id" attribute is used, and after that STemp.
  const std::string digits = Node->Name.size() > 1 ? Node->Name.substr(1, 4) : std::string();
  bool number = !digits.empty();
  for (char c : digits) number = number && c >= '0' && c <= '9';
  if (number) return digits;
  const std::string id = Node->GETATTRIBUTE("id");
  return id.empty() ? Node->STemp : id;
}
