#include "ui/cvn_utils.h"

#include <memory>
#include <vector>

#include "foundation/apputils.h"
#include "ui/cvn_hv.h"

namespace {

// Each entry: the control's handle text, "@" and the level in decimal.
std::unique_ptr<std::vector<std::string>> skipList;

std::string SkipKey(const TControl* control) { return OBJ2STR(control) + "@"; }

std::vector<std::string>::iterator FindEntry(const std::string& key) {
  for (auto it = skipList->begin(); it != skipList->end(); ++it)
    if (it->compare(0, key.size(), key) == 0) return it;
  return skipList->end();
}

int SkipLevel(const TControl* control) {
  if (!skipList) return 0;
  const std::string key = SkipKey(control);
  const auto it = FindEntry(key);
  if (it == skipList->end() || it->size() <= key.size()) return 0;
  const char digit = (*it)[key.size()];
  return digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

}  // namespace

std::string COLORSCHEMECODE(TColorScheme scheme) {
  switch (scheme) {
    case csBlackOnWhite:
      return "bw";
    case csBlackOnGray:
      return "bg";
    case csBlackOnBeige:
      return "be";
    case csWhiteOnBlack:
      return "wb";
    case csBeigeOnBlack:
      return "eb";
    case csCustom:
      return "cu";
  }
  return "bw";
}

TSchemeColors COLORSCHEMECOLORS(TColorScheme scheme) {
  switch (scheme) {
    case csBlackOnWhite:
      return {0xFFFFFF, 0x000000};
    case csBlackOnGray:
      return {0x303030, 0x000000};
    case csBlackOnBeige:
      return {0xF5F5DC, 0x000000};
    case csWhiteOnBlack:
      return {0x303030, 0xFFFFFF};
    case csBeigeOnBlack:
      return {0x303030, 0xF5F5DC};
    case csCustom:
      return {0x303030, 0x000000};
  }
  return {0xFFFFFF, 0x000000};
}

void DOUBLEBUFFER(TWinControl* control) {
  if (!control) return;
  control->SetDoubleBuffered(true);
  if (dynamic_cast<ISchemeHtmlView*>(control)) return;
  for (int32_t i = 0; i < control->ControlCount(); ++i)
    DOUBLEBUFFER(dynamic_cast<TWinControl*>(control->Controls(i)));
}

void IGNORECOLORSCHEME(TControl* control, int32_t level) {
  if (level >= 1) {
    if (!skipList) skipList = std::make_unique<std::vector<std::string>>();
    const std::string key = SkipKey(control);
    const std::string entry = key + std::to_string(level);
    const auto it = FindEntry(key);
    if (it == skipList->end())
      skipList->push_back(entry);
    else
      *it = entry;
    return;
  }
  if (!skipList) return;
  const auto it = FindEntry(SkipKey(control));
  if (it != skipList->end()) skipList->erase(it);
}

void APPLYCOLORSCHEME(TWinControl* control, TColorScheme scheme) {
  if (!control) return;
  const int level = SkipLevel(control);
  if (level >= 2) return;
  if (level == 0) {
    const TSchemeColors colors = COLORSCHEMECOLORS(scheme);
    if (dynamic_cast<ISchemeHtmlView*>(control)) return;
    if (dynamic_cast<ISchemeColorOnly*>(control)) {
      control->SetColor(colors.Background);
      return;
    }
    if (dynamic_cast<TFrame*>(control)) control->SetParentColor(false);
    if (dynamic_cast<TPanel*>(control)) {
      control->SetParentColor(false);
      control->SetParentBackground(false);
    }
    control->SetColor(colors.Background);
    control->Font().SetColor(colors.Text);
    control->Invalidate();
    if (auto* page = dynamic_cast<ISchemePage*>(control)) page->ONCOLOR(scheme);
  }
  for (int32_t i = 0; i < control->ControlCount(); ++i)
    APPLYCOLORSCHEME(dynamic_cast<TWinControl*>(control->Controls(i)), scheme);
}

void SETITEMINDEXBYOBJECT(TComboBox* combo, int32_t value, int32_t fallback) {
  if (!combo) return;
  const int32_t n = combo->ItemCount();
  for (int32_t i = 0; i < n; ++i)
    if (combo->ItemData(i) == value) return combo->SetItemIndex(i);
  for (int32_t i = n - 1; i >= 0; --i)
    if (combo->ItemData(i) == fallback) return combo->SetItemIndex(i);
  combo->SetItemIndex(0);
}

void SETITEMINDEXBYTEXT(TComboBox* combo, const std::string& text, int32_t defaultIndex) {
  if (!combo) return;
  for (int32_t i = 0; i < combo->ItemCount(); ++i)
    if (combo->ItemText(i) == text) return combo->SetItemIndex(i);
  combo->SetItemIndex(defaultIndex);
}

namespace cvn_utils {

void HVLOADFROMSTRING(THtmlViewer* viewer, const std::string& text) {
  if (auto* view = dynamic_cast<TCvnHV*>(viewer))
    view->LOADME(text);
  else if (viewer)
    viewer->LOADFROMSTRING2(text);
}

}  // namespace cvn_utils
