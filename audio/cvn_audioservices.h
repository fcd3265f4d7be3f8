// The audio folder's entries in the shell's service table: at start-up the
// program calls INSTALLAUDIOSERVICES once, before the central administrator
// is made.
#pragma once

// Fills CVNSERVICES.OpenSound (the sound layer takes the five settings, then
// BASSOPEN opens the device), CreateSynth (appbassmidi::INITIALIZE) and
// SetTuning (appbassmidi::SETTUNING).
void INSTALLAUDIOSERVICES();
