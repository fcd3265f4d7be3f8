// Corvalen 3: the program's entry point.
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"

int main(int argc, char** argv) {
  platform::TApplication& app = platform::Application();
  app.Initialize(argc, argv);
  SETPROCESSMESSAGESHOOK([&app]() { app.ProcessMessages(); });
  // The main window joins here; until it exists the program starts its
  // event loop, lets it settle and ends cleanly.
  app.QueueCall([&app]() { app.Terminate(); });
  const int code = app.Run();
  app.Finalize();
  return code;
}
