// Corvalen 3: the program's entry point. It sees every folder: it fills the
// shell's services from the higher folders, registers the home page, the
// ear-training page and the empty course pages, and runs the main window.
#include "app/cvn_start.h"
#include "foundation/appdebug.h"
#include "platform/gui/gui_application.h"

int main(int argc, char** argv) {
  cvnapp::PREPARE();
  platform::TApplication& app = platform::Application();
  app.Initialize(argc, argv);
  // A copy already running on this data folder keeps it.
  if (!cvnapp::CLAIMDATAFOLDER()) {
    app.Finalize();
    cvnapp::FINISH();
    return 0;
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
