// The user's drills: small exercises stored as files in the user's drills
// folder. The drill files and their pages arrive with the drills' own work;
// until then the list stays empty and no drill is found.
#pragma once

#include <string>
#include <vector>

#include "data/cvn_sync.h"
#include "platform/gui/gui_component.h"

class TCvnDrill : public TCvnSyncFile {};

class TUserDrills : public TComponent {
public:
  explicit TUserDrills(TComponent* owner) : TComponent(owner) {}
  ~TUserDrills() override;
  // Reads the drills of the folder (none yet).
  void LOAD(const std::string& folder);
  void CLEAR();
  int32_t COUNT() const { return static_cast<int32_t>(Drills.size()); }
  TCvnDrill* GETDRILLS(int32_t index) const;
  // The drill with that id; nullptr when none.
  TCvnDrill* FINDDRILL(const std::string& id) const;

  std::vector<TCvnDrill*> Drills;  // owned
};
