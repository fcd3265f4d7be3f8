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
// every tree whose save failed and every kept content again, the last time
// with the room kept for the last saves (ENDRESERVEFILE) freed; while some
// are still not saved, a message (UNSAVEDATEXIT) names them and what to do,
// offering to try again or to close without them. An end that may not wait
// for the user (the system's request, a display that is gone) asks nothing:
// LASTSAVES writes down what stays unsaved for the next start. True when
// nothing was left unsaved.
bool TELLUNSAVEDATEXIT();
// That message as it would be told now; empty when everything is saved.
std::string UNSAVEDATEXIT();

// The session manager asks for the files to be saved (a logout may
// follow): the window's place and every file, as the close saves them;
// the message of what stays unsaved only when the session lets the
// program ask.
void SESSIONSAVE();

// The room kept on the data folder's disk for the program's last saves: a
// file of this size, made at the start when the disk has the room, freed
// at the end when saves still fail there, so that they reach their files
// on a full disk.
inline constexpr int64_t kEndReserveBytes = int64_t(4) << 20;
std::string ENDRESERVEFILE();
// What the last end could not save as it should, for the next start.
std::string LASTENDFILE();
// At the end, once the user's files are freed: every file whose changes
// did not reach it is saved once more (with the room kept for the last
// saves, when needed); what needed that room and what is still not saved
// are logged and written down for the next start (LASTENDFILE), unless the
// user chose to close without them.
void LASTSAVES();
// At the start: what the last end wrote down is told with the start's
// notes (FILENOTES), then forgotten; the room for the last saves is made
// again when it is missing.
void TELLLASTEND();
