// The program's own small files: "config.xml" for the computer (the known
// users, the active user, the window placement, device and interface
// options), and per user "user.cfg" (what stays on this computer) and
// "user.sync" (what follows the account), with the user's course list.
//
// A "config.xml", "user.cfg" or "user.sync" that cannot be read whole (or
// is empty) is copied aside as its name + "." + the time stamp +
// ".damaged", then the best backup of it that reads whole takes its place,
// else its defaults; what the failed read held is never saved, and the file
// is written again as usual from then on. Every save that writes the whole
// file of a signed-in state keeps a copy in this hour's backup folder (for
// "config.xml" one whose active user is not "none", for "user.cfg" one that
// is not empty) when it differs from its newest copy, and the backups are
// pruned by a rule (BACKUPRULEKEEPS).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/cvn_sync.h"
#include "foundation/appxmlfile.h"
#include "ui/cvn_utils.h"

class TForm;

// "config.xml" in the data folder, root "config".
class TCvnDataLocal : public TXmlInit {
public:
  // Opens (creating "<config></config>" when missing) the file of FILENAME
  // or the given one; owner is the main window.
  static TXmlFilePtr<TCvnDataLocal> OPEN(TComponent* owner, const std::string& file = "");

  // The data folder + "config.xml".
  std::string FILENAME() override;
  // The save, then this hour's backup copy when a user is signed in.
  void SAVE(const std::string& indent = "\t") override;
  // The "users" attribute "active": "unreg" when missing or not a valid
  // user id, "none" between a log-out and a log-in.
  std::string GETUSERID();
  // Writes and saves only when the id changes.
  void SETUSERID(const std::string& id);
  TXMLNode* USERS();
  // The active user's node, created when missing.
  TXMLNode* USER();
  std::string GETTHEME();
  void SETTHEME(const std::string& name);
  bool GETDISTROINCAPTION();
  void SETDISTROINCAPTION(bool show);
  // The main window's placement from and into "main_form".
  void FORMLOAD();
  void FORMSAVE();
  // The theme colours and the page style sheet from GETTHEME; nothing while
  // the program is closing.
  void APPLYTHEME(bool withControls);
};

// Gives one themed object the theme's colours, as a theme switch does for
// each of them: a list grid its list colours, a themed control or HTML view
// its theme, any other control a repaint. An object that joins the themed
// objects goes through it at once, so that a page made in a theme is the
// page a switch to that theme leaves.
class TObject;
void THEMEOBJECT(TObject* object);

// The one "config.xml", from the main window's creation to the central
// administrator's destruction.
extern TCvnDataLocal* CVNINIT;

// "user.cfg" in the user's folder, root "user". The children of "tabs" are
// tab records (TTabInfo).
class TCvnUserDataLocal : public TXmlInit {
public:
  // Opens the file, created empty when missing.
  static TXmlFilePtr<TCvnUserDataLocal> OPEN(const std::string& file);

  // The save, then this hour's backup copy when the file holds anything.
  void SAVE(const std::string& indent = "\t") override;
  std::string GETCLIENTID();
  void SETCLIENTID(const std::string& id);
  // "c" + the client id + "n" + the next number of "unique_id"; saves.
  std::string UNIQUEID();

  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;
};

// "user.sync" in the user's folder, root "user", a synchronised file.
class TCvnUserDataSync : public TCvnSyncFile {
public:
  // Opens the file, created empty when missing. One that cannot be read is
  // set aside (SETASIDEDAMAGED) and the next synchronisation asks for the
  // server's versions again (SYNCAGAINFROM, with userLocal: "user.cfg").
  static TXmlFilePtr<TCvnUserDataSync> OPEN(const std::string& file,
                                            TXmlDataFile* userLocal = nullptr);

  // The save, then this hour's backup copy.
  void SAVE(const std::string& indent = "\t") override;

  // "options" > "color_scheme"; any other code reads as black on white.
  TColorScheme GETCOLORSCHEME();
  // Writes the code, sorts "options" and saves.
  void SETCOLORSCHEME(TColorScheme scheme);
  // The user's custom instruments and tunings, created when missing.
  TXMLNode* INSTRUMENTS();
  TXMLNode* TUNINGS();
  // The user's folder + "sync.xml"; nothing asks for it.
  std::string FILENAME() override;

  // "instruments" and "tunings" of the root come from the instrument layer
  // (CVNSERVICES.InstrumentNode).
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;
};

// One course of the user's course list, named by its module code and
// linked (Obj) to its page node in the course text.
class TCvnUserCourse : public TXMLNode {
public:
  // The linked page's title, else the node's name.
  std::string GETTITLE() override;
  bool GETCVN3();
  // The linked page of the course text; nullptr when none.
  TXMLNode* PAGE() const;
};

class TCvnUserCourses : public TXMLNode {
public:
  TCvnUserCourse* GETUSERCOURSE(int32_t index) const;
  // The course named code; nullptr when none.
  TCvnUserCourse* FINDCOURSE(const std::string& code) const;
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;
};

// A file whose load failed, or that is empty (no whole save writes an empty
// file), is copied aside as its name + "." + the time stamp + ".damaged"
// with one error line; then the best copy of it in the hourly backup
// folders that reads whole (DIRBACKUP + year/month/day/hour + its path below
// "users", or "/config.xml"; see PRUNEBACKUPS for which is best) takes its
// place, else the newest copy that reads whole of those the synchronisation
// kept (the user's "sync_backup/bak" + time stamp + its path below the
// user's folder), else the tree starts empty; its root is named rootName,
// and it is saved whole over the file. A note for the user is kept (the
// main window tells the notes: those of the start once its window takes
// input, later ones within its next tick). When the copy aside fails
// nothing is saved over the file. True when the file was set aside.
bool SETASIDEDAMAGED(TXmlFile& file, const std::string& rootName);
// After a synchronised file was set aside: the next synchronisation asks
// the server again for every version after the code the file now holds (for
// every version when it holds none), by moving the update cursor of
// userLocal ("user.cfg", option "sync_cursor") back, so that the server's
// newer copy of the file is merged into what took its place instead of
// being overwritten by it. Saves userLocal when the cursor moves.
void SYNCAGAINFROM(TXmlDataFile* userLocal, TXmlFile& restored);
// After a save that wrote the whole file: copies it into this hour's backup
// folder (a later copy in the same hour replaces the earlier one) unless it
// is as its newest copy (KEEPHOURLYCOPY); nothing for a file without a
// place there or whose last save failed. The first copy of an hour also
// asks for a pruning of the backups.
void KEEPHOURLYBACKUP(TXmlFile& file);

// The backup rule (BACKUPRULEKEEPS): each file keeps its newest copies,
// those of every hour for two days and the last of each day for a month,
// a pause between copies (or a clock set ahead) counting at most a day,
// then only its best copy. The best copy is the one made last among those
// not dated after the current hour (by its hour folder, or by the time
// recorded with it where a clock set back filed it under an earlier hour);
// a copy from the future (a clock that was set ahead) is kept by the rule
// among its like, but chosen only when no other copy reads. Removes the copies the rule no longer
// keeps, and the folders left empty, now; the number removed.
int PRUNEBACKUPS();
// A pruning of the backups, at once or where the runner puts it (the
// start-up housekeeping's worker, while the program runs; nullptr: at
// once).
void REQUESTBACKUPPRUNE();
void SETBACKUPPRUNERUNNER(std::function<void()> runner);

// The notes about the user's files not yet told: what was damaged and
// what took its place, a data folder that cannot be written, saves that
// failed while the program started.
// A note is told in the user's language of the moment it is told: its
// sentences keep their English text and inserts ({1}, {2}) until then.
struct TFileNote {
  std::string Text;
  std::vector<std::string> Inserts;
};
std::vector<std::string> FILENOTES();
void ADDFILENOTE(const std::vector<TFileNote>& sentences);
// A text of the string store with its inserts "{1}", "{2}" ... in place.
std::string TEXTWITHINSERTS(const std::string& text, const std::vector<std::string>& inserts);
// Tells the waiting notes in one message, then forgets them.
void TELLFILENOTES();

// At start: removes the temporary files that saves cut short (a kill, a
// crash) left in the data folder and the users' folders, those last changed
// before startSeconds (seconds since the epoch), while this process holds
// the data folder's lock (no other copy runs on it). The number removed.
int REMOVELEFTOVERSAVES(int64_t startSeconds);

// Whether text is a user id that may name a folder under "users":
// 1 to 64 of A-Z, a-z, 0-9, "_", "." and "-", and neither "." nor "..".
bool VALIDUSERID(const std::string& text);
// Whether text is a tab id that "user.cfg" can keep as a node name: 1 to
// 100 of A-Z, a-z, 0-9, "_", ".", ":" and "-".
bool VALIDTABID(const std::string& text);
