// The Drills page of the home tab: a table of the user's drills (trainer,
// time and title); a double click on a row opens the drill's tab (in the
// background while Ctrl is held).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "shell/cvn_frames.h"

class TCvnDrill;
class TListView;
class TTreeView;

class TCvnHomeDrills : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;

  TListView* LV = nullptr;
  TTreeView* TreeView1 = nullptr;  // stays empty

  // Fills the table from the administrator's drill list, in list order.
  void LOAD2();
  // Appends the drill's row; answers its index.
  int32_t ADDDRILL(TCvnDrill* drill);
  // The drill of a row; nullptr outside the rows or when it is gone.
  TCvnDrill* DRILL(int32_t row) const;
  // Opens the selected row's drill.
  void LVDBLCLICK(TObject* sender);

  void ONCREATE() override;
  bool RELOADSYNC() override;
};
