// Corvalen 3: the program's entry point. It sees every folder: it fills the
// shell's services from the higher folders, registers the home page, the
// ear-training page and the empty course pages, and runs the main window.
#include "app/cvn_start.h"
#include "foundation/appdebug.h"
#include "platform/gui/gui_application.h"

int main(int argc, char** argv) {
  cvnapp::PREPARE();
  platform::TApplication& app = platform::Application();
  // No display to show the window on: said where the start was made.
  app.OnNoDisplay = [](const std::string& display) { cvnapp::TELLNODISPLAY(display); };
  app.Initialize(argc, argv);
  app.OnNoDisplay = nullptr;
  // From here a request of the system to end the program (a closed
  // terminal, the session's end) ends it as its close box does, also
  // while it starts.
  app.TakeEndSignals();
  // A copy already running on this data folder keeps it (and this start
  // says so).
  int status = 0;
  if (!cvnapp::CLAIMDATAFOLDER(cvnapp::kSecondStartWaitMs, &status)) {
    app.Finalize();
    cvnapp::FINISH();
    return status;
  }
  cvnapp::INSTALLSERVICES();
  Tfm_cvn* form = cvnapp::OPENMAINWINDOW();
  // When the toolkit ends the process from inside its loop (the display
  // went away), the program's own end comes first: saved, stopped, freed.
  app.SetAbruptEndHook([form] {
    _WARNING("The program ends at once: " + platform::Application().EndCauseText());
    cvnapp::END(form);
  });
  const int code = app.Run();
  // The last saves; then the folder is free for another copy.
  cvnapp::END(form);
  app.SetAbruptEndHook(nullptr);
  app.Finalize();
  cvnapp::FINISH();
  return code;
}
