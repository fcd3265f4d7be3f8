/*
 * Pins the video backend before the application initialises, plays the clip inside a top-level
 * panel, and takes the exit code from the event loop, which a failed open skips.
 */
#include "tools/cvnsoundcheck_video.h"

#include <algorithm>
#include <iostream>

#include "audio/appmacvideo.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/video/video_backend.h"

int RUNVIDEOCHECK(const std::string& file, int& argc, char** argv) {
  platform::PINVIDEOBACKEND();
  platform::TApplication& app = platform::Application();
  app.Initialize(argc, argv);
  SETPROCESSMESSAGESHOOK([&app]() { app.ProcessMessages(); });
  int code = 0;
  {
    // The host is a window of its own; closing it ends the check.
    TPanel host;
    host.SetBounds(100, 100, 640, 480);
    host.Show();
    auto* video = new TMacVideo(&host);
    video->ControlsStyle = 0;
    video->OnLog = [](const std::string& text) { std::cout << text << std::endl; };
    if (!video->OPEN2(file, 1, TRect{})) {
      std::cerr << "cvnsoundcheck: cannot play " << file << "\n";
      code = 1;
    } else {
      // A shorter clip loops whole: one of 1500 ms plays 0..1500.
      const int64_t end = std::min<int64_t>(2000, video->LENGTHMSEC());
      video->DOPLAY(0, end, 80, 1);
      std::cout << "Playing 0.." << end << " ms in a loop at rate 0.8; close the window to end."
                << std::endl;
      code = app.Run();
    }
  }
  // The block above has ended, so the host window is already destroyed while the application is
  // still initialised; Finalize comes last.
  SETPROCESSMESSAGESHOOK(nullptr);
  app.Finalize();
  return code;
}
