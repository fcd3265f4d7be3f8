// The video hand check of cvnsoundcheck.
#pragma once

#include <string>

// Opens a window that plays the file's first 2 s in a loop at rate 0.8,
// with the player's log on standard output, until the window is closed.
// Answers the exit code: 0, or 1 when the file could not be opened.
int RUNVIDEOCHECK(const std::string& file, int& argc, char** argv);
