// The central administrator's side of the synchronisation and of the web
// API calls: starting and ending a synchronisation and the counters that
// keep the user away from the home menu while the program is online.
#include <exception>

#include "foundation/appdebug.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_tabs.h"
#include "shell/cvn_services.h"
#include "shell/cvn_userdata.h"

// Raises the online count twice, here and in APIBEGIN, but lowers it only once, in APIEND. It
// therefore stands one higher on return, and the home menu stays disabled until ENDSYNC takes that
// one back.
void TCvnAdmin::DOSYNC() {
  if (FApiBusy || BUSY(0) > 0 || UNREGISTERED()) return;
  _WATCH("DoSync", "beg");
  ONLINEBUSY(1);
  if (CVNSERVICES.ShowSyncProgress) CVNSERVICES.ShowSyncProgress(true);
  _WATCH("DoSync", "2");
  APIBEGIN();
  if (CVNSERVICES.ApiClear) CVNSERVICES.ApiClear();
  _WATCH("DoSync", "3");
  const std::string folder = DIRUSER();
  _WATCH("DoSync", "4/SyncDir");
  if (CVNSERVICES.SyncDir)
    CVNSERVICES.SyncDir(CVNSERVICES.ApiUrl ? CVNSERVICES.ApiUrl() : std::string(), USERKN(), folder,
                        "*.sync", folder + "sync_backup" + "/");
  else
    CVNSERVICESMISSING("SyncDir");
  _WATCH("DoSync", "5");
  // Runs after the folder was synchronised and only fills a gap: a language the user already has
  // is kept, else the one chosen while unregistered is carried over.
  if (FUserSync && CVNINIT && FUserSync->VAL("options > language").empty()) {
    _WATCH("DoSync", "6");
    const std::string lang = CVNINIT->VAL("users > unreg > language");
    if (!lang.empty()) {
      _WATCH("DoSync", "7");
      FUserSync->FINDNODE("options > language", true)->SETVALUE(lang);
      FUserSync->SAVE("\t");
    }
  }
  _WATCH("DoSync", "8");
  // Nothing may escape here: APIEND would be skipped, and FApiBusy left set would turn away every
  // later DOSYNC.
  try {
    ONLANGUAGE();
  } catch (const std::exception& e) {
    _EXCEPT(std::string("DoSync OnLanguage: ") + e.what());
  } catch (...) {
    _EXCEPT("DoSync OnLanguage");
  }
  _WATCH("DoSync", "9");
  APIEND();
  _WATCH("DoSync", "10");
  _WATCH("DoSync", "end");
}

// Two separate guards, so that a failure to hide the progress page does not keep the count from
// being lowered.
void TCvnAdmin::ENDSYNC() {
  try {
    if (CVNSERVICES.ShowSyncProgress) CVNSERVICES.ShowSyncProgress(false);
  } catch (...) {
    _ERROR("EndSync 1");
  }
  try {
    ONLINEBUSY(-1);
  } catch (...) {
    _ERROR("EndSync 2");
  }
}

void TCvnAdmin::APIBEGIN() {
  BUSY(1);
  ONLINEBUSY(1);
  FApiBusy = true;
}

void TCvnAdmin::APIEND() {
  FApiBusy = false;
  BUSY(-1);
  ONLINEBUSY(-1);
}

// The count stops at 0, so a surplus -1 does no harm to the next start. The interface is set again
// on each call, even with a delta of 0.
bool TCvnAdmin::ONLINEBUSY(int32_t delta) {
  FOnlineBusy = std::max(0, FOnlineBusy + delta);
  // Names the stage in the log: an exception from SHOWMODULE is reported as "OnlineBusy.5".
  int step = 0;
  try {
    if (FOnlineBusy > 0) {
      // Online: the strip is disabled and steps aside for the progress page.
      step = 1;
      if (TABS) TABS->SETENABLED(false);
      step = 2;
      if (TABS) {
        const bool pageShown = CVNSERVICES.SyncProgressExists && CVNSERVICES.SyncProgressExists();
        TABS->SETVISIBLE(!pageShown);
      }
      step = 3;
      if (CVNSERVICES.SetHomeMenuEnabled) CVNSERVICES.SetHomeMenuEnabled(false);
    } else {
      step = 5;
      SHOWMODULE(0);
      step = 6;
      if (TABS) TABS->SETVISIBLE(true);
      step = 7;
      if (TABS) TABS->SETENABLED(true);
      step = 8;
      if (CVNSERVICES.SetHomeMenuEnabled) CVNSERVICES.SetHomeMenuEnabled(true);
    }
  } catch (...) {
    _EXCEPT("OnlineBusy." + std::to_string(step));
  }
  return FOnlineBusy > 0;
}
