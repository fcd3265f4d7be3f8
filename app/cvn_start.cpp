#include "app/cvn_start.h"

#include "audio/cvn_audioservices.h"
#include "data/appstrings.h"
#include "data/appstrings_tables.h"
#include "data/cvn_global.h"
#include "eartraining/cvn_zqkt.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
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
#include "platform/gui/gui_instance.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_textdirection.h"
#include "platform/system/system_files.h"
#include "platform/html/html_nesting.h"
#include "platform/html/htmlview.h"
#include "platform/video/video_backend.h"
#include "shell/appdialogs.h"
#include "shell/cvn_main.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_scripting.h"
#include "shell/cvn_userdata.h"
#include "speedtraining/cvn_kxv.h"
#include "speedtraining/cvn_speedcurve.h"
#include "speedtraining/kxv_global.h"
#include "speedtraining/kxv_images.h"
#include "ui/appcolors.h"

#include <chrono>
#include <thread>

// A view lays out as many levels as the markup reader reads.
static_assert(cvn_html::kMaxNesting == XMLMAXDEPTH);

namespace cvnapp {

void PREPARE() {
  REGISTERBUILTINTABLES();
  CVNGLOBALINIT();
  platform::PINVIDEOBACKEND();
  // The script host and the file-dialog manager live for the whole run.
  SCRIPTINGINIT();
  APPDIALOGSINIT();
}

namespace {

// A text of the built-in tables in the language of the data folder's
// settings, read without the string store (which starts later) and
// without writing anything; English when there is none.
// The language of the settings in the data folder ("eng" when none).
std::string settingsLanguage() {
  std::string language;
  const std::string config = FILETOSTRING(DIRDATA + "config.xml");
  if (!config.empty()) {
    auto tree = TXMLNode::CREATEFROMSOURCE(config);
    if (tree) language = tree->VAL("options > language");
  }
  return language.empty() ? "eng" : language;
}

std::string inSettingsLanguage(const std::string& english) {
  return BUILTINTEXT(english, settingsLanguage());
}

}  // namespace

namespace {

std::string withInsertsInSettingsLanguage(const std::string& english,
                                          const std::vector<std::string>& inserts) {
  std::string text = inSettingsLanguage(english);
  for (size_t i = 0; i < inserts.size(); ++i) {
    const std::string mark = "{" + std::to_string(i + 1) + "}";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + inserts[i].size()))
      text.replace(at, mark.size(), inserts[i]);
  }
  return text;
}

// Whether a save could write into the data folder (as every save makes a
// temporary file beside its file).
bool dataFolderWritable() {
  return platform::FileReplacement::Begin(DIRSLASH(DIRDATA) + "write-check") != nullptr;
}

}  // namespace

namespace {

// A start that does not run says why where it was started from (a
// terminal, the desktop's journal), in the words of its message.
void tellOnStandardError(const std::string& text) { platform::WriteStandardError("cvn3: " + text); }

std::string pidText(int64_t pid) { return pid > 0 ? std::to_string(pid) : "?"; }

}  // namespace

void TELLNODISPLAY(const std::string& display) {
  tellOnStandardError(withInsertsInSettingsLanguage(
      "Corvalen 3 cannot start: no display could be opened for its window ({1}).", {display}));
}

bool CLAIMDATAFOLDER(int waitMs, int* exitStatus, int endingWaitMs) {
  if (exitStatus) *exitStatus = 0;
  if (DIRDATA.empty()) return true;
  // The copy that holds the folder said it is ending: since when (-1: it
  // did not), and its process.
  int64_t endingSince = -1, endingPid = 0;
  // A copy that took no request: the lock is tried once more (it may have
  // been the copy before, between its last answer and its lock's release).
  bool triedAgain = false;
  platform::TRaiseAnswer answer = platform::TRaiseAnswer::NotListening;
  int64_t pid = 0;
  for (;;) {
    const int signal = platform::Application().QuitSignal();
    if (signal != 0) {
      // The system asked this start to end while it waited for the folder.
      tellOnStandardError(withInsertsInSettingsLanguage(
          "This start of Corvalen 3 was asked to end ({1}) before it used the data folder {2}; it "
          "changed nothing.",
          {"signal " + std::to_string(signal), DIRDATA}));
      if (exitStatus) *exitStatus = 1;
      return false;
    }
    switch (platform::LockFolder(DIRDATA, kDataFolderLock)) {
      case platform::TFolderLock::Held: {
        // A new run: an earlier run's end (tests run several) is over.
        platform::Application().NoteEnding(false);
        platform::ListenForRaiseRequests(DIRDATA);
        platform::SetRaiseRequestHook([](bool answered) {
          _LOG(answered ? "A second start on this data folder: this window comes forward"
                        : "A second start on this data folder had ended before its answer");
        });
        if (platform::HeldFolderLockKind() == platform::TFolderLockKind::OwnerFile) {
          // Logged once the log runs (the main window starts it).
          const std::string line = "The data folder's system lock is refused (" +
                                   platform::FileErrorText(platform::RefusedSystemLockError()) +
                                   "): its owner file " + DIRSLASH(DIRDATA) +
                                   platform::FolderOwnerFileName(kDataFolderLock) + " keeps it this copy's";
          platform::Application().QueueCall([line] { _WARNING(line); });
        }
        if (endingSince >= 0) {
          const std::string line = "This start waited " + std::to_string(GETTICKCOUNT64() - endingSince) +
                                   " ms for the copy that was ending with this data folder (process " +
                                   pidText(endingPid) + ")";
          platform::Application().QueueCall([line] { _LOG(line); });
        } else if (triedAgain) {
          platform::Application().QueueCall([] {
            _LOG("This start took the data folder once the copy before, which no longer answered, had freed it");
          });
        }
        return true;
      }
      case platform::TFolderLock::Unavailable: {
        // Neither lock: the program runs. A folder that cannot be written is
        // told by the start's check (nothing can be saved there, so nothing
        // of another copy's is undone); any other folder is told here.
        const std::string reason = platform::FileErrorText(platform::LastFileError());
        if (dataFolderWritable()) {
          platform::Application().QueueCall([reason] {
            _ERROR("The data folder cannot be locked: " + DIRDATA + ": " + reason);
          });
          ADDFILENOTE({{"The data folder {1} cannot be locked ({2}), so nothing keeps a second copy of "
                        "Corvalen 3 from using it at the same time, and one copy's saves would undo the "
                        "other's changes. Run one copy at a time with this folder.",
                        {DIRDATA, reason}}});
        }
        return true;
      }
      case platform::TFolderLock::HeldByOther:
        break;
    }
    if (endingSince >= 0) {
      // The copy before is on its way out: its lock is free in a moment.
      if (GETTICKCOUNT64() - endingSince >= endingWaitMs) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    answer = platform::AskRunningCopyToRaise(DIRDATA, waitMs, &pid);
    if (answer == platform::TRaiseAnswer::Forward) {
      // The running copy logs the request in its own log.
      tellOnStandardError(withInsertsInSettingsLanguage(
          "Corvalen 3 is already running with the data folder {1} (process {2}): its window comes forward.",
          {DIRDATA, pidText(pid)}));
      return false;
    }
    if (answer == platform::TRaiseAnswer::Ending) {
      endingSince = GETTICKCOUNT64();
      endingPid = pid;
      tellOnStandardError(withInsertsInSettingsLanguage(
          "Corvalen 3 is still ending with the data folder {1} (process {2}): this start waits until it "
          "has ended.",
          {DIRDATA, pidText(pid)}));
      continue;
    }
    if (answer == platform::TRaiseAnswer::NotListening && !triedAgain) {
      triedAgain = true;
      continue;
    }
    break;
  }
  // What this start knows of the copy that holds the folder.
  const platform::TFolderOwner owner = platform::FolderLockOwner(DIRDATA, kDataFolderLock);
  std::string text;
  if (endingSince >= 0) {
    text = withInsertsInSettingsLanguage(
        "Corvalen 3 is still ending with the data folder {1} (process {2}) and has not ended within {3} "
        "seconds. This start ends and changes nothing; start again in a moment.",
        {DIRDATA, pidText(endingPid), std::to_string((endingWaitMs + 999) / 1000)});
  } else if (owner.Known && !owner.ThisComputer) {
    text = withInsertsInSettingsLanguage(
        "Corvalen 3 is using the data folder {1} on the computer {2}. A second copy would undo its "
        "changes, so this start ends and changes nothing. Close it there first; if it no longer runs "
        "there, delete the file {3}.",
        {DIRDATA, owner.Host.empty() ? "?" : owner.Host, owner.LockFile});
  } else if (answer == platform::TRaiseAnswer::NoAnswer) {
    if (pid == 0 && owner.Known) pid = owner.Pid;
    text = withInsertsInSettingsLanguage(
        "Corvalen 3 is already running with the data folder {1} (process {2}), but it did not answer "
        "within {3} seconds: it may be stopped or very busy. This start ends and changes nothing. "
        "Switch to its window, or start again in a moment.",
        {DIRDATA, pidText(pid), std::to_string((waitMs + 999) / 1000)});
  } else {
    text = withInsertsInSettingsLanguage(
        "Corvalen 3 is already running with the data folder {1}. Switch to its window; a second copy "
        "would undo its changes.",
        {DIRDATA});
  }
  // Said where the start was made first: the box may not be seen.
  tellOnStandardError(text);
  if (exitStatus) *exitStatus = 1;
  // No string store runs yet: the box's own words and its direction follow
  // the settings' language for this one box.
  const bool ownWords = !THEAPPSTRINGS;
  if (ownWords) {
    const std::string language = settingsLanguage();
    platform::SetDialogWords(
        [](const std::string& english) { return inSettingsLanguage(english); });
    platform::SetRightToLeftInterface(language == "ara" || language == "heb");
  }
  TMessageDialog dialog(text, mtInformation, TMsgDlgButtons{mbOK});
  dialog.ShowModal();
  if (ownWords) {
    platform::SetDialogWords(nullptr);
    platform::SetRightToLeftInterface(false);
  }
  return false;
}

void RELEASEDATAFOLDER() {
  platform::StopRaiseRequests();
  platform::SetRaiseRequestHook(nullptr);
  platform::ReleaseFolderLock();
}

std::string APPLICATIONID() { return CVN_APP_ID; }

std::vector<std::string> ICONFILES() {
  const std::string icons = APPINSTALLDIR() + "share/icons/hicolor/";
  std::vector<std::string> files;
  for (const char* size : {"256x256", "128x128", "48x48"})
    files.push_back(icons + size + "/apps/" + APPLICATIONID() + ".png");
  return files;
}

void INSTALLSERVICES() {
  // The desktop entry's id and its icon, which the installation keeps beside
  // the bundled files (the build tree's portable layout too).
  if (platform::Application().SetIdentity(APPLICATIONID(), ICONFILES()) == 0)
    _WARNING("No icon in " + APPINSTALLDIR() + "share/icons/hicolor/");
  SETPROCESSMESSAGESHOOK([] { platform::Application().ProcessMessages(); });
  SetHtmlLogHook([](const std::string& line) { _WARNING(line); });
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
  // The speed trainer's pictures ("paint:kxv."), and its score colours,
  // which follow every theme the palette takes (the stored one at start).
  KXV_IMAGES_INIT();
  ONTHEMEINIT = [] { INITTHEME(); };
  INITTHEME();
}

Tfm_cvn* OPENMAINWINDOW(int width, int height) {
  auto* form = new Tfm_cvn();
  platform::Application().SetMainForm(form);
  if (width > 0 && height > 0)
    form->SetBounds(0, 0, width, height);
  else
    form->SetWindowState(wsMaximized);
  form->Show();
  return form;
}

void CLOSEMAINWINDOW(Tfm_cvn* form) {
  if (platform::Application().MainForm() == form) platform::Application().SetMainForm(nullptr);
  delete form;
}

void END(Tfm_cvn* form) {
  static bool closed = false, freed = false, removed = false, released = false;
  if (!closed) {
    closed = true;
    // A loop ended without the window's close (a toolkit's end, the
    // program's own quit): the close saves as the close box does.
    if (form && !APPCLOSING(false)) form->Close();
  }
  if (!freed) {
    freed = true;
    CLOSEMAINWINDOW(form);
  }
  if (!removed) {
    removed = true;
    REMOVESERVICES();
  }
  if (!released) {
    released = true;
    RELEASEDATAFOLDER();
  }
}

void REMOVESERVICES() {
  ONTHEMEINIT = nullptr;
  KXV_IMAGES_DONE();
  // The speed-curve editors' shared tag pictures go with the last editor.
  CVN_SPEEDCURVE_DONE();
  UNINSTALLINSTRUMENTSERVICES();
  // The sound engine's worker is stopped here, not left to the process's
  // end.
  UNINSTALLAUDIOSERVICES();
  CLEARMODULECLASSES();
  SETPROCESSMESSAGESHOOK(nullptr);
}

void FINISH() {
  APPDIALOGSDONE();
  SCRIPTINGDONE();
}

}  // namespace cvnapp
