// The user's special folders and this computer's identity on Linux.
#pragma once

#include <string>

namespace platform {

// $HOME, else the password database's home folder; ends in "/" (empty when
// neither is known).
std::string HomeFolder();
// $XDG_DATA_HOME when it is an absolute path, else HomeFolder() +
// ".local/share/"; ends in "/".
std::string UserDataFolder();
// XDG_DOCUMENTS_DIR of the user-dirs.dirs file ($XDG_CONFIG_HOME, else
// ~/.config), else HomeFolder() + "Documents/"; ends in "/".
std::string UserDocumentsFolder();
// The login name: $USER, else the password database's name.
std::string UserName();

// A stable identifier of this computer for this program: the application-
// specific form of the machine id (HMAC-SHA-256 keyed with the machine id,
// over the program's own id), never the raw machine id. Upper-case
// 8-4-4-4-12 hexadecimal; empty when the computer has no machine id.
std::string MachineAppSpecificId();
// Where the machine id is read; tests point it at a fixture (empty restores
// /etc/machine-id, then /var/lib/dbus/machine-id).
void SetMachineIdFileForTests(const std::string& path);

}  // namespace platform
