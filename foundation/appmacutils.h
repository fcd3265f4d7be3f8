// The user's special folders, the installation's own folders and the
// mounted volumes.
//
// On Linux the "bundle" is the installation folder: the parent of the
// program's bin/ folder (or the program's folder when that is not bin/), with
// the bundled files in share/corvalen3/.
#pragma once

#include <string>
#include <vector>

// "cusr" the home folder, "asup" the per-user data folder, "docs" the
// documents folder; empty for any other type. With create, the folder is
// made when missing. The domain flag has no meaning here.
std::string DIRMACFOLDER(const std::string& folderType, bool userDomain, bool create);
std::string DIRMACUSER();
std::string DIRMACUSERDOCUMENTS();
std::string DIRMACUSERAPPLICATIONSUPPORT();
// The installation folder without its trailing "/".
std::string APPBUNDLE(bool withExtension);
// The installation folder, ending in "/".
std::string DIRMACAPPBUNDLE();
// The folder of the bundled files (share/corvalen3/).
std::string DIRMACAPPBUNDLERESOURCES();
// The mounted volumes of the user (/media/$USER/ and /run/media/$USER/),
// full paths ending in "/".
std::vector<std::string> GETVOLUMES();
