// APPSCOREPAINTER: the user's recent answers as a row of small symbols,
// newest first: a green plus for a right answer ("1", "Y"), a red minus for a
// wrong one ("0", "E", "N", "X"); other characters take no room. The newest
// symbol shows a quarter of a second after it was added.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/gui_component.h"
#include "platform/gui/gui_controls.h"

class TScorePainter : public TComponent {
public:
  explicit TScorePainter(TComponent* owner = nullptr);

  // The control of the last paint (its handle; 0 for none), the target of
  // invalidation.
  uint64_t PaintControl = 0;
  // Result characters, newest first.
  std::string Streak;
  // The first symbol has just changed and waits for its delay.
  bool NewResult = false;
  // When the waiting symbol is to appear, in GETTICKCOUNT64 milliseconds;
  // 0: nothing waits.
  int64_t ShowAt = 0;
  // Batch depth; above 0 no invalidation.
  int32_t UpdateCount = 0;
  // Symbols after the first get smaller.
  bool ShrinkTail = false;

  void SETSTREAK(const std::string& text);
  void ADDSTREAK(char ch);
  // Paints the row centred in the rectangle of the control's canvas (a
  // graphic or custom control's, during its paint event); a control without
  // a canvas gets nothing painted.
  void PAINT(TControl* control, const TRect& rect);
  // Invalidates once the waiting symbol's time has passed.
  void TICK();
  void BEGINUPDATE() { ++UpdateCount; }
  // Does not repaint.
  void ENDUPDATE() { --UpdateCount; }
  void INVALIDATE();
};
