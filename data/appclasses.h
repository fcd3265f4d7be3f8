// AppClasses: a small store of text values addressed by paths of a
// database, a section and a key.
//
// Each database lives in one file beside the others: lines of text
// ("dat") or a node tree ("xml"). Records of synchronised sections carry a
// revision marker "[r<revision>s<flags>]" so that they can be exchanged
// with a server record by record; flag 2 means "changed here since the
// last exchange". Structured values (a node tree, or a list of name=value
// lines) are kept as single records by collections and merged field by
// field.
//
// Nothing in the program creates a store yet. A store and everything in it
// is used on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/appxml.h"
#include "platform/system/system_object.h"

class TAppData;
class TAppDataColl;

// The plain node class of node-tree databases and tree collections.
using TAppXmlNode = TXMLNode;

// (path, local text, remote text) -> the merged text.
using TAppDataMergeHandler =
    std::function<std::string(const std::string& path, const std::string& local,
                              const std::string& remote)>;

// An entry of a sync scan: the record's text and the database holding it.
using TAppSyncList = std::vector<std::pair<std::string, class TAppDB*>>;

// ------------------------------------------------------------ databases

// One database of a store, kept in the file base folder + prefix + name +
// "." + extension.
class TAppDB : public TObject {
public:
  TAppDB() = default;
  // Saves first when auto-save is on, then leaves the store's list. A
  // class that overrides SAVE calls CLOSE in its own destructor.
  ~TAppDB() override;

  virtual std::string CLASSNAME() const { return "TAppDB"; }

  // Name is section + "/" + key; value is the remote value in its armour.
  virtual void SYNCRECORD(const std::string& op, const std::string& name,
                          const std::string& value, int64_t revision) = 0;
  // Takes the name, registers with the store (when given) and loads the
  // file; auto-save is on afterwards.
  virtual void CREATE(TAppData* store, const std::string& name);
  // Class name, ", ", name, ", ", extension.
  virtual std::string DBINFO();
  virtual void DELETEFILES();
  virtual void LOAD() {}
  virtual void SAVE() {}
  // Mode 0: raises maxRevision to the highest revision found. Mode 1: adds
  // the records changed here.
  virtual void SYNCSCAN(int32_t mode, int64_t& maxRevision, TAppSyncList& list) {
    (void)mode;
    (void)maxRevision;
    (void)list;
  }
  virtual void PROCESS(const std::string& op, const std::string& section, const std::string& key,
                       std::string& value) = 0;

  // "[r" revision "s" flags "]".
  static std::string CALCSYNCDATA(int64_t revision, int32_t flags);
  // The file, fixed when the database is created.
  const std::string& FILENAME() const { return FileName; }

  std::string Extension;
  std::string Name;
  std::string FileName;
  TAppData* Store = nullptr;
  bool AutoSave = false;
  bool Clean = true;  // text databases: nothing to save

protected:
  // The destructor's work: the save (when auto-save is on) and leaving the
  // store's list; runs once.
  void CLOSE();

private:
  bool closed_ = false;
};

// Records as lines: section "/" key "=" [marker] armoured value.
class TAppDbTXT : public TAppDB {
public:
  TAppDbTXT() { Extension = "dat"; }
  ~TAppDbTXT() override { CLOSE(); }

  std::string CLASSNAME() const override { return "TAppDbTXT"; }
  void SYNCRECORD(const std::string& op, const std::string& name, const std::string& value,
                  int64_t revision) override;
  // Adds ", Lines:" and the line count.
  std::string DBINFO() override;
  // No file: no lines. Clean afterwards.
  void LOAD() override;
  // Writes the lines only when not clean; with no lines left the file is
  // removed (an empty database and a missing file read the same).
  void SAVE() override;
  void SYNCSCAN(int32_t mode, int64_t& maxRevision, TAppSyncList& list) override;
  // Ops: "r", "w", "d" (key "*": the whole section), "k*" (the section's
  // keys joined by ","), "#" (the section's record count).
  void PROCESS(const std::string& op, const std::string& section, const std::string& key,
               std::string& value) override;

  std::vector<std::string> Lines;
};

// A node tree written with two blanks per level; always written on save.
class TAppDbXML : public TAppDB {
public:
  TAppDbXML();
  ~TAppDbXML() override { CLOSE(); }

  std::string CLASSNAME() const override { return "TAppDbXML"; }
  void SYNCRECORD(const std::string&, const std::string&, const std::string&, int64_t) override {}
  void LOAD() override;
  void SAVE() override;
  void PROCESS(const std::string&, const std::string&, const std::string&,
               std::string&) override {}

  std::unique_ptr<TAppXmlNode> Tree;
};

// ------------------------------------------------------------ the store

class TAppData : public TObject {
public:
  // typeList: lines name=type, "*" standing for every other name; type 3
  // is a node-tree database, anything else a text database.
  TAppData(std::string baseFolder, std::string filePrefix, const std::string& typeList,
           bool syncDefault, std::string defaultDB, std::string defaultSection,
           TAppDataMergeHandler mergeHandler = {});
  // Saves first when auto-save is on; then the collections still listed
  // are let go (they no longer refer to the store) and the databases are
  // freed from the last to the first.
  ~TAppData() override;

  // The folder of the database files, ending in "/"; asked when a database
  // is opened.
  virtual std::string BASEFOLDER();

  // An optional "sql:", "sdb:" or "xml:" gives the kind ("sql", ...).
  // "/db/section/key" is absolute; any other path is a key of the default
  // database and section. The section comes back with its stored prefix:
  // "s__y_" (synchronised: a leading "+", or the default) or "s__z_" (a
  // leading "-").
  void PARSEPATH(const std::string& path, std::string& kind, std::string& db,
                 std::string& section, std::string& key) const;
  // Op "dd" drops an open database: its file is deleted, the database is
  // freed without saving and value becomes "1". Any other op opens the
  // database on first use and hands over to its PROCESS.
  void READWRITE(const std::string& op, const std::string& path, std::string& value);
  void SETS(const std::string& path, const std::string& value);
  std::string GETSDEF(const std::string& path, const std::string& def);
  std::string GETS(const std::string& path) { return GETSDEF(path, std::string()); }

  // Every modified collection (unless a collection is saving right now),
  // then every database.
  void SAVE();
  int32_t DBCOUNT() const { return static_cast<int32_t>(DBs.size()); }
  TAppDB* GETAPPDB(int32_t index) const;
  TAppDB* FINDDB(const std::string& name) const;
  // Opens a database of the class the type list gives.
  TAppDB* CREATEDB(const std::string& name);
  // The databases enter and leave the list themselves.
  void ADDDB(TAppDB* db);
  void REMOVEDB(TAppDB* db);
  void ADDDATACOLL(TAppDataColl* coll);
  void REMOVEDATACOLL(TAppDataColl* coll);
  int32_t DATACOLLCOUNT() const { return static_cast<int32_t>(Colls.size()); }

  // Merges a local and a remote value of the record name; clears flag 2
  // when the result equals the remote value.
  std::string DOSYNCMERGE(const std::string& name, const std::string& local,
                          const std::string& remote, int32_t& flags);
  // A collection of a registered class, without store and auto-save, holding
  // data; nullptr for an unknown class.
  std::unique_ptr<TAppDataColl> CREATEDATACOLL(const std::string& className,
                                               const std::string& data);

  // True for a stored section name of a synchronised section.
  static bool ISSYNCSECTION(const std::string& section);

  std::string BaseFolder;
  std::string FilePrefix;
  std::vector<std::string> DBTypes;
  bool SyncDefault = false;
  std::string DefaultDB;
  std::string DefaultSection;
  int64_t LastDuration = 0;  // milliseconds of the last READWRITE
  int32_t SaveDepth = 0;
  bool AutoSave = false;
  TAppDataMergeHandler OnMerge;

private:
  std::vector<std::pair<std::string, TAppDB*>> DBs;  // owned
  std::vector<TAppDataColl*> Colls;                  // not owned
};

// ------------------------------------------------------------ collections

// A structured value kept as one record of a store, under its key +
// "[DC:" + class name + "]". Make one with NEW (or a registered factory):
// CREATE, which loads it, must run on the finished object.
class TAppDataColl : public TObject {
public:
  TAppDataColl() = default;
  // Saves when it has a store and auto-save, then leaves the store's list.
  // A class that overrides GETDATA calls CLOSE in its own destructor.
  ~TAppDataColl() override;

  template <class T>
  static std::unique_ptr<T> NEW(TAppData* store, const std::string& key) {
    auto coll = std::make_unique<T>();
    coll->CREATE(store, key);
    return coll;
  }

  virtual std::string CLASSNAME() const { return "TAppDataColl"; }
  virtual std::string GETDATA() { return std::string(); }
  virtual void SETDATA(const std::string& data) { (void)data; }
  virtual void DATACHANGED() {}
  virtual void AFTERLOAD() {}
  virtual void BEFORESAVE() {}
  virtual void CREATE(TAppData* store, const std::string& key);
  // Empties non-empty data and marks the collection modified.
  virtual void CLEAR();
  virtual void MERGE(TAppDataColl* remote) { (void)remote; }
  // Local unless it is empty.
  virtual std::string MERGEFIELD(const std::string& path, const std::string& local,
                                 const std::string& remote);

  // Writes the data to the store when modified or forced.
  void SAVE(bool force = false);

  bool Modified = false;
  TAppData* Store = nullptr;
  std::string Key;
  bool AutoSave = false;

protected:
  void CLOSE();

private:
  bool closed_ = false;
};

// A node tree; its data is the tree's markup text. Merged child by child.
class TAppDataCollXML : public TAppDataColl {
public:
  TAppDataCollXML();
  ~TAppDataCollXML() override { CLOSE(); }

  std::string CLASSNAME() const override { return "TAppDataCollXML"; }
  std::string GETDATA() override;
  void SETDATA(const std::string& data) override;
  // Remote children missing here are added as copies; matching children are
  // merged in turn; two leaves take MERGEFIELD.
  void MERGE(TAppDataColl* remote) override;
  // Always local.
  std::string MERGEFIELD(const std::string& path, const std::string& local,
                         const std::string& remote) override;

  std::unique_ptr<TAppXmlNode> Tree;

private:
  void mergeNode(TXMLNode* local, TXMLNode* remote);
};

// Lines name=value; its data is the lines' text. Merged line by line.
class TAppDataCollVar : public TAppDataColl {
public:
  TAppDataCollVar() = default;
  ~TAppDataCollVar() override { CLOSE(); }

  std::string CLASSNAME() const override { return "TAppDataCollVar"; }
  std::string GETDATA() override;
  void SETDATA(const std::string& data) override;
  void MERGE(TAppDataColl* remote) override;

  std::vector<std::string> Lines;
};

// ------------------------------------------------------------ the class registry

// Makes a collection of one class and runs its CREATE.
using TAppDataCollFactory =
    std::function<std::unique_ptr<TAppDataColl>(TAppData* store, const std::string& key)>;

template <class T>
TAppDataCollFactory DATACOLLFACTORY() {
  return [](TAppData* store, const std::string& key) -> std::unique_ptr<TAppDataColl> {
    return TAppDataColl::NEW<T>(store, key);
  };
}

// Adds a class under its upper-cased name; the first entry of a name wins.
// The registry starts with "TAppDataColl", "TAppDataCollXML" and
// "TAppDataCollVar", in this order.
void DATACOLLREGISTERCLASS(const std::string& name, TAppDataCollFactory factory);
// The registered names, upper-cased, in the order of registration.
std::vector<std::string> DATACOLLCLASSNAMES();
// A collection of the class registered under name (any case); nullptr
// when none is.
std::unique_ptr<TAppDataColl> DATACOLLCREATE(const std::string& name, TAppData* store,
                                             const std::string& key);
