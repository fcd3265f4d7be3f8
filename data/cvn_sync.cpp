/*
 * Picks the class of a synchronised file from its path and returns the object, read from disk or
 * left unbound. The general class sets its set-merged names when constructed and leaves the merge
 * choice to TSyncFile, with the separator cleared first.
 */
#include "data/cvn_sync.h"

#include "data/apptranslations.h"
#include "foundation/apputils.h"

TCvnSyncFile::TCvnSyncFile() { MergeSetNames = "[timed_logs]"; }

int32_t TCvnSyncFile::MERGETAKEWHAT(TXMLNode* local, TXMLNode* remote, std::string& separator) {
  separator.clear();
  return TSyncFile::MERGETAKEWHAT(local, remote, separator);
}

namespace {

// "translations/translations_*.sync": the file's folder is "translations".
bool isTranslationFile(const std::string& path) {
  const std::string fixed = FIXPATH(path);
  const std::string name = EXTRACTFILENAME_W(fixed);
  const std::string folder = EXTRACTFILENAME_W(DIRNOSLASH(EXTRACTFILEPATH_W(fixed)));
  // The prefix (13 characters) and ".sync" (5) make 18, so "translations_.sync" is refused and
  // "translations_de.sync" passes.
  return folder == "translations" && name.rfind("translations_", 0) == 0 && name.size() > 18 &&
         name.compare(name.size() - 5, 5, ".sync") == 0;
}

}  // namespace

TXmlFilePtr<TSyncFile> CREATESYNCFILE(const std::string& path, bool load) {
  TXmlFilePtr<TSyncFile> file;
  if (isTranslationFile(path))
    file.reset(new TTranslationFile());
  else
    file.reset(new TCvnSyncFile());
  if (load) {
    file->Name = TXmlFile::ROOTNAMEFORFILE(path);
    file->LOAD(path, false);
  } else {
    file->Name = "sync";
  }
  return file;
}
