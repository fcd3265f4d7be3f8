// The program's start and end, shared by its entry point, the whole-window
// tests and the start-up benchmark: the services of every folder installed
// in the order the program needs them, and the main window made and shown.
#pragma once

#include <string>
#include <vector>

class Tfm_cvn;

namespace cvnapp {

// Before the application object exists: the built-in translation tables
// wait for the string store, then the data folders are made; the video
// backend is pinned, the script host and the file-dialog manager start.
void PREPARE();
// Once the application object exists, before anything is written: one copy
// per data folder. Takes the data folder's lock (held for the program's
// life; on a file system that refuses the system's lock, its owner file)
// and answers later starts on the same folder. A start on a folder that a
// running copy holds asks that copy to bring its window forward, waiting
// at most waitMs for its answer, and says so on standard error. A copy
// that answers that it is ending (the start came right after its close)
// is waited for, at most endingWaitMs: its folder is then this start's.
// When no answer comes, or the copy does not end, a message (on standard
// error too) says what this start knows (the copy does not answer, does
// not end, or runs on another computer); it changes nothing. In each of
// these the answer is false: this start ends, with exitStatus 0 when the
// running copy came forward and 1 otherwise; also when the system asks
// this start to end while it waits. A folder that can be locked in
// neither way is told (with the start's notes) unless it cannot be
// written at all; the program then runs.
inline constexpr int kSecondStartWaitMs = 10000;
// A start that finds no display for its window says so on standard error
// (display: the display it tried, "DISPLAY=:1, WAYLAND_DISPLAY=").
void TELLNODISPLAY(const std::string& display);
inline constexpr int kEndingWaitMs = 20000;
bool CLAIMDATAFOLDER(int waitMs = kSecondStartWaitMs, int* exitStatus = nullptr,
                     int endingWaitMs = kEndingWaitMs);
void RELEASEDATAFOLDER();
// The lock file in the data folder.
inline constexpr const char* kDataFolderLock = "cvn3.lock";
// Once the application object exists: the program's identity and icon, the
// message pump, the services of the higher folders (before the
// administrator exists) and the pages of every module.
void INSTALLSERVICES();
// The program's id on the desktop: its desktop entry, icon, window class and
// metadata are named by it.
std::string APPLICATIONID();
// The window icon's pictures at 256, 128 and 48 pixels, in the icon theme
// folder of the installation (share/icons/hicolor/ beside share/corvalen3/).
std::vector<std::string> ICONFILES();
// The main window, registered as the application's main form and shown
// maximised (or at the size given, for tests and benchmarks).
Tfm_cvn* OPENMAINWINDOW(int width = 0, int height = 0);
// Frees the main window (the program's pages and administrator with it).
void CLOSEMAINWINDOW(Tfm_cvn* form);
// The program's end once its loop is over, or in the toolkit's place when
// the toolkit ends the process from inside the loop (the display connection
// broke): the main window closes as its close box closes it (when it has
// not), then it is freed, the services are removed and the data folder is
// freed. Each step runs once; a step cut short by such an end is not run
// again, the later ones are.
void END(Tfm_cvn* form);
// After the main window: what the services left behind.
void REMOVESERVICES();
// After the application object ends.
void FINISH();

}  // namespace cvnapp
