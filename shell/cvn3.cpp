// Corvalen 3: the program's entry point.
#include "data/appstrings_tables.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/video/video_backend.h"
#include "shell/appdialogs.h"
#include "shell/cvn_scripting.h"

int main(int argc, char** argv) {
  // Before any window: the built-in translation tables wait for the string
  // store, then the data folders are made.
  REGISTERBUILTINTABLES();
  CVNGLOBALINIT();
  platform::PINVIDEOBACKEND();
  // The script host and the file-dialog manager live for the whole run.
  SCRIPTINGINIT();
  APPDIALOGSINIT();
  platform::TApplication& app = platform::Application();
  app.Initialize(argc, argv);
  SETPROCESSMESSAGESHOOK([&app]() { app.ProcessMessages(); });
  // The main window joins here; until it exists the program starts its
  // event loop, lets it settle and ends cleanly.
  app.QueueCall([&app]() { app.Terminate(); });
  const int code = app.Run();
  app.Finalize();
  APPDIALOGSDONE();
  SCRIPTINGDONE();
  return code;
}
