// The user's drills: small exercises for one module type, each a
// synchronised file in the user's folder:
//   drills folder + type code + "/" + guid + ".cvn3",
// the guid being the type code, the creation time as yyyymmddhhnnss and a
// number from 100 to 999. The root node is named by the type code; "info"
// holds type, title, description and guid, "Instrument" the instrument with
// its tuning (made by the instrument layer), "mm" the metronome and the
// speed curve, "sound" the patches and the octave. A file without
// "Instrument" is no drill. TUserDrills, owned by the administrator, loads
// the user's drills at log-in, finds them by id and frees them at log-out.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/cvn_global.h"
#include "data/cvn_sync.h"
#include "platform/gui/gui_component.h"

class TCvnFrame;
class TUserDrills;

class TCvnDrill : public TCvnSyncFile {
public:
  // An empty drill whose root is named name (the type code).
  static TXmlFilePtr<TCvnDrill> CREATE(const std::string& name);
  template <class T>
  static TXmlFilePtr<T> CREATEAS(const std::string& name) {
    TXmlFilePtr<T> drill(new T());
    drill->Name = name;
    return drill;
  }
  // A drill read from its file (see TXmlFile::CREATEFROMFILE); LoadFailed
  // when it could not be read.
  static TXmlFilePtr<TCvnDrill> READ(const std::string& file);

  // "Instrument" children come from the instrument layer
  // (CVNSERVICES.NewInstrumentNode); all others are plain nodes.
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;
  // The instrument, most of a drill's file and seldom looked at, is kept
  // as its markup until it is first asked for (the drill opened, its sound
  // or instrument read, the drill saved); drills of the same instrument
  // share that markup.
  bool KEEPUNREAD(const TXMLNode& child) override;

  std::string GETTITLE() override;
  std::string TYPECODE();
  std::string GUID();
  // "DRILL:" + guid.
  std::string TABCODE();
  // Found or created.
  TXMLNode* INSTRUMENT();
  TXMLNode* TYPENODE();
  TXMLNode* SPEEDCURVENODE();
  // "mm" > "beat_mode", "D" when missing.
  std::string GETBEATMODE();
  // "mm" > "beat_dn", 76 when missing.
  int32_t GETBEATDN();
  // Reads "mm" > "beat_dn" too, 77 when missing (only the metronome's
  // setup frame, which no page makes, would ask).
  int32_t GETBEATUP();
  // "mm" > "balance", 100 when missing.
  int32_t GETBALANCE();
  // "sound" > "lead" and "chord"; the instrument's default patch when
  // missing (CVNSERVICES.DefaultPatch, 0 without it).
  int32_t GETLEADPATCH();
  int32_t GETCHORDPATCH();
  // "sound" > "octave", 0 when missing.
  int32_t GETLEADOCTAVE();
  // The drill has an "Instrument" child.
  bool OK();

  // Each sets its node and saves the file at once (tab indentation).
  void SETDRILLTYPE(TCvnModuleType type);
  void SETTITLE(const std::string& text);
  void SETDESC(const std::string& text);

  // NOW as yyyymmddhhnnss followed by a number from 100 to 999 of the
  // random source (SETDRILLRANDOMSOURCE).
  std::string GENERATEFILENAME();
  // Stores the drill as drills folder + type code + "/" + guid + ".cvn3"
  // (folders made), the guid new and kept in "info" > "guid", and keeps
  // that name. A guid whose file exists or that is loaded already is drawn
  // again, so no drill is ever written over. True when it saved.
  bool SAVEME(const std::string& drillsFolder);
  // The drill's local options: "local_drills" > guid of the user's local
  // file, found or created; nullptr without a user.
  TXMLNode* LOCAL();
  // The page of the drill; nullptr here.
  virtual TCvnFrame* MODULE(bool create);

  // A change anywhere in the drill may have changed its guid: the list that
  // holds it looks again at its next lookup.
  void EVENTDATACHANGE() override;
  // A drill freed while listed leaves its list.
  ~TCvnDrill() override;

private:
  friend class TUserDrills;
  TUserDrills* listedIn_ = nullptr;  // the list that owns it
  std::string indexedGuid_;          // the guid it is found under there
  uint64_t listOrder_ = 0;           // its place there: later drills have higher numbers
  bool guidStale_ = false;           // changed since it was indexed
};

class TCvnWjnDrill : public TCvnDrill {
public:
  // The page stored with the drill (none is stored in this program).
  TCvnFrame* MODULE(bool create) override;
  uint64_t FModule = 0;
};

class TCvnTestDrill : public TCvnDrill {
public:
  // On the first call, whatever create says, a plain page without a tab
  // record, kept; freed with the drill.
  TCvnFrame* MODULE(bool create) override;

protected:
  void DESTROY() override;

private:
  uint64_t module_ = 0;
};

// The local options of one drill (a data-file node with its own options);
// "toolbar_item" (default 1) is read only by the drill bars no page makes.
class TDrillOptions : public TXmlDataFile {};

// Replaces the numbers from 100 to 999 of new guids (tests); empty restores
// the program's random sequence.
void SETDRILLRANDOMSOURCE(std::function<int32_t()> source);

class TDrillsList {
public:
  int32_t COUNT() const { return static_cast<int32_t>(Items.size()); }
  TCvnDrill* GETDRILLS(int32_t index) const;
  // Owned by TUserDrills, which alone adds and removes them (its index of
  // guids follows the list).
  std::vector<TCvnDrill*> Items;
};

class TUserDrills : public TComponent {
public:
  explicit TUserDrills(TComponent* owner) : TComponent(owner) {}
  ~TUserDrills() override;
  // CLEAR, then reads every "*.cvn3" of the folder and of its sub-folders
  // down to 10 levels, in path order, keeping the drills; progress, when
  // given, hears (i + 1) * 100 / count after each file. A file that cannot
  // be read or has no "Instrument" is skipped (one error line) and left as
  // it is; a drill without a guid of letters and digits takes its file
  // name, when that is one, in memory only; a guid loaded already skips the
  // later file.
  void LOAD(const std::string& folder, const std::function<void(int32_t percent)>& progress = {});
  // After a synchronisation: reads the folder as LOAD does, but a drill
  // already listed keeps its object (its open tab and page stay), taking the
  // content of its file when that changed; drills new on disk are appended.
  void RELOAD(const std::string& folder);
  void CLEAR();
  int32_t COUNT() const { return Drills.COUNT(); }
  TCvnDrill* GETDRILLS(int32_t index) const { return Drills.GETDRILLS(index); }
  // Adds a drill at the end of the list, which then owns it.
  void ADD(TXmlFilePtr<TCvnDrill> drill);
  // Takes a drill out of the list (the others keep their order); the caller
  // owns it. Empty when the drill is not listed here.
  TXmlFilePtr<TCvnDrill> REMOVE(TCvnDrill* drill);
  // The drill of an id: a leading "DRILL:" (up to the first ":") is removed
  // and the text cut at its first "." when that is not its first character;
  // nullptr when no drill has that guid. Of drills that share a guid, the
  // first in the list answers.
  TCvnDrill* FIND(const std::string& id) const;
  // FIND (the administrator's name for it).
  TCvnDrill* FINDDRILL(const std::string& id) const { return FIND(id); }
  // The drills are found through an index of their guids, kept as drills
  // come and go; a change in a listed drill's tree (CHANGE) has it looked at
  // again at the next FIND. A guid written without that notice (a node's
  // Value set directly) is told here.
  void GUIDCHANGED(TCvnDrill* drill) const;

  TDrillsList Drills;

private:
  friend class TCvnDrill;
  void index(TCvnDrill* drill) const;
  void unindex(TCvnDrill* drill) const;
  void reindexStale() const;
  void markStale(TCvnDrill* drill) const;
  void forget(TCvnDrill* drill);
  void append(TCvnDrill* drill);
  // Empties the list and the index; the caller owns the drills.
  std::vector<TXmlFilePtr<TCvnDrill>> takeAll();

  // Guid -> the drills of that guid, in list order (one, but for drills
  // added with a guid listed already).
  mutable std::unordered_map<std::string, std::vector<TCvnDrill*>> byGuid_;
  mutable std::vector<TCvnDrill*> stale_;  // listed drills whose guid may have changed
  uint64_t nextOrder_ = 0;
};
