/*
 * Calls with positive and negative deltas share one count and one panel: the first that finds a
 * main form after start-up makes the panel, later ones recentre it, and the one reaching 0 deletes
 * it.
 */
#include "shell/cvn_loading.h"

#include <algorithm>

#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_winctrls.h"

namespace {
int32_t loadingCount = 0;
TPanel* loadingPanel = nullptr;
uint64_t loadingHandle = 0;  // the panel's handle: its owner may free it first

TPanel* livePanel() {
  // Compares addresses only, so a freed panel is never dereferenced.
  if (loadingPanel && TObject::FromHandle(loadingHandle) != loadingPanel) loadingPanel = nullptr;
  return loadingPanel;
}
}  // namespace

TPanel* LOADINGPANEL() { return livePanel(); }

int32_t CVNLOADING(int32_t delta) {
  // A -1 at 0 stays 0, so the next +1 still gives 1.
  loadingCount = std::max(0, loadingCount + delta);
  TPanel* panel = livePanel();
  if (loadingCount <= 0) {
    // Cleared before the delete, so LOADINGPANEL answers nullptr while the panel goes.
    loadingPanel = nullptr;
    if (panel) {
      panel->SetVisible(false);
      delete panel;
    }
    return loadingCount;
  }
  if (APPSTARTING(false)) return loadingCount;
  TForm* form = platform::Application().MainForm();
  if (!form) return loadingCount;
  bool made = false;
  if (!panel) {
    panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetParentBackground(false);
    panel->SetColor(0xFFFFFF);
    panel->Font().SetColor(0x008000);
    panel->Canvas().Font.Style = 0;
    const std::string caption = _S("... loading page ...");
    panel->SetCaption(caption);
    const int32_t h = panel->Canvas().TextHeight(caption) + 16;
    const int32_t w = panel->Canvas().TextWidth(caption) + 64;
    panel->SetBounds(0, 4, w, h);
    loadingPanel = panel;
    loadingHandle = panel->Handle();
    made = true;
  }
  panel->SetLeft((form->Width() - panel->Width()) / 2);
  panel->SetVisible(true);
  panel->BringToFront();
  // Messages run here may call CVNLOADING again; the panel and its handle are already stored, so
  // no second one is made.
  if (made) {
    panel->Repaint();
    panel->Update();
    PROCESSMESSAGES();
  }
  return loadingCount;
}
