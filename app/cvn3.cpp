// Corvalen 3: the program's entry point. It sees every folder: it fills the
// shell's services from the higher folders, registers the home page, the
// ear-training page and the empty course pages, and runs the main window.
#include "audio/cvn_audioservices.h"
#include "data/appstrings_tables.h"
#include "data/cvn_global.h"
#include "eartraining/cvn_zqkt.h"
#include "foundation/apputils.h"
#include "home/cvn_api.h"
#include "home/cvn_cqb.h"
#include "home/cvn_fjz.h"
#include "home/cvn_home.h"
#include "home/cvn_qdw.h"
#include "home/cvn_sync_progress.h"
#include "home/cvn_translator.h"
#include "home/cvn_vkj.h"
#include "home/cvn_wqn.h"
#include "home/cvn_ywq.h"
#include "instruments/cvn_instrumentservices.h"
#include "platform/gui/gui_application.h"
#include "platform/video/video_backend.h"
#include "shell/appdialogs.h"
#include "shell/cvn_main.h"
#include "shell/cvn_scripting.h"
#include "speedtraining/cvn_speedcurve.h"
#include "speedtraining/cvn_kxv.h"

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
  // The higher folders' services, before the administrator exists.
  INSTALLINSTRUMENTSERVICES();
  INSTALLAUDIOSERVICES();
  INSTALLHOMESERVICES();
  INSTALLSYNCSERVICES();
  REGISTERCVNVKJ();
  REGISTERCVNWQN();
  REGISTERCVNCQB();
  REGISTERCVNYWQ();
  REGISTERCVNFJZ();
  REGISTERCVNQDW();
  INSTALLHOMEMODULE();
  REGISTERTRANSLATOR();
  REGISTERCVNZQKT();
  REGISTERCVNKXV();
  auto* form = new Tfm_cvn();
  app.SetMainForm(form);
  form->SetWindowState(wsMaximized);
  form->Show();
  const int code = app.Run();
  app.SetMainForm(nullptr);
  delete form;
  // The speed-curve editors' shared tag pictures go with the last editor.
  CVN_SPEEDCURVE_DONE();
  UNINSTALLINSTRUMENTSERVICES();
  app.Finalize();
  APPDIALOGSDONE();
  SCRIPTINGDONE();
  return code;
}
