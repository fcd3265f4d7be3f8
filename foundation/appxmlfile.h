// File-backed trees: TXmlFile (a tree bound to its file, saved at once or
// after a delay), TXmlDataFile (options, data, history and the transient
// "~temp", with an automatic save on every change), TXmlInit (a data file
// rooted at "config" that also keeps the main window's placement) and
// TXmlFileList (a listing of files or folders).
//
// A file tree is released through FREE (or a TXmlFilePtr, whose deleter
// calls it): a deferred save still pending is written first, while the whole
// object still exists, so that a subclass's own save runs. A tree whose
// changes could not be saved is not lost with it: its content is kept and
// saved again (SAVEKEPTFILES), and the next tree that loads its file starts
// from it.
//
// A file tree counts its edits (every change of a node below it, see
// MARKEDITED); a save writes the file only when the tree was edited since it
// last matched the file (loaded or saved), or when the file is gone.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/appxml.h"

class TComponent;
class TXmlFile;

// Why a save of a file tree did not reach its file: a full disk or quota, a
// folder that may not be written, a new copy that the folder took but the
// system did not let take the file's place, anything else.
enum TSaveTrouble { stNone, stNoSpace, stNotWritable, stNotReplaced, stOther, stTroubleKinds };
// The trouble a system error number (errno) stands for; atReplace: the
// error came when the new copy was to take the file's place (the rename).
TSaveTrouble SAVETROUBLEOF(int error, bool atReplace = false);

// A failed save of a tree to its file (its first failure, or a failure of
// another kind than before), or, with Trouble stNone, the first save that
// succeeds after failed ones.
struct TSaveReport {
  std::string File;
  TSaveTrouble Trouble = stNone;
  std::string Reason;  // the system's text ("No space left on device")
};
// Where save reports go (any thread may save; none: they are only logged).
void SETSAVEREPORTHOOK(std::function<void(const TSaveReport& report)> hook);

// The deleter of file trees: FREE instead of a bare delete.
struct TXmlFileFree {
  void operator()(TXmlFile* file) const;
};
template <class T>
using TXmlFilePtr = std::unique_ptr<T, TXmlFileFree>;

class TXmlFile : public TXMLNode {
public:
  TXmlFile() { editCounted_ = true; }
  // Reached without FREE (a file freed as another tree's child), a pending
  // save is still flushed, with this class's own save.
  ~TXmlFile() override;

  // The root named after the file (see ROOTNAMEFORFILE), then LOAD.
  template <class T = TXmlFile>
  static TXmlFilePtr<T> CREATEFROMFILE(const std::string& file, bool createIfMissing) {
    TXmlFilePtr<T> tree(new T());
    tree->Name = ROOTNAMEFORFILE(file);
    tree->LOAD(file, createIfMissing);
    return tree;
  }
  // The file's name without folder and extension, cut before its first
  // blank, only ASCII letters, digits and "_"; "file" when nothing remains,
  // "n" in front when it begins with a digit.
  static std::string ROOTNAMEFORFILE(const std::string& file);

  std::string FileName;       // "/" separators; empty until loaded or set
  uint64_t SaveDeadline = 0;  // GETTICKCOUNT64 milliseconds; 0 = no save pending
  // The last LOAD could not read its file. While set, saves to that file
  // write nothing: the file is not replaced by the part that was read.
  bool LoadFailed = false;
  // With it set, a save that LoadFailed refuses while the tree holds changes
  // counts as a failed save: the tree is listed with the unsaved ones
  // (UNSAVEDFILES), so that the end of the program names it. Its changes
  // never go to the keeper, whose save would write over the unreadable file.
  bool ListRefusedSave = false;

  virtual std::string FILENAME();
  // Reads the file when it exists; creates it when asked and missing. False
  // when the file exists but cannot be read whole (LoadFailed).
  virtual bool LOAD(const std::string& file, bool createIfMissing);
  void SAVE(const std::string& indent = "\t") override;
  // Schedules a save in seconds; an earlier deadline is never moved.
  void SAVESOON(int32_t seconds);
  // Saves when a save is pending and (force or its deadline has passed).
  bool SAVEIFNEEDED(bool force);
  // Saves under another name; keepNewName keeps it as FileName.
  void SAVEAS(const std::string& file, bool keepNewName);
  // Flushes a pending save (DESTROY), then deletes the object.
  void FREE();

  // The last SAVE left the whole tree in its file (written, or found there).
  bool LastSaveOK() const { return lastSaveOK_; }
  // The last SAVE wrote the file (an unchanged tree writes nothing).
  bool LastSaveWrote() const { return lastSaveWrote_; }
  // Edited since the tree last matched its file (FileName): loaded from it
  // or saved to it.
  bool Changed() const { return edits_ != savedEdits_ || savedFile_ != FileName; }
  // What the tree holds now counts as what its file holds: for a change
  // made for this run only, which no save is to write for itself.
  void TAKEASSAVED() { matched(edits_); }
  // The bytes a save writes: the text form, or the stream form for a tree
  // with byte payloads.
  std::string FILEBYTES(const std::string& indent = "\t");
  // A save to the tree's own file failed and none has succeeded since: the
  // tree holds changes its file lacks. The failure is logged (with the file
  // and the reason) and reported; the tree is saved again by
  // SAVEUNSAVEDFILES, by its next save, and once more when it is freed,
  // after which the keeper holds what still did not reach the file.
  bool Unsaved() const { return unsaved_; }

protected:
  // The work before the object goes; subclasses add theirs and call it.
  virtual void DESTROY();
  bool Loading() const { return loading_; }
  void ONEDITED() override { ++edits_; }

private:
  friend class TSaveHold;
  // The save a hold put off, now.
  void flushHeld();
  void noteSave(bool ok);
  // The tree matches its file now.
  void matched(uint64_t edits);
  // An unchanged save: whether the tree still writes what it last matched
  // (XMLCHECKUNMARKEDEDITS).
  bool unmarkedEdits(const std::string& indent);
  // FILEBYTES for that check, the parts kept unread kept so.
  std::string fingerprintBytes(const std::string& indent);
  uint64_t edits_ = 0;
  uint64_t savedEdits_ = 0;
  std::string savedFile_;    // the file the tree last matched
  std::string fingerprint_;  // with XMLCHECKUNMARKEDEDITS: the SHA-1 of what it matched
  bool lastSaveWrote_ = false;
  bool held_ = false;  // a save is put off by a TSaveHold
  std::string failedFile_;  // the file LoadFailed refers to
  uint64_t failedEdits_ = 0;  // the edits when that load failed
  bool failLogged_ = false;
  bool loading_ = false;
  bool destroyed_ = false;
  bool lastSaveOK_ = false;
  bool unsaved_ = false;
  bool savingAs_ = false;  // SAVEAS: a copy elsewhere, not the tree's file
  TSaveTrouble trouble_ = stNone;
};

// While one lives on a thread, the saves of that thread's file trees that
// would write are put off: each such tree is saved once, when the last hold
// of the thread ends, or before it is freed or loads another file, so that
// a run of steps that saves the same file again and again (a log-in, the
// end of the program) writes each changed file once.
class TSaveHold {
public:
  TSaveHold();
  ~TSaveHold();
  TSaveHold(const TSaveHold&) = delete;
  TSaveHold& operator=(const TSaveHold&) = delete;
};
// A TSaveHold lives on this thread.
bool SAVESHELD();

// The file trees of the calling thread whose changes did not reach their
// files (Unsaved), in the order their saves failed.
std::vector<TXmlFile*> UNSAVEDFILES();
// Saves each of them again; the number still unsaved.
int32_t SAVEUNSAVEDFILES();

// The keeper of unsaved trees: the files of trees that were freed (a closed
// tab, a module, the synchronisation's copies, on any thread) while their
// changes had not reached them, in the order they came; their content is
// kept until it is saved (SAVEKEPTFILES) or a tree loads the file again and
// takes it up (LOAD), and a freed tree of the same file replaces it.
std::vector<std::string> KEPTFILES();
// Writes each kept content to its file; the number still kept. Reported as
// the trees' own saves are.
int32_t SAVEKEPTFILES();
// Forgets the kept contents of the files below folder (a user's folder that
// is erased); the number forgotten.
int32_t FORGETKEPTFILES(const std::string& folder);
// The files whose changes have not reached them: those of UNSAVEDFILES, then
// the kept ones, each once.
std::vector<std::string> UNSAVEDFILENAMES();

// A check for the tests: with it on, a save of a tree that counted no edit
// compares what the tree would write with what it last matched; when they
// differ (the tree was changed past MARKEDITED), that is logged as an
// error, counted, and the file is written all the same.
extern bool XMLCHECKUNMARKEDEDITS;
// The unmarked edits found so far, each as the file's name; forget: the
// list starts again empty.
std::vector<std::string> XMLUNMARKEDEDITS(bool forget = false);

// A listing of files or folders: one entry per file, with a child "path"
// when the listing's flags asked for it.
class TXmlFileList : public TXmlFile {
public:
  std::u16string PATHW(int32_t index);
  void SORTBYPATH();
};

// The listing of MAKEFILELIST in its markup form (flag 0x400 is added);
// 0x80000 sorts by path, 0x40000 adds "sha1" to file entries.
TXmlFilePtr<TXmlFileList> GETFILELISTXML(const std::string& folders,
                                         const std::string& folderMasks,
                                         const std::string& fileMasks, int32_t depth,
                                         uint32_t flags);

// The SHA-1 of a file's bytes as 40 lower-case hexadecimal digits; empty
// when the file cannot be read.
std::string SHA1OFFILE(const std::string& file);
// The SHA-1 of a text, in 40 lower-case hexadecimal digits.
std::string SHA1OFTEXT(std::string_view text);

class TXmlDataFile : public TXmlFile {
public:
  // Every data-change event at this root saves the file at once.
  bool AutoSave = false;

  TXMLNode* OPTIONS();
  TXMLNode* DATA();
  TXMLNode* HISTORY(bool create);
  TXMLNode* TEMP();

  std::string GETOPTIONDEF(const std::string& name, const std::string& def);
  std::string GETOPTION(const std::string& name) { return GETOPTIONDEF(name, std::string()); }
  int64_t GETOPTIONDEFI(const std::string& name, int64_t def);
  int64_t GETOPTIONI(const std::string& name) { return GETOPTIONDEFI(name, 0); }
  bool GETOPTIONDEFB(const std::string& name, bool def);
  bool GETOPTIONB(const std::string& name) { return GETOPTIONDEFB(name, false); }
  bool GETOPTIONXB(int32_t n);

  void SETOPTION(const std::string& name, const std::string& text);
  void SETOPTIONI(const std::string& name, int64_t value);
  void SETOPTIONB(const std::string& name, bool value);

  // Saves under AutoSave; no callback, no parent event.
  void EVENTDATACHANGE() override;

protected:
  void DESTROY() override;

private:
  TXMLNode* setOptionNode(const std::string& name);
  void afterOptionSet();
};

// A configuration file rooted at "config", created on disk when missing,
// with the placement of its owner form and the state of some controls.
class TXmlInit : public TXmlDataFile {
public:
  template <class T = TXmlInit>
  static TXmlFilePtr<T> CREATE(TComponent* owner, const std::string& formNodePath,
                               const std::string& file) {
    TXmlFilePtr<T> init(new T());
    init->INIT(owner, formNodePath, file);
    return init;
  }

  // The resources folder + "cvn3.init", also stored as FileName.
  std::string FILENAME() override;
  // The placement of the owner form, the listed controls, then the file.
  void SAVE(const std::string& indent = "\t") override;
  void COMPONENTSAVE(TComponent* component);
  void MAINFORMLOAD();
  void MAINFORMSAVE();

  TComponent* Owner = nullptr;
  std::string FormNodePath;
  std::vector<TComponent*> Components;  // not owned

protected:
  void INIT(TComponent* owner, const std::string& formNodePath, const std::string& file);
  void DESTROY() override;

private:
  bool saving_ = false;
};
