// The instrument catalogue's services for the shell: fills the fields of
// CVNSERVICES that the central administrator calls to make and free the
// catalogue and to make the user's lists of own instruments and tunings.
#pragma once

#include <memory>
#include <string>

class TXMLNode;

// Fills CreateInstruments, FreeInstruments and InstrumentNode of
// CVNSERVICES, installs the note spinners' namer and makes the staff glyph
// depot (CVNSTAFFINIT) and the fretboard's string skins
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
