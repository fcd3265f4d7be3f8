#include "shell/cvn_drills.h"

TUserDrills::~TUserDrills() { CLEAR(); }

void TUserDrills::LOAD(const std::string&) { CLEAR(); }

void TUserDrills::CLEAR() {
  for (TCvnDrill* drill : Drills) drill->FREE();
  Drills.clear();
}

TCvnDrill* TUserDrills::GETDRILLS(int32_t index) const {
  if (index < 0 || index >= COUNT()) return nullptr;
  return Drills[static_cast<size_t>(index)];
}

TCvnDrill* TUserDrills::FINDDRILL(const std::string&) const { return nullptr; }
