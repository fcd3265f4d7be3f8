// Hand checks of the program's sound and video output.
//
//   cvnsoundcheck --video FILE   plays the file's first 2 s in a loop at
//                                rate 0.8 in a window
#include <iostream>
#include <string>

#include "tools/cvnsoundcheck_video.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--video" && argc == 3) return RUNVIDEOCHECK(argv[2], argc, argv);
  std::cerr << "usage: cvnsoundcheck --video FILE\n";
  return 2;
}
