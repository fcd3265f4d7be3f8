// The audio folder's entries in the shell's service table: at start-up the
// program calls INSTALLAUDIOSERVICES once, before the central administrator
// is made.
#pragma once

#include <string>

class TControl;
class TCvnFrame;

// Fills CVNSERVICES.OpenSound (the sound layer takes the five settings, then
// BASSOPEN opens the device), CreateSynth (appbassmidi::INITIALIZE) and
// SetTuning (appbassmidi::SETTUNING), CreateSoundFontProfile (a
// TSoundFontProfile bound to the synthesiser) and CreateNoteInput
// (NEWPAGENOTEINPUT), and gives the painted controls the output's master
// volume (SETMASTERVOLUMEAUDIO).
void INSTALLAUDIOSERVICES();
// At the program's end, after the administrator (whose synthesiser and
// players used it): the sound engine stops, its worker joined.
void UNINSTALLAUDIOSERVICES();

// A page's note-input panel on parent, its settings under moduleName, its
// note events going to the page's ONPITCHREC.
TControl* NEWPAGENOTEINPUT(TCvnFrame* page, TControl* parent, const std::string& moduleName);
