// What the user is told when his files cannot be saved. Every failed save
// of a file tree is logged with the file and the reason (foundation); here
// the first failure of each kind of trouble (a full disk, a folder that may
// not be written, a file the system would not let be replaced, anything
// else) is told once in a notice that names the file and what to do, the
// trees whose saves failed and the content the keeper holds of trees freed
// since are saved again every few seconds, and at the end of the program
// changes that are still not saved are told before they are lost. A data folder that cannot be
// written is told at the start.
//
// Main thread only (save reports from other threads are handed to it).
#pragma once

#include <string>

#include "foundation/appxmlfile.h"

// Receives the save reports from now on (the notices told so far are
// forgotten). A trouble is told again once every tree has been saved.
void INSTALLSAVENOTICES();
void REMOVESAVENOTICES();

// The notice of a trouble for file, with the system's reason.
std::string SAVENOTICE(TSaveTrouble trouble, const std::string& file, const std::string& reason);

// At the start: whether the data folder and the users folder can be
// written. When one cannot, a log line and a note for the user (told with
// the start's notes, FILENOTES) that names the folder and what to do; that
// trouble is then not told again for the saves that fail.
bool CHECKDATAFOLDER();

// The trees whose saves failed, and what the keeper holds of trees freed
// since (closed tabs and modules), are saved again every this many ticks.
inline constexpr int kSaveRetryTicks = 5;
// The main window's one-second tick.
void SAVETICK();

// Before the program ends: saves the settings and the user's files, then
// every tree whose save failed and every kept content again; while some
// are still not saved, a message (UNSAVEDATEXIT) names them and what to do,
// offering to try again or to close without them. True when nothing was
// left unsaved.
bool TELLUNSAVEDATEXIT();
// That message as it would be told now; empty when everything is saved.
std::string UNSAVEDATEXIT();
