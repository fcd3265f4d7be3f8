// The instrument catalogue's services for the shell: fills the fields of
// CVNSERVICES that the central administrator calls to make and free the
// catalogue and to make the user's lists of own instruments and tunings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TControl;
class TCvnFrame;
class TXMLNode;

// Fills CreateInstruments, FreeInstruments, InstrumentNode, the drills'
// NewInstrumentNode, LoadInstrument and DefaultPatch, CreateAxe and
// CreateKeyboard of CVNSERVICES, installs the note spinners' namer and makes
// the staff glyph depot (CVNSTAFFINIT) and the fretboard's string skins
// (CVN_AXESTRINGS_INIT), and binds the stand-alone keyboards' mouse-over-play
// setting to the central administrator's. Called once at start-up, before
// the central administrator exists.
void INSTALLINSTRUMENTSERVICES();

// Frees what the fretboard's painting keeps for the whole run (wood textures,
// string segments). Called once at the end, after the last window is gone.
void UNINSTALLINSTRUMENTSERVICES();

// The node of the user's own instruments ("instruments", a catalogue) or
// tunings ("tunings", a tuning list) named name; nullptr for any other name.
std::unique_ptr<TXMLNode> NEWUSERINSTRUMENTSNODE(const std::string& name);

// A page's fretboard on parent (CREATEAXE) with the ring hover, holding
// instrument when that is an instrument, its clicks and hovers going to the
// page's ONAXECLICK and ONAXEHOVER.
TControl* NEWPAGEAXE(TCvnFrame* page, TControl* parent, TXMLNode* instrument);
// A page's stand-alone keyboard on parent from low to high, the black keys
// hovered in $C00000, its presses and hovers going to ONVKEY and ONVKEYOVER.
TControl* NEWPAGEKEYBOARD(TCvnFrame* page, TControl* parent, int32_t low, int32_t high);
