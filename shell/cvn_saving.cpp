#include "shell/cvn_saving.h"

#include <array>
#include <vector>

#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_screen.h"
#include "platform/system/system_files.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_userdata.h"

namespace {

bool installed = false;
int generation = 0;  // reports queued under an earlier installation are dropped
// The troubles told since the last time every tree was saved.
std::array<bool, stTroubleKinds> told{};
int ticks = 0;

TFileNote notice(TSaveTrouble trouble, const std::string& file, const std::string& reason);

// A report on the main thread.
void receive(const TSaveReport& r) {
  if (!installed) return;
  if (r.Trouble == stNone) {
    // Saved again: once nothing waits, a new trouble is news again.
    if (UNSAVEDFILENAMES().empty()) told.fill(false);
    return;
  }
  // While the program closes, the message of what stays unsaved tells it.
  if (told[size_t(r.Trouble)] || APPCLOSING(false)) return;
  told[size_t(r.Trouble)] = true;
  // While the program starts, the start's notes tell it.
  if (APPSTARTING(false)) {
    ADDFILENOTE({notice(r.Trouble, r.File, r.Reason)});
    return;
  }
  TMessageDialog dialog(SAVENOTICE(r.Trouble, r.File, r.Reason), mtWarning, TMsgDlgButtons{mbOK});
  dialog.ShowModal();
}

}  // namespace

void INSTALLSAVENOTICES() {
  installed = true;
  told.fill(false);
  ticks = 0;
  const int mine = ++generation;
  SETSAVEREPORTHOOK([mine](const TSaveReport& r) {
    // Saves run on any thread; the notice is the main thread's.
    platform::Application().QueueCall([r, mine] {
      if (mine == generation) receive(r);
    });
  });
}

void REMOVESAVENOTICES() {
  SETSAVEREPORTHOOK(nullptr);
  installed = false;
  ++generation;
}

namespace {

// The notice of a trouble, untranslated, with its inserts.
TFileNote notice(TSaveTrouble trouble, const std::string& file, const std::string& reason) {
  switch (trouble) {
    case stNoSpace:
      return {"{1} could not be saved: the disk is full. Free some space on the disk; your "
              "changes are kept and saved as soon as there is room.",
              {file}};
    case stNotWritable:
      return {"{1} could not be saved: its folder {2} cannot be written. Make the folder "
              "writable; your changes are kept and saved as soon as it is.",
              {file, EXTRACTFILEPATH_W(file)}};
    case stNotReplaced:
      return {"{1} could not be saved: the system did not let the new copy replace the file "
              "({2}), although its folder can be written. The file may be protected or belong "
              "to another user; check its permissions. Your changes are kept and saved as soon "
              "as it can be replaced.",
              {file, reason}};
    default:
      return {"{1} could not be saved ({2}). Your changes are kept and saved again in a "
              "moment; if this goes on, check the disk.",
              {file, reason}};
  }
}

}  // namespace

std::string SAVENOTICE(TSaveTrouble trouble, const std::string& file, const std::string& reason) {
  const TFileNote n = notice(trouble, file, reason);
  return TEXTWITHINSERTS(n.Text, n.Inserts);
}

bool CHECKDATAFOLDER() {
  std::vector<std::string> folders;
  if (!DIRDATA.empty()) folders.push_back(DIRSLASH(DIRDATA));
  if (!DIRUSERS.empty() && DIRSLASH(DIRUSERS) != DIRSLASH(DIRDATA)) folders.push_back(DIRSLASH(DIRUSERS));
  for (const std::string& folder : folders) {
    // A temporary file made and removed at once, as every save makes one.
    if (platform::FileReplacement::Begin(folder + "write-check")) continue;
    const int error = platform::LastFileError();
    const std::string reason = platform::FileErrorText(error);
    _ERROR("The data folder cannot be written: " + folder + ": " + reason);
    const TSaveTrouble trouble = SAVETROUBLEOF(error);
    told[size_t(trouble)] = true;
    ADDFILENOTE({{"The data folder {1} cannot be written ({2}), so your settings and your work "
                  "cannot be saved. Make the folder writable; until then your changes are kept "
                  "only while the program runs.",
                  {folder, reason}}});
    return false;
  }
  return true;
}

void SAVETICK() {
  if (++ticks < kSaveRetryTicks) return;
  ticks = 0;
  if (!UNSAVEDFILES().empty()) SAVEUNSAVEDFILES();
  // And what closed tabs and modules left unsaved.
  if (!KEPTFILES().empty()) SAVEKEPTFILES();
}

std::string UNSAVEDATEXIT() {
  std::string names;
  for (const std::string& file : UNSAVEDFILENAMES()) names += (names.empty() ? "" : ", ") + file;
  if (names.empty()) return names;
  return TEXTWITHINSERTS(
      "These files could not be saved: {1}. If you close now, the changes made since they were "
      "last saved are lost. Free some space or make their folder writable, then choose Retry.",
      {names});
}

bool TELLUNSAVEDATEXIT() {
  if (CVNADMIN) CVNADMIN->SAVE();
  for (;;) {
    const int32_t left = SAVEUNSAVEDFILES() + SAVEKEPTFILES();
    if (left == 0) return true;
    std::string names;
    for (const std::string& file : UNSAVEDFILENAMES()) names += (names.empty() ? "" : ", ") + file;
    _ERROR("At the end, not saved: " + names);
    TMessageDialog dialog(UNSAVEDATEXIT(), mtWarning, TMsgDlgButtons{mbRetry | mbClose});
    if (dialog.ShowModal() != mrRetry) {
      _ERROR("Closed with changes not saved: " + names);
      return false;
    }
  }
}
