// The start's housekeeping, off the window's path: the temporary files that
// saves cut short left behind, and the backup copies the backup rule no
// longer keeps, go on a worker thread of low priority while the window
// shows and the program starts; later prunings asked for (the first backup
// copy of an hour) run there too. The worker touches no tree and no control
// of the main thread: it lists and removes files, and reads backup copies
// into trees of its own.
//
// Main thread only (the calls; the work runs on the worker).
#pragma once

#include <cstdint>

// Starts the worker (once) with the removal of the temporary files of saves
// older than startSeconds (seconds since the epoch) and a pruning of the
// backups; from now on a pruning asked for (REQUESTBACKUPPRUNE) is queued
// there. A pruning already waiting is not queued twice.
void STARTHOUSEKEEPING(int64_t startSeconds);
// Ends the work (a pruning stops between two files) and waits for the
// worker; prunings are then run at once again.
void STOPHOUSEKEEPING();
// Whether the worker has nothing to do (also when it does not run).
bool HOUSEKEEPINGIDLE();
// Waits until the worker has nothing to do, at most ms milliseconds; true
// when it has nothing left.
bool WAITFORHOUSEKEEPING(int ms);
