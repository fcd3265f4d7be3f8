#include "home/cvn_home_drills.h"

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_comctrls.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_drills.h"
#include "ui/cvn_hv.h"

void TCvnHomeDrills::ONCREATE() {
  LV = new TListView(this);
  LV->SetName("LV");
  LV->SetParent(this);
  LV->SetAlign(alClient);
  LV->SetColumns({"Trainer", "Time", "Title"});
  LV->OnDblClick = [this](TObject* sender) { LVDBLCLICK(sender); };
  TreeView1 = new TTreeView(this);
  TreeView1->SetName("TreeView1");
  TreeView1->SetParent(this);
  TreeView1->SetVisible(false);
  CREATEMYHV();
  if (FHV) {
    FHV->SetAlign(alClient);
    FHV->SetVisible(false);
  }
  LOAD2();
  TCvnFrame::ONCREATE();
}

void TCvnHomeDrills::LOAD2() {
  if (!LV) return;
  TUserDrills* drills = CVNADMIN ? CVNADMIN->FDrills : nullptr;
  ++FLoading;
  LV->BeginUpdate();
  LV->Clear();
  if (drills)
    for (int32_t i = 0; i < drills->COUNT(); ++i)
      if (TCvnDrill* drill = drills->GETDRILLS(i)) ADDDRILL(drill);
  LV->EndUpdate();
  --FLoading;
}

int32_t TCvnHomeDrills::ADDDRILL(TCvnDrill* drill) {
  if (!LV || !drill) return -1;
  return LV->AddItem({drill->TYPECODE(), "00:00", drill->GETTITLE()}, drill->Handle());
}

TCvnDrill* TCvnHomeDrills::DRILL(int32_t row) const {
  if (!LV || row < 0 || row >= LV->Count()) return nullptr;
  // The row keeps the drill's handle: a drill freed meanwhile is no longer
  // found, and only a drill of the administrator's list is opened.
  auto* drill = dynamic_cast<TCvnDrill*>(TObject::FromHandle(LV->ItemHandle(row)));
  TUserDrills* drills = CVNADMIN ? CVNADMIN->FDrills : nullptr;
  if (!drill || !drills) return nullptr;
  for (int32_t i = 0; i < drills->COUNT(); ++i)
    if (drills->GETDRILLS(i) == drill) return drill;
  return nullptr;
}

void TCvnHomeDrills::LVDBLCLICK(TObject*) {
  if (!LV || !CVNADMIN) return;
  TCvnDrill* drill = DRILL(LV->ItemIndex());
  if (!drill) return;
  TOwnCall call(this);
  CVNADMIN->OPENTAB(drill->TABCODE(), (platform::KeyboardShift() & ssCtrl) == 0);
}

bool TCvnHomeDrills::RELOADSYNC() {
  LOAD2();
  return true;
}
