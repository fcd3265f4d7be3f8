// The shared note-sample player: one recorded sample per note, sounded when
// the user presses a key of the keyboard, a MIDI key or sings a note. The
// player belongs to the application's main form; the unit keeps the list of
// notes whose samples are sounding so that they can all be silenced at once.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class TClipPlayer;

// The one player; nullptr until CREATECLIPPLAYER.
extern TClipPlayer* CLIPPLAYER;

// Makes the player once: the user's custom notes first, then the bundled
// "notes/" (each folder only while fewer than 50 samples are loaded); volume 50.
// The samples are decoded on the player's own thread (DecodeInBackground).
void CREATECLIPPLAYER();
// note <= 0 silences every sounding sample; vol100 <= 0 silences the note.
void PLAYCLIPVOL100(int32_t note, int32_t vol100);
void PLAYCLIP(int32_t note);
void SILENCECLIP(int32_t note);
void SILENCECLIPS();
// The sounding sample list: one character per note.
std::string SOUNDINGCLIPS();
// Frees the player and empties the list (the end of the program, tests).
void FREECLIPPLAYER();
