#include "data/cvn_backup.h"

#include <cstdint>
#include <string>

#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/system/system_files.h"

void BACKUP(TXmlFile* file) {
  if (!file) return;
  const std::string name = file->FILENAME();
  const size_t users = name.rfind("/users/");
  if (users == std::string::npos) return;
  // Without the data folders the copy would land in the working folder.
  if (DIRBACKUP.empty()) return;
  const std::string target = DIRSLASH(DIRBACKUP) + YYYYMMDDHH("/", NOW()) + name.substr(users + 6);
  FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(target));
  // A tree that could not be read whole holds only part of the file: the
  // copy is then the file's bytes as they are on disk.
  if (file->LoadFailed) {
    if (FILEEXISTS_W(name) && !platform::CopyFileReplacing(name, target))
      _ERROR("Backup failed: " + target);
    return;
  }
  // SAVE clears the pending deadline, which belongs to the file's own save.
  const uint64_t deadline = file->SaveDeadline;
  file->SAVEAS(target, false);
  file->SaveDeadline = deadline;
}
