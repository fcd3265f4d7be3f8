// The audio folder's entries in the shell's service table: at start-up the
// program calls INSTALLAUDIOSERVICES once, before the central administrator
// is made.
#pragma once

// Fills CVNSERVICES.OpenSound (the sound layer takes the five settings, then
// BASSOPEN opens the device), CreateSynth (appbassmidi::INITIALIZE) and
// SetTuning (appbassmidi::SETTUNING), CreateSoundFontProfile (a
// TSoundFontProfile bound to the synthesiser), and gives the painted controls the
// output's master volume (SETMASTERVOLUMEAUDIO).
void INSTALLAUDIOSERVICES();
