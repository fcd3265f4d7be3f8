// CvnBackup: a copy of a user file, kept before the translation editor saves
// over it. The copy goes to DIRBACKUP + year/month/day/hour of the local
// time + the file's path below its last "users" folder; a later copy within
// the same hour replaces the earlier one.
//
// Main thread only.
#pragma once

class TXmlFile;

// Saves the tree's markup text as the backup copy of its file; the tree
// stays bound to its own file and a save it has pending stays pending. A
// tree whose load failed (LoadFailed) holds only part of its file: then the
// file's bytes on disk are copied instead (nothing when it is gone).
// Nothing happens for a file outside a "users" folder, for no file, and
// before the data folders are set.
void BACKUP(TXmlFile* file);
