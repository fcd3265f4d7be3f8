// CVN_FONTS: carries the user's font size into a tree of controls. Most
// controls take the size; rules registered for a class name, a component
// name or one object scale it or keep the control's fonts; the list grids,
// the page views and windowed controls that answer the font-size query
// (LM_USER 1123) size themselves.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TControl;
class TObject;

// What a rule's key matches: the control's class name, its component name,
// or the control itself (its handle text).
enum TFontSizeMode : int32_t { fsmClassName = 0, fsmComponentName = 1, fsmObject = 2 };

struct TFontSizeProcInfo {
  std::string key;  // empty: a free slot
  TFontSizeMode mode = fsmClassName;
  std::function<void(TObject* sender)> callback;  // after the control's font was set
  int32_t delta = 0;    // points added; 0: not used
  int32_t percent = 0;  // scale in percent; 0: not used

  // The size the rule gives; 0 keeps the control's fonts and its children's.
  int32_t NEWFONTSIZE(int32_t size) const;
};

// The rules, in order.
const std::vector<TFontSizeProcInfo>& FONTSIZERULES();

// Adds or changes the rule for the control's key; a percent of 0 clears it.
void REGISTERFONTSIZEPERCENT(TControl* control, TFontSizeMode mode, int32_t percent,
                             std::function<void(TObject* sender)> callback = nullptr);
// Clears the rule for the control's key; a key without a rule changes
// nothing.
void UNREGISTERFONTSIZE(TControl* control, TFontSizeMode mode);
// The user's size given to the tab strip, then to the control and its
// children; answers the number of controls visited. Nothing (0) before the
// central administrator exists.
int32_t APPLYFONTSIZE(TControl* control);
