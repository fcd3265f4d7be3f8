// Window placement in a node: position, size and maximised state, with a
// history entry per monitor configuration.
#include <algorithm>
#include <vector>

#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_controls.h"

namespace {

// A stored number as written, 64 bits wide: a value beyond 32 bits is
// fitted by the caller, never wrapped.
int64_t storedInt(TXMLNode& node, const std::string& name, int64_t def) {
  return STRTOINT64(node.VALORATTR(name), def);
}

// Farther than any screen lies: a place beyond it is off every screen, and
// the sums of place and size stay far inside 32 bits.
constexpr int64_t kFarthest = int64_t(1) << 28;

// The bounds a stored placement gives the form, fitted to the screens:
// the size no larger than the largest screen's work area (a file edited by
// hand, damaged, or brought from a computer with larger screens), nor
// below the form's least size; a place wholly outside every screen moves
// onto the primary screen's work area, its size fitted to that screen too.
// A place that overlaps a screen stays as stored. Without screens only the
// numbers are bounded.
TRect fittedBounds(const TForm& form, int64_t left, int64_t top, int64_t width, int64_t height) {
  const std::vector<TMonitor> monitors = platform::Monitors();
  TMonitor largest, primary;
  int64_t largestArea = -1;
  for (const TMonitor& m : monitors) {
    if (R_AREA(m.WorkareaRect) > largestArea) {
      largestArea = R_AREA(m.WorkareaRect);
      largest = m;
    }
  }
  const bool screens = !monitors.empty() && PRIMARYMONITOR(primary);
  const TSizeConstraints& c = form.Constraints();
  auto fit = [](int64_t size, int64_t most, int64_t least) {
    return std::max(std::min(size, most), std::max<int64_t>(least, 1));
  };
  const int64_t mostWidth = screens ? R_WIDTH(largest.WorkareaRect) : kFarthest;
  const int64_t mostHeight = screens ? R_HEIGHT(largest.WorkareaRect) : kFarthest;
  width = fit(width, mostWidth, c.MinWidth);
  height = fit(height, mostHeight, c.MinHeight);
  left = std::clamp(left, -kFarthest, kFarthest);
  top = std::clamp(top, -kFarthest, kFarthest);
  TRect bounds{int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + height)};
  if (!screens) return bounds;
  TRect overlap;
  for (const TMonitor& m : monitors)
    if (INTERSECTRECT(overlap, bounds, m.BoundsRect)) return bounds;
  // Off every screen: centred on the primary one's work area.
  const TRect& area = primary.WorkareaRect;
  width = fit(width, R_WIDTH(area), c.MinWidth);
  height = fit(height, R_HEIGHT(area), c.MinHeight);
  left = area.Left + std::max<int64_t>(R_WIDTH(area) - width, 0) / 2;
  top = area.Top + std::max<int64_t>(R_HEIGHT(area) - height, 0) / 2;
  return TRect{int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + height)};
}

void placeFitted(TForm& form, int64_t left, int64_t top, int64_t width, int64_t height) {
  const TRect b = fittedBounds(form, left, top, width, height);
  form.SetBounds(b.Left, b.Top, R_WIDTH(b), R_HEIGHT(b));
}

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
  // The normal place kept beside a maximised window is the one the window
  // comes back to: one that no screen can show is kept as it was fitted.
  if (maximised && target.HASATTRIBUTE("lx")) {
    TMonitor primary;
    PRIMARYMONITOR(primary);
    const int64_t left = storedInt(target, "lx", 0), top = storedInt(target, "ty", 0);
    const int64_t width = storedInt(target, "wx", R_WIDTH(primary.BoundsRect));
    const int64_t height = storedInt(target, "hy", R_HEIGHT(primary.BoundsRect));
    const TRect b = fittedBounds(form, left, top, width, height);
    if (b.Left != left || b.Top != top || R_WIDTH(b) != width || R_HEIGHT(b) != height) {
      target.SETATTRIBUTEINT("lx", b.Left);
      target.SETATTRIBUTEINT("ty", b.Top);
      target.SETATTRIBUTEINT("wx", R_WIDTH(b));
      target.SETATTRIBUTEINT("hy", R_HEIGHT(b));
    }
  }
  node.SETTIMESTAMP("now");
  target.SETATTRIBUTE("sig", sig);
  // Older layouts kept these values as children.
  for (int32_t i = target.Count() - 1; i >= 0; --i)
    if (target.GETNODE(i)->Name != "history") target.DELETENODE(i);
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
    const int64_t left = storedInt(*this, "lx", 0);
    const int64_t top = storedInt(*this, "ty", 0);
    int64_t width = form->Width(), height = form->Height();
    if (resizable) {
      width = storedInt(*this, "wx", R_WIDTH(primary.BoundsRect));
      height = storedInt(*this, "hy", R_HEIGHT(primary.BoundsRect));
    }
    placeFitted(*form, left, top, width, height);
    result = 1;
  }
  if (resizable && VALORATTR("mx") == "1") {
    // The window's geometry while it was maximised goes first: where no
    // window manager maximises it, it comes back at that size.
    if (result == 0 && HASATTRIBUTE("mx_wx") && HASATTRIBUTE("mx_hy")) {
      form->SetPosition(poDesigned);
      placeFitted(*form, storedInt(*this, "mx_lx", 0), storedInt(*this, "mx_ty", 0),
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
