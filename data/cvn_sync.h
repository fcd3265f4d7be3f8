// CVN_Sync: the product's synchronised file, the class the synchronisation
// worker loads every ".sync" file with, and the choice of class per file.
#pragma once

#include <cstdint>
#include <string>

#include "data/appsyncdata.h"

class TCvnSyncFile : public TSyncFile {
public:
  // "timed_logs" merges as a set of lines; also for a file read from disk.
  TCvnSyncFile();
  int32_t MERGETAKEWHAT(TXMLNode* local, TXMLNode* remote, std::string& separator) override;
};

// An object of the class that the file at path needs: a TTranslationFile for
// "translations/translations_*.sync", else a TCvnSyncFile. load: named after
// the file and read from it when it exists; otherwise unbound, named "sync",
// to be filled with the server's text (SETSOURCE).
TXmlFilePtr<TSyncFile> CREATESYNCFILE(const std::string& path, bool load = true);
