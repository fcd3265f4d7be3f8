/*
 * Walks a tree of controls and hands down the user's font size, changed on the way by a table of
 * rules. Registering and unregistering both edit the table through setRule and touch no control; a
 * rule takes effect at the next APPLYFONTSIZE. That call reads the size from CVNADMIN, gives it to
 * the tab strip and the dialogs, then starts a Walk, which asks ruleOf about the controls it would
 * size itself. A size scaled by a rule becomes the starting size for that control's children.
 */
#include "shell/cvn_fonts.h"

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_dialoglook.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/html/htmlview.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_tabs.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace {

std::vector<TFontSizeProcInfo> rules;

std::string keyOf(const TControl* control, TFontSizeMode mode) {
  switch (mode) {
    case fsmClassName: return control->ClassName();
    case fsmComponentName: return control->Name();
    case fsmObject: return OBJ2STR(control);
  }
  return {};
}

// Keeps at most one rule per key text. The first empty slot met on the way is remembered and
// filled before the table grows, so a new rule may land ahead of older ones.
void setRule(TControl* control, TFontSizeMode mode, int32_t percent,
             std::function<void(TObject*)> callback) {
  if (!control) return;
  const std::string key = keyOf(control, mode);
  if (key.empty()) return;
  TFontSizeProcInfo* free = nullptr;
  for (TFontSizeProcInfo& rule : rules) {
    if (rule.key.empty()) {
      if (!free) free = &rule;
      continue;
    }
    if (rule.key != key) continue;
    if (percent > 0) {
      rule.mode = mode;
      rule.callback = std::move(callback);
      rule.delta = 0;
      rule.percent = percent;
    } else {
      // The slot is emptied, not erased, so the other rules keep their places; an empty key marks
      // it free.
      rule = TFontSizeProcInfo{};
    }
    return;
  }
  // A key without a rule: clearing it leaves the table as it is.
  if (percent <= 0) return;
  TFontSizeProcInfo entry;
  entry.key = key;
  entry.mode = mode;
  entry.callback = std::move(callback);
  entry.percent = percent;
  if (free)
    *free = std::move(entry);
  else
    rules.push_back(std::move(entry));
}

// The first match in table order wins, whatever its mode: a class rule standing before an object
// rule hides it.
const TFontSizeProcInfo* ruleOf(const TControl* control) {
  for (const TFontSizeProcInfo& rule : rules) {
    if (rule.key.empty()) continue;
    if (rule.key == keyOf(control, rule.mode)) return &rule;
  }
  return nullptr;
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Answers a copy of the child list, so a child added during the walk is not visited.
std::vector<TControl*> childrenOf(TControl* control) {
  std::vector<TControl*> children;
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    for (int32_t i = 0; i < win->ControlCount(); ++i) children.push_back(win->Controls(i));
  } else if (dynamic_cast<TForm*>(control)) {
    children = control->ChildControls();
  }
  return children;
}

bool isWindowed(TControl* control) {
  return dynamic_cast<TWinControl*>(control) || dynamic_cast<TForm*>(control);
}

struct Walk {
  int32_t counter = 0;
  int32_t size = 0;

  void visit(TControl* control) {
    if (!control) return;
    // 1. Skipped with its children, not counted.
    const std::string name = control->Name();
    if (contains(name, "TAtTabs") || contains(name, "_noresize")) return;
    // 2.
    ++counter;
    // 3. - 4. The grids and the page views size themselves.
    if (auto* grid = dynamic_cast<TCvnDrawGrid*>(control)) {
      grid->APPLYFONTSIZE(size);
      return;
    }
    // Must stay ahead of the THtmlViewer test below: a TCvnHV is also a THtmlViewer and would be
    // caught there.
    if (auto* view = dynamic_cast<TCvnHV*>(control)) {
      try {
        view->APPLYFONTSIZE(size);
      } catch (...) {
        _ERROR("CvnHv ApplyFontSize");
      }
      return;
    }
    // 5. A windowed control may answer that it sized itself.
    if (isWindowed(control) && platform::SendUserMessage(control, 1123, size) == 1) return;
    // 6.
    int32_t newSize = size;
    const TFontSizeProcInfo* rule = ruleOf(control);
    if (rule) newSize = rule->NEWFONTSIZE(size);
    // Leaves before the callback and the children, so a rule of 100 percent shields the whole
    // branch and its callback is not run.
    if (newSize == 0) return;
    // 7. A plain view lays its page out again, keeping the scroll position.
    if (auto* viewer = dynamic_cast<THtmlViewer*>(control)) {
      if (viewer->DefFontSize() != newSize) {
        viewer->SetDefFontSize(newSize);
        const std::string source = viewer->DocumentSource();
        if (!source.empty()) {
          const int32_t y = viewer->VScrollBarPosition();
          viewer->LoadFromString(source);
          viewer->SetVScrollBarPosition(y);
        }
      }
      return;
    }
    // 8.
    control->SetFontSize(newSize);
    // Copied before the children are visited: their callbacks may change the table and leave rule
    // pointing at a moved or emptied entry.
    std::function<void(TObject*)> callback = rule ? rule->callback : nullptr;
    if (isWindowed(control)) {
      // With size 12, a panel under a 150 percent rule gets 18 and its child under a 50 percent
      // rule gets 9; the panel's next sibling starts from 12 again.
      const int32_t kept = size;
      size = newSize;
      for (TControl* child : childrenOf(control)) visit(child);
      size = kept;
    }
    if (callback) {
      try {
        callback(control);
      } catch (...) {
        _ERROR("AFS.Post");
      }
    }
  }
};

}  // namespace

// A delta wins over a percent. The division drops the fraction: 150 percent of 11 is 1650 / 100,
// so 16.
int32_t TFontSizeProcInfo::NEWFONTSIZE(int32_t size) const {
  if (delta != 0) return size + delta;
  if (percent > 0 && percent != 100) return percent * size / 100;
  return 0;
}

const std::vector<TFontSizeProcInfo>& FONTSIZERULES() { return rules; }

void REGISTERFONTSIZEPERCENT(TControl* control, TFontSizeMode mode, int32_t percent,
                             std::function<void(TObject*)> callback) {
  setRule(control, mode, percent, std::move(callback));
}

void UNREGISTERFONTSIZE(TControl* control, TFontSizeMode mode) {
  setRule(control, mode, 0, nullptr);
}

int32_t APPLYFONTSIZE(TControl* control) {
  if (!CVNADMIN) return 0;
  Walk walk;
  walk.size = CVNADMIN->FONTSIZE();
  if (TABS) TABS->SETFONTSIZE(walk.size);
  // The boxes shown from now on at the same size.
  platform::SetDialogFontSize(walk.size);
  walk.visit(control);
  return walk.counter;
}
