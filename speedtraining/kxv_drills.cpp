/*
 * Loads and saves one speed curve per drill. SPEEDCURVENODE has to come first: it makes the
 * drill's node current through Obj, and LOADCURVE and SAVECURVE work on that node or do nothing
 * when it is no longer a child.
 */
#include "speedtraining/kxv_drills.h"

#include "foundation/appxml.h"

TXMLNode* TKxvDrills::DRILLSNODE() { return GETDATA()->FINDNODE("drills", true); }

TXMLNode* TKxvDrills::current() {
  TXMLNode* drills = DRILLSNODE();
  // Obj is not owned: take it only while it is still one of the children.
  for (TXMLNode* child : drills->Children())
    if (child == drills->Obj) return child;
  return nullptr;
}

TXMLNode* TKxvDrills::SPEEDCURVENODE(int32_t drill) {
  TXMLNode* drills = DRILLSNODE();
  TXMLNode* node = drills->FINDNODE("C" + std::to_string(drill), true);
  node->STemp = std::to_string(drill);
  drills->Obj = node;
  LOADCURVE();
  // Set after LOADCURVE, which replaces the attributes and would remove an earlier default.
  if (node->GETATTRIBUTE("sc").empty()) node->SETATTRIBUTE("sc", "1");
  return node;
}

void TKxvDrills::LOADCURVE() {
  if (TXMLNode* node = current()) node->SETATTRIBUTESCS(Values->GETSTR(node->Name));
}

void TKxvDrills::SAVECURVE() {
  if (TXMLNode* node = current()) Values->SETSTR(node->Name, node->GETATTRIBUTESCS());
}
