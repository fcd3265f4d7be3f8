// KXV_DRILLS: the store of the drills' speed curves ("kxv_drills"): one
// speed-curve node per opened exercise of the catalogue, kept as the value
// "C" + drill id (all the node's attributes as one comma text), so that a
// curve edited for an exercise comes back when it is opened again. Created
// by the speed-trainer administrator with the user's client id as prefix.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "data/apphistory.h"

class TKxvDrills : public TAppHistory {
public:
  using TAppHistory::TAppHistory;

  // The data node's child "drills" (found or made); its Obj is the current
  // curve node.
  TXMLNode* DRILLSNODE();
  // The node "C" + drill under "drills" (found or made), made current and
  // loaded from the store; its "sc" (curve mode) is "1" when it has none,
  // and its STemp holds the drill id.
  TXMLNode* SPEEDCURVENODE(int32_t drill);
  // The current node's attributes replaced by its stored value (all removed
  // for an empty one).
  void LOADCURVE();
  // The current node's attributes stored as its value (only when changed).
  void SAVECURVE();

private:
  TXMLNode* current();
};
