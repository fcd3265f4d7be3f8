#include "shell/cvn_saving.h"

#include <algorithm>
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

namespace {

// At this end: the room kept for the last saves was freed, for these files.
bool reserveFreed = false;
std::vector<std::string> neededRoom;
// The user was told what stays unsaved and chose to close without it.
bool closedWithout = false;

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// At the end only, once: the room kept for the last saves goes to the
// saves that still fail (on a full disk the next try then has it).
bool freeEndReserve() {
  if (reserveFreed || !APPCLOSING(false)) return false;
  const std::string file = ENDRESERVEFILE();
  if (file.empty() || !FILEEXISTS_W(file)) return false;
  reserveFreed = DELETEFILE_W(file);
  if (!reserveFreed) return false;
  neededRoom = UNSAVEDFILENAMES();
  _WARNING("At the end, the room kept for the last saves is freed for: " + joined(neededRoom));
  return true;
}

}  // namespace

std::string ENDRESERVEFILE() { return DIRSYSTEM.empty() ? std::string() : DIRSYSTEM + "end_reserve"; }

std::string LASTENDFILE() { return DIRSYSTEM.empty() ? std::string() : DIRSYSTEM + "last_end.xml"; }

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
    if (freeEndReserve()) continue;
    const std::string names = joined(UNSAVEDFILENAMES());
    _ERROR(std::string(APPCLOSING(false) ? "At the end, not saved: " : "Not saved: ") + names);
    // The system's request, a display that is gone: nobody to wait for.
    if (!platform::Application().EndMayAsk()) {
      _ERROR("Not asked (" + platform::Application().EndCauseText() + "), still not saved: " + names);
      return false;
    }
    TMessageDialog dialog(UNSAVEDATEXIT(), mtWarning, TMsgDlgButtons{mbRetry | mbClose});
    if (dialog.ShowModal() != mrRetry) {
      _ERROR("Closed with changes not saved: " + names);
      if (APPCLOSING(false)) closedWithout = true;
      return false;
    }
  }
}

void SESSIONSAVE() {
  _LOG("The session asks for the files to be saved");
  if (CVNADMIN) CVNADMIN->STOP();
  TELLUNSAVEDATEXIT();
}

void LASTSAVES() {
  if (SAVEUNSAVEDFILES() + SAVEKEPTFILES() > 0 && freeEndReserve()) {
    SAVEUNSAVEDFILES();
    SAVEKEPTFILES();
  }
  const std::vector<std::string> lost = UNSAVEDFILENAMES();
  std::vector<std::string> rescued;
  for (const std::string& file : neededRoom)
    if (std::find(lost.begin(), lost.end(), file) == lost.end()) rescued.push_back(file);
  if (!rescued.empty()) _WARNING("Saved only in the room kept for the last saves: " + joined(rescued));
  if (!lost.empty())
    _ERROR("The program ends (" + platform::Application().EndCauseText() +
           ") with changes not saved: " + joined(lost));
  const bool tell = !rescued.empty() || (!lost.empty() && !closedWithout);
  if (!tell) return;
  auto note = TXMLNode::CREATEFROMSOURCE("<last_end/>");
  if (!note) return;
  note->Name = "last_end";
  note->FOCN("cause")->SETVALUE(platform::Application().EndCauseText());
  for (const std::string& file : rescued) note->ADDNEWNODE("saved_in_reserve", file);
  if (!closedWithout)
    for (const std::string& file : lost) note->ADDNEWNODE("not_saved", file);
  if (!STRINGTOFILE(note->INDENTEDTEXT2("\t"), LASTENDFILE()))
    _ERROR("What the end could not save cannot be written down for the next start: " +
           platform::FileErrorText(platform::LastFileError()));
}

void TELLLASTEND() {
  const std::string file = LASTENDFILE();
  if (file.empty()) return;
  const std::string text = FILETOSTRING(file);
  if (!text.empty()) {
    std::vector<std::string> rescued, lost;
    if (auto note = TXMLNode::CREATEFROMSOURCE(text)) {
      for (TXMLNode* entry : note->Children()) {
        if (entry->Name == "saved_in_reserve" && !entry->Value.empty()) rescued.push_back(entry->Value);
        if (entry->Name == "not_saved" && !entry->Value.empty()) lost.push_back(entry->Value);
      }
      _WARNING("At the last end (" + note->VAL("cause") + "): saved only in the room kept for the "
               "last saves: " + joined(rescued) + "; not saved: " + joined(lost));
    }
    if (!rescued.empty())
      ADDFILENOTE({{"When Corvalen 3 last ended, the disk was full: {1} could be saved only in the "
                    "room that Corvalen 3 keeps free for its last saves. Free some space on the disk "
                    "so that your next changes can be saved.",
                    {joined(rescued)}}});
    if (!lost.empty())
      ADDFILENOTE({{"When Corvalen 3 last ended, these files could not be saved: {1}. The changes "
                    "made in them since they were last saved are lost.",
                    {joined(lost)}}});
  }
  if (FILEEXISTS_W(file)) DELETEFILE_W(file);
  // The room for the last saves, once there is room for it.
  if (!platform::ReserveFileRoom(ENDRESERVEFILE(), kEndReserveBytes))
    _WARNING("No room is kept for the last saves: " + ENDRESERVEFILE() + ": " +
             platform::FileErrorText(platform::LastFileError()));
}
