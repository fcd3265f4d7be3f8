// Colour schemes of native controls: a scheme gives a background and a text
// colour that are pushed down a tree of windowed controls, with a registry of
// controls to skip. Also double buffering for a control tree and the two
// combo-box selection routines.
//
// The scheme and the theme (appcolors.h) are independent: the theme drives
// HTML pages and painted controls, the scheme the native controls of a page.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/gui_winctrls.h"

class THtmlViewer;

enum TColorScheme {
  csBlackOnWhite,
  csBlackOnGray,
  csBlackOnBeige,
  csWhiteOnBlack,
  csBeigeOnBlack,
  csCustom
};

// The settings code of a scheme: "bw", "bg", "be", "wb", "eb", "cu".
std::string COLORSCHEMECODE(TColorScheme scheme);

struct TSchemeColors {
  TColor Background;
  TColor Text;
};
// The background and text colours of a scheme, as stored TColor values.
TSchemeColors COLORSCHEMECOLORS(TColorScheme scheme);

// ------------------------------------------------------------ roles
// Windowed controls that the scheme treats in their own way implement one of
// these next to their control class.

// An HTML view: its colours come from the theme, so a scheme leaves it alone,
// and its own children are its business (DOUBLEBUFFER stops at it).
class ISchemeHtmlView {
public:
  virtual ~ISchemeHtmlView() = default;
};

// A list grid: takes the scheme background as its colour, nothing else; its
// children are not themed.
class ISchemeColorOnly {
public:
  virtual ~ISchemeColorOnly() = default;
};

// A page: themed like any control, then told the scheme.
class ISchemePage {
public:
  virtual ~ISchemePage() = default;
  virtual void ONCOLOR(TColorScheme scheme) = 0;
};

// ------------------------------------------------------------ routines

// Switches double buffering on for the control and, unless it is an HTML
// view, for every windowed control below it.
void DOUBLEBUFFER(TWinControl* control);

// Level 1: the scheme leaves the control but themes its children; 2 or more:
// the scheme leaves the whole subtree; 0 (or less): the entry goes. Only the
// first decimal digit of a level counts, so levels are 1 to 9.
void IGNORECOLORSCHEME(TControl* control, int32_t level);

// Themes the control tree with the scheme's colours, skipping what the
// registry says.
void APPLYCOLORSCHEME(TWinControl* control, TColorScheme scheme);

// Selects the first item that carries value; else the last that carries
// fallback; else item 0 (nothing, when there are no items).
void SETITEMINDEXBYOBJECT(TComboBox* combo, int32_t value, int32_t fallback);
// Selects the first item whose text is text exactly; else defaultIndex.
void SETITEMINDEXBYTEXT(TComboBox* combo, const std::string& text, int32_t defaultIndex);

namespace cvn_utils {
// Loads a page of the theme: a TCvnHV through its LOADME, any other viewer
// the text unchanged, as a document without a base. Nothing for nullptr.
void HVLOADFROMSTRING(THtmlViewer* viewer, const std::string& text);
}  // namespace cvn_utils
