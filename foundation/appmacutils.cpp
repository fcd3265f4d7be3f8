/*
 * Turns short folder codes and the installation's own paths into folder strings, using the
 * platform layer for the user's folders.
 */
#include "foundation/appmacutils.h"

#include "foundation/apputils.h"
#include "platform/system/system_folders.h"

std::string DIRMACFOLDER(const std::string& folderType, bool, bool create) {
  std::string folder;
  if (folderType == "cusr")
    folder = platform::HomeFolder();
  else if (folderType == "asup")
    folder = platform::UserDataFolder();
  else if (folderType == "docs")
    folder = platform::UserDocumentsFolder();
  // An unknown type ends here, so nothing is created for it.
  if (folder.empty()) return folder;
  // The outcome is not checked: the path is returned even when the folder could not be made.
  if (create && !DIREXISTS_W(folder)) FORCEDIRECTORIES_W(folder);
  return DIRSLASH(folder);
}

std::string DIRMACUSER() { return DIRMACFOLDER("cusr", true, true); }
std::string DIRMACUSERDOCUMENTS() { return DIRMACFOLDER("docs", true, false); }
std::string DIRMACUSERAPPLICATIONSUPPORT() { return DIRMACFOLDER("asup", true, true); }

std::string APPBUNDLE(bool) { return DIRNOSLASH(APPINSTALLDIR()); }
std::string DIRMACAPPBUNDLE() { return APPINSTALLDIR(); }
std::string DIRMACAPPBUNDLERESOURCES() { return MACAPPRESOURCES(); }

std::vector<std::string> GETVOLUMES() {
  const std::string user = platform::UserName();
  // Without a name the list would cover "/media//" instead of one user's mounts.
  if (user.empty()) return {};
  return MAKEFILELIST("/media/" + user + "/;/run/media/" + user + "/", "", "", 0, 0x1);
}
