// Window placement in a node: position, size and maximised state, with a
// history entry per monitor configuration.
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_controls.h"

namespace {

// Writes the form's placement onto target; node is the one the save was
// called on, which gets the time stamp.
void writePlacement(TXMLNode& node, TXMLNode& target, TForm& form, const std::string& sig) {
  const bool maximised = form.WindowState() == wsMaximized;
  const std::string prefix = maximised ? "mx_" : "";
  target.SETATTRIBUTE("mx", maximised ? "1" : "0");
  target.SETATTRIBUTEINT(prefix + "lx", form.Left());
  target.SETATTRIBUTEINT(prefix + "ty", form.Top());
  target.SETATTRIBUTEINT(prefix + "wx", form.Width());
  target.SETATTRIBUTEINT(prefix + "hy", form.Height());
  node.SETTIMESTAMP("now");
  target.SETATTRIBUTE("sig", sig);
  // Older layouts kept these values as children.
  for (int32_t i = target.Count() - 1; i >= 0; --i)
    if (target.GETNODE(i)->Name != "history") target.DELETENODE(i);
}

int32_t storedInt(TXMLNode& node, const std::string& name, int64_t def) {
  return static_cast<int32_t>(STRTOINT64(node.VALORATTR(name), def));
}

}  // namespace

bool TXMLNode::FORMPOSSAVE(TForm* form, bool saveNow) {
  if (!form) return false;
  const std::string sig = MONITORSSIGNATURE();
  writePlacement(*this, *this, *form, sig);
  if (FORMVISIBLEPERCENT(form) > 97) {
    TXMLNode* history = FOCN("history");
    for (int32_t i = history->Count() - 1; i >= 0; --i)
      if (history->GETNODE(i)->GETATTRIBUTE("sig") == sig) history->DELETENODE(i);
    history->SORTBYNAME(false, false, false);
    while (history->Count() > 30) history->DELETENODE(0);
    TXMLNode* entry = history->ADDNEWNODE("T" + XMLTIMESTAMPNOW());
    if (entry) writePlacement(*this, *entry, *form, sig);
  }
  if (saveNow) PARENTSAVEFILE();
  return true;
}

int32_t TXMLNode::FORMPOSLOAD(TForm* form, bool keepInView, int32_t defaultMode) {
  int32_t result = 0;
  if (!form) return result;
  const bool resizable = VAL("noresize") != "1";
  const std::string sig = MONITORSSIGNATURE();
  if (GETATTRIBUTE("sig") != sig) {
    if (TXMLNode* history = FINDNODE("history", false)) {
      for (TXMLNode* entry : history->Children())
        if (entry->GETATTRIBUTE("sig") == sig)
          return entry->FORMPOSLOAD(form, keepInView, defaultMode);
    }
  }
  TMonitor primary;
  PRIMARYMONITOR(primary);
  if (HASATTRIBUTE("lx") || FINDNODE("lx", false)) {
    form->SetPosition(poDesigned);
    const int32_t left = storedInt(*this, "lx", 0);
    const int32_t top = storedInt(*this, "ty", 0);
    int32_t width = form->Width(), height = form->Height();
    if (resizable) {
      width = storedInt(*this, "wx", R_WIDTH(primary.BoundsRect));
      height = storedInt(*this, "hy", R_HEIGHT(primary.BoundsRect));
    }
    form->SetBounds(left, top, width, height);
    result = 1;
  }
  if (resizable && VALORATTR("mx") == "1") {
    // The window's geometry while it was maximised goes first: where no
    // window manager maximises it, it comes back at that size.
    if (result == 0 && HASATTRIBUTE("mx_wx") && HASATTRIBUTE("mx_hy")) {
      form->SetPosition(poDesigned);
      form->SetBounds(storedInt(*this, "mx_lx", 0), storedInt(*this, "mx_ty", 0),
                      storedInt(*this, "mx_wx", R_WIDTH(primary.BoundsRect)),
                      storedInt(*this, "mx_hy", R_HEIGHT(primary.BoundsRect)));
    }
    form->SetWindowState(wsMaximized);
    return 2;
  }
  if (result == 0 && defaultMode > 0) {
    form->SetPosition(poDesigned);
    TRect area = primary.WorkareaRect;
    INFLATERECT(area, -8, -8);
    int32_t width = form->Width(), height = form->Height();
    if (resizable) {
      TSizeConstraints c = form->Constraints();
      c.MinWidth = std::min(c.MinWidth, R_WIDTH(area));
      c.MinHeight = std::min(c.MinHeight, R_HEIGHT(area));
      form->SetConstraints(c);
      width = R_WIDTH(area);
      height = R_HEIGHT(area);
    }
    form->SetBounds(area.Left, area.Top, width, height);
    return defaultMode;
  }
  if (keepInView && FORMVISIBLEPERCENT(form) < 98) {
    KEEPFORMINVIEW(form);
    result = 3;
  } else {
    form->SetWindowState(wsNormal);
  }
  return result;
}
