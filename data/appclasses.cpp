/*
 * Keeps application data as text values addressed by paths, in databases that each have a file of
 * their own. A request goes from GETSDEF or SETS to READWRITE, which splits the path, finds or
 * creates the database and passes the work to its PROCESS. Collections sit above this: they load
 * their value from the store when created and write it back under the same key. Databases and
 * collections enter the store's lists in CREATE and leave them in CLOSE; the store deletes its
 * databases but only borrows the collections. Records in sync sections carry a revision and flags,
 * which SYNCSCAN reads and SYNCRECORD updates.
 */
#include "data/appclasses.h"

#include <algorithm>

#include "foundation/apputils.h"
#include "foundation/appuuencode.h"

namespace {

// Flag bit of a record written locally and not yet committed. PROCESS sets it, a commit resets it,
// and DOSYNCMERGE clears it when the merged value equals the remote one.
constexpr int32_t kChangedHere = 2;

// Every line followed by LF.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// A text shorter than the prefix compares as unequal, so callers need no length check.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A stored value split into its revision marker and the armoured rest. A
// value has a marker when it begins with "[" and its first 20 characters
// hold the first "]" after the fifth; inside, the digits after "r" are the
// revision and those after "s" the flags.
struct Marked {
  int64_t revision = 0;
  int32_t flags = 0;
  std::string rest;
};

// For "[r12s2]abc" the bracket closes at index 6, giving revision 12, flags 2 and rest "abc". A
// value without a marker comes back whole in rest, with revision and flags 0.
Marked splitMarker(const std::string& stored) {
  Marked m;
  m.rest = stored;
  if (stored.empty() || stored[0] != '[') return m;
  const size_t close = stored.substr(0, 20).find(']');
  // The shortest marker CALCSYNCDATA makes, "[r0s0]", closes at index 5; anything closing earlier
  // is plain data.
  if (close == std::string::npos || close < 5) return m;
  std::string revision, flags;
  char letter = 0;
  for (size_t i = 1; i < close; ++i) {
    const char c = stored[i];
    if (c >= '0' && c <= '9') {
      if (letter == 'r') revision += c;
      else if (letter == 's') flags += c;
    } else {
      letter = c;
    }
  }
  m.revision = STRTOINT64(revision, 0);
  m.flags = static_cast<int32_t>(STRTOINT64(flags, 0));
  m.rest = stored.substr(close + 1);
  return m;
}

struct RegistryEntry {
  std::string name;  // upper-cased
  TAppDataCollFactory factory;
};

// The list is built at the first call, so classes can be registered even from static initialisers
// of other units, whatever order those run in.
std::vector<RegistryEntry>& registry() {
  static std::vector<RegistryEntry> entries = [] {
    std::vector<RegistryEntry> list;
    list.push_back({"TAPPDATACOLL", DATACOLLFACTORY<TAppDataColl>()});
    list.push_back({"TAPPDATACOLLXML", DATACOLLFACTORY<TAppDataCollXML>()});
    list.push_back({"TAPPDATACOLLVAR", DATACOLLFACTORY<TAppDataCollVar>()});
    return list;
  }();
  return entries;
}

}  // namespace

// ============================================================ registry

void DATACOLLREGISTERCLASS(const std::string& name, TAppDataCollFactory factory) {
  // New entries go to the end and DATACOLLCREATE takes the first match, so registering a name
  // again does not replace the earlier factory.
  registry().push_back({UPPERCASEA(name), std::move(factory)});
}

std::vector<std::string> DATACOLLCLASSNAMES() {
  std::vector<std::string> names;
  for (const RegistryEntry& e : registry()) names.push_back(e.name);
  return names;
}

std::unique_ptr<TAppDataColl> DATACOLLCREATE(const std::string& name, TAppData* store,
                                             const std::string& key) {
  const std::string upper = UPPERCASEA(name);
  for (const RegistryEntry& e : registry())
    if (e.name == upper) return e.factory ? e.factory(store, key) : nullptr;
  return nullptr;
}

// ============================================================ TAppDB

TAppDB::~TAppDB() { CLOSE(); }

// The flag makes a second call, such as the one from the destructor, do nothing. Virtual calls
// made from ~TAppDB no longer reach the derived class, so a derived SAVE runs on closing only if
// CLOSE was called before that point.
void TAppDB::CLOSE() {
  if (closed_) return;
  closed_ = true;
  if (AutoSave) SAVE();
  if (Store) Store->REMOVEDB(this);
  Store = nullptr;
}

// Second step after construction, when the virtual LOAD reaches the derived class. Name must be
// set before ADDDB, which files the database under it. Folder, prefix and name are joined without
// separators: "/d/", "p_" and "user" with extension "xml" give "/d/p_user.xml".
void TAppDB::CREATE(TAppData* store, const std::string& name) {
  Name = name;
  Store = store;
  FileName = (store ? store->BASEFOLDER() + store->FilePrefix : std::string()) + name + "." +
             Extension;
  if (store) store->ADDDB(this);
  LOAD();
  AutoSave = true;
}

std::string TAppDB::DBINFO() { return CLASSNAME() + ", " + Name + ", " + Extension; }

void TAppDB::DELETEFILES() {
  if (FILEEXISTS_W(FileName)) DELETEFILE_W(FileName);
}

std::string TAppDB::CALCSYNCDATA(int64_t revision, int32_t flags) {
  return "[r" + INTTOSTR(revision) + "s" + INTTOSTR(flags) + "]";
}

// ============================================================ TAppDbTXT

std::string TAppDbTXT::DBINFO() {
  return TAppDB::DBINFO() + ", Lines:" + INTTOSTR(static_cast<int64_t>(Lines.size()));
}

void TAppDbTXT::LOAD() {
  Lines.clear();
  if (FILEEXISTS_W(FileName)) Lines = SPLITLINES(FILETOSTRING(FileName));
  Clean = true;
}

void TAppDbTXT::SAVE() {
  if (Clean) return;
  bool written;
  // An empty database is stored as no file at all. When the write or the deletion fails, Clean
  // stays false and the next SAVE tries again.
  if (Lines.empty())
    written = !FILEEXISTS_W(FileName) || DELETEFILE_W(FileName);
  else
    written = STRINGTOFILE(joinLines(Lines), FileName);
  if (written) Clean = true;
}

// Operations are "r" read, "w" write, "d" delete (key "*" for the whole section), "k*" list the
// keys and "#" count them. A read that finds nothing leaves value untouched, which is how GETSDEF
// returns its default.
void TAppDbTXT::PROCESS(const std::string& op, const std::string& section,
                        const std::string& key, std::string& value) {
  const bool sync = TAppData::ISSYNCSECTION(section);
  const bool wholeSection = op == "k*" || op == "#" || (op == "d" && key == "*");
  // The closing "=" or "/" keeps key "vol" from matching "volume", and section "main" from
  // matching "main2".
  const std::string prefix = wholeSection ? section + "/" : section + "/" + key + "=";
  if (op == "#")
    value = "0";
  else if (wholeSection)
    value.clear();

  int64_t count = 0;
  // Going backwards, an erase does not move the lines still to be visited. It also lets "k*" put
  // each name in front and end in file order: for lines a and b, value becomes "b", then "a,b". If
  // a key occurs twice, the last line is the one read, written or deleted.
  for (size_t i = Lines.size(); i-- > 0;) {
    const std::string& line = Lines[i];
    if (!startsWith(line, prefix)) continue;
    if (op == "r") {
      const std::string stored = line.substr(prefix.size());
      value = DECODESTRINGA(sync ? splitMarker(stored).rest : stored);
      return;
    }
    if (op == "w") {
      const std::string stored = line.substr(prefix.size());
      const Marked m = sync ? splitMarker(stored) : Marked{0, 0, stored};
      // Writing the value already stored changes nothing, so the record is neither flagged for
      // sync nor the file rewritten.
      if (DECODESTRINGA(m.rest) != value) {
        // The revision is kept and only the flag added: "[r7s0]" becomes "[r7s2]".
        Lines[i] = prefix + (sync ? CALCSYNCDATA(m.revision, m.flags | kChangedHere) : "") +
                   ENCODESTRINGA(value, emAuto);
        Clean = false;
      }
      return;
    }
    if (op == "d") {
      Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(i));
      Clean = false;
      if (key != "*") return;
    } else if (op == "k*") {
      const std::string rest = line.substr(prefix.size());
      const std::string name = rest.substr(0, rest.find('='));
      value = value.empty() ? name : name + "," + value;
    } else if (op == "#") {
      ++count;
    }
  }
  if (op == "#") value = INTTOSTR(count);
  // A write gets here only if no line matched, since the loop returns after handling an existing
  // one. The new record starts at revision 0.
  if (op == "w") {
    Lines.push_back(prefix + (sync ? CALCSYNCDATA(0, kChangedHere) : "") +
                    ENCODESTRINGA(value, emAuto));
    Clean = false;
  }
}

// Mode 0 raises maxRevision to the highest revision found and never lowers it, so one variable can
// be passed through several databases. Mode 1 lists the records changed here.
void TAppDbTXT::SYNCSCAN(int32_t mode, int64_t& maxRevision, TAppSyncList& list) {
  for (const std::string& line : Lines) {
    if (line.empty() || line[0] != 's') continue;
    const size_t at = line.find("=[");
    if (at == std::string::npos || at < 3) continue;
    const Marked m = splitMarker(line.substr(at + 1));
    if (mode == 0) {
      maxRevision = std::max(maxRevision, m.revision);
    } else if (mode == 1 && (m.flags & kChangedHere) != 0) {
      // The marker is dropped and the database name put in front: in "user", the line
      // "s__y_main/vol=[r7s2]5" is listed as "/user/s__y_main/vol=5".
      list.emplace_back("/" + Name + "/" + line.substr(0, at + 1) + m.rest, this);
    }
  }
}

// name is section and key without the database, and value arrives armoured. A commit stamps the
// new revision and clears the flags, and is ignored for an unknown record; an update adds such a
// record.
void TAppDbTXT::SYNCRECORD(const std::string& op, const std::string& name,
                           const std::string& value, int64_t revision) {
  if (op != "commit" && op != "update") return;
  const std::string prefix = name + "=";
  auto it = std::find_if(Lines.begin(), Lines.end(),
                         [&](const std::string& line) { return startsWith(line, prefix); });
  if (it == Lines.end()) {
    if (op == "update") {
      Lines.push_back(prefix + CALCSYNCDATA(revision, 0) + value);
      Clean = false;
    }
    return;
  }
  Marked m = splitMarker(it->substr(prefix.size()));
  if (op == "commit") {
    *it = prefix + CALCSYNCDATA(revision, 0) + m.rest;
  } else {
    std::string newValue = value;
    // A record not changed here simply takes the remote value. Otherwise both are merged, and
    // DOSYNCMERGE may clear the changed bit in m.flags, so the new marker must be built after that
    // call. If the bit stays, the merged value is listed again for the next commit.
    if ((m.flags & kChangedHere) != 0) {
      const std::string merged =
          Store ? Store->DOSYNCMERGE(name, DECODESTRINGA(m.rest), DECODESTRINGA(value), m.flags)
                : DECODESTRINGA(m.rest);
      newValue = ENCODESTRINGA(merged, emAuto);
    }
    *it = prefix + CALCSYNCDATA(revision, m.flags) + newValue;
  }
  Clean = false;
}

// ============================================================ TAppDbXML

TAppDbXML::TAppDbXML() : Tree(TXMLNode::CREATE<TAppXmlNode>()) { Extension = "xml"; }

void TAppDbXML::LOAD() { Tree->LOADFROMFILEW(FileName); }

// The tree is written to memory first, so the file is touched only if that succeeded.
void TAppDbXML::SAVE() {
  TMemoryStream memory;
  if (Tree->WRITE(memory, 2)) STRINGTOFILE(memory.Bytes(), FileName);
}

// ============================================================ TAppData

TAppData::TAppData(std::string baseFolder, std::string filePrefix, const std::string& typeList,
                   bool syncDefault, std::string defaultDB, std::string defaultSection,
                   TAppDataMergeHandler mergeHandler)
    : BaseFolder(std::move(baseFolder)),
      FilePrefix(std::move(filePrefix)),
      DBTypes(SPLITLINES(typeList)),
      SyncDefault(syncDefault),
      DefaultDB(std::move(defaultDB)),
      DefaultSection(std::move(defaultSection)),
      OnMerge(std::move(mergeHandler)) {}

// The save comes first, while the modified collections are still attached and can hand over their
// data.
TAppData::~TAppData() {
  if (AutoSave) SAVE();
  // Collections may outlive the store. With a null Store their later SAVE and CLOSE no longer
  // reach it.
  for (TAppDataColl* coll : Colls) coll->Store = nullptr;
  Colls.clear();
  // Each database leaves the list as it goes; it saves itself first.
  while (!DBs.empty()) delete DBs.back().second;
}

std::string TAppData::BASEFOLDER() { return BaseFolder; }

// Looks for the "s__y_" that PARSEPATH puts in front. The prefix is 5 characters long, so a
// section with an empty name does not count as a sync section.
bool TAppData::ISSYNCSECTION(const std::string& section) {
  return section.size() > 5 && section[3] == 'y' && section[4] == '_';
}

// "/user/+main/vol" gives database "user", section "s__y_main" and key "vol"; a plain "vol" uses
// the default database and section. Further slashes stay in the key. With no slash after the
// section, as in "/user/main", section name and key are both empty.
void TAppData::PARSEPATH(const std::string& path, std::string& kind, std::string& db,
                         std::string& section, std::string& key) const {
  std::string rest = path;
  kind.clear();
  for (const char* k : {"sql:", "sdb:", "xml:"})
    if (startsWith(rest, k)) {
      kind = rest.substr(0, 3);
      rest = rest.substr(4);
      break;
    }
  if (!rest.empty() && rest[0] == '/') {
    rest = rest.substr(1);
    const size_t dbEnd = rest.find('/');
    db = rest.substr(0, dbEnd);
    section.clear();
    key.clear();
    if (dbEnd != std::string::npos) {
      const std::string tail = rest.substr(dbEnd + 1);
      const size_t sectionEnd = tail.find('/');
      if (sectionEnd != std::string::npos) {
        section = tail.substr(0, sectionEnd);
        key = tail.substr(sectionEnd + 1);
      }
    }
  } else {
    db = DefaultDB;
    section = DefaultSection;
    key = rest;
  }
  bool sync = SyncDefault;
  // A leading sign overrides SyncDefault for this path and is removed from the name. This holds
  // for DefaultSection too.
  if (!section.empty() && (section[0] == '+' || section[0] == '-')) {
    sync = section[0] == '+';
    section.erase(0, 1);
  }
  section = (sync ? "s__y_" : "s__z_") + section;
}

void TAppData::READWRITE(const std::string& op, const std::string& path, std::string& value) {
  const int64_t started = GETTICKCOUNT64();
  std::string kind, dbName, section, key;
  PARSEPATH(path, kind, dbName, section, key);
  TAppDB* db = FINDDB(dbName);
  if (op == "dd") {
    if (db) {
      // A drop discards the database's changes: no save on the way out.
      db->DELETEFILES();
      db->AutoSave = false;
      delete db;
      value = "1";
    }
  } else {
    // Any operation other than "dd" creates a missing database, even a read; "dd" on a missing one
    // leaves value as it was.
    if (!db) db = CREATEDB(dbName);
    db->PROCESS(op, section, key, value);
  }
  LastDuration = GETTICKCOUNT64() - started;
  // Runs after LastDuration is taken, so the time for saving is not part of it.
  if (op == "w" && AutoSave) SAVE();
}

void TAppData::SETS(const std::string& path, const std::string& value) {
  std::string v = value;
  READWRITE("w", path, v);
}

std::string TAppData::GETSDEF(const std::string& path, const std::string& def) {
  std::string value = def;
  READWRITE("r", path, value);
  return value;
}

// Collections go first because their SAVE writes into the databases, which are then written to
// disk. While a collection is saving, SaveDepth is above 0 and this step is skipped, which stops
// the recursion through SETS.
void TAppData::SAVE() {
  if (SaveDepth <= 0) {
    // Looping over a copy keeps the iteration valid should a collection join or leave the store
    // during a save.
    const std::vector<TAppDataColl*> colls = Colls;
    for (TAppDataColl* coll : colls)
      if (coll->Modified) coll->SAVE(false);
  }
  for (const auto& entry : DBs) entry.second->SAVE();
}

TAppDB* TAppData::GETAPPDB(int32_t index) const {
  if (index < 0 || index >= DBCOUNT()) return nullptr;
  return DBs[static_cast<size_t>(index)].second;
}

TAppDB* TAppData::FINDDB(const std::string& name) const {
  for (const auto& entry : DBs)
    if (entry.first == name) return entry.second;
  return nullptr;
}

// An exact name beats "*" wherever the two stand in the list. With "*=1" and "user=3", "user"
// becomes an XML database and all others text; without a matching line the type stays 0, which is
// text as well.
TAppDB* TAppData::CREATEDB(const std::string& name) {
  int64_t type = 0;
  bool exact = false;
  for (const std::string& line : DBTypes) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string entry = line.substr(0, eq);
    if (entry == name) {
      type = STRTOINT64(TRIMCR(line.substr(eq + 1)), 0);
      exact = true;
      break;
    }
    if (entry == "*" && !exact) type = STRTOINT64(TRIMCR(line.substr(eq + 1)), 0);
  }
  std::unique_ptr<TAppDB> db;
  if (type == 3)
    db = std::make_unique<TAppDbXML>();
  else
    db = std::make_unique<TAppDbTXT>();
  db->CREATE(this, name);
  return db.release();  // the list owns it now
}

void TAppData::ADDDB(TAppDB* db) { DBs.emplace_back(db->Name, db); }

void TAppData::REMOVEDB(TAppDB* db) {
  auto it = std::find_if(DBs.begin(), DBs.end(), [&](const auto& e) { return e.second == db; });
  if (it != DBs.end()) DBs.erase(it);
}

void TAppData::ADDDATACOLL(TAppDataColl* coll) { Colls.push_back(coll); }

void TAppData::REMOVEDATACOLL(TAppDataColl* coll) {
  auto it = std::find(Colls.begin(), Colls.end(), coll);
  if (it != Colls.end()) Colls.erase(it);
}

// flags is both input and output: the changed bit is cleared when the outcome equals the remote
// value, as there is then nothing to send back. Without a handler or a known collection class the
// local value stays.
std::string TAppData::DOSYNCMERGE(const std::string& name, const std::string& local,
                                  const std::string& remote, int32_t& flags) {
  if (local == remote) {
    flags &= ~kChangedHere;
    return local;
  }
  std::string result = local;
  // CREATE of a collection puts its class name into the key, so a key ending in
  // "[DC:TAPPDATACOLLVAR]" is merged by that class, entry by entry, instead of by OnMerge.
  const size_t tag = name.find("[DC:");
  if (tag == std::string::npos) {
    if (OnMerge) result = OnMerge(name, local, remote);
  } else {
    const size_t close = name.find(']', tag + 4);
    const std::string className =
        name.substr(tag + 4, close == std::string::npos ? std::string::npos : close - tag - 4);
    std::unique_ptr<TAppDataColl> mine = CREATEDATACOLL(className, local);
    std::unique_ptr<TAppDataColl> theirs = CREATEDATACOLL(className, remote);
    if (mine && theirs) {
      mine->MERGE(theirs.get());
      result = mine->GETDATA();
    }
  }
  if (result == remote) flags &= ~kChangedHere;
  return result;
}

std::unique_ptr<TAppDataColl> TAppData::CREATEDATACOLL(const std::string& className,
                                                       const std::string& data) {
  // Created without a store, the collection is not enrolled and does not save itself, so a merge
  // works on temporary copies.
  std::unique_ptr<TAppDataColl> coll = DATACOLLCREATE(className, nullptr, std::string());
  if (coll) coll->SETDATA(data);
  return coll;
}

// ============================================================ TAppDataColl

TAppDataColl::~TAppDataColl() { CLOSE(); }

void TAppDataColl::CLOSE() {
  if (closed_) return;
  closed_ = true;
  if (Store && AutoSave) SAVE(false);
  if (Store) Store->REMOVEDATACOLL(this);
  Store = nullptr;
}

// AutoSave is decided on the key as given, before the class tag makes it longer. Without a store
// nothing is loaded and AFTERLOAD is not called. Modified is reset after SETDATA, because loading
// is not a change.
void TAppDataColl::CREATE(TAppData* store, const std::string& key) {
  Key = key;
  AutoSave = store != nullptr && !key.empty();
  if (!Key.empty()) Key += "[DC:" + CLASSNAME() + "]";
  Store = store;
  if (!store) return;
  store->ADDDATACOLL(this);
  SETDATA(store->GETS(Key));
  Modified = false;
  AFTERLOAD();
}

void TAppDataColl::CLEAR() {
  if (GETDATA().empty()) return;
  SETDATA(std::string());
  Modified = true;
}

std::string TAppDataColl::MERGEFIELD(const std::string& path, const std::string& local,
                                     const std::string& remote) {
  (void)path;
  return local.empty() ? remote : local;
}

void TAppDataColl::SAVE(bool force) {
  if (!Store || !(Modified || force)) return;
  // Reset before BEFORESAVE, so a change made from there on leaves the collection marked for a
  // further save.
  Modified = false;
  BEFORESAVE();
  TAppData* store = Store;
  // SETS may start a save of the whole store; the raised depth keeps that from going through the
  // collections again. The local pointer makes sure the same store's counter is lowered.
  ++store->SaveDepth;
  store->SETS(Key, GETDATA());
  --store->SaveDepth;
}

// ============================================================ TAppDataCollXML

TAppDataCollXML::TAppDataCollXML() : Tree(TXMLNode::CREATE<TAppXmlNode>()) {}

std::string TAppDataCollXML::GETDATA() { return Tree->GETSOURCE(); }

void TAppDataCollXML::SETDATA(const std::string& data) { Tree->SETSOURCE(data); }

std::string TAppDataCollXML::MERGEFIELD(const std::string& path, const std::string& local,
                                        const std::string& remote) {
  (void)path;
  (void)remote;
  return local;
}

void TAppDataCollXML::MERGE(TAppDataColl* remote) {
  auto* other = dynamic_cast<TAppDataCollXML*>(remote);
  if (other) mergeNode(Tree.get(), other->Tree.get());
}

// Children are matched by name: those missing locally are cloned in, and those only present
// locally stay. Values are merged only where neither side has children. Local x=1 against remote
// x=2 and y=3 gives x=1 and y=3, since this class's MERGEFIELD keeps the local value.
void TAppDataCollXML::mergeNode(TXMLNode* local, TXMLNode* remote) {
  if (local->Count() > 0 || remote->Count() > 0) {
    for (int32_t i = 0; i < remote->Count(); ++i) {
      TXMLNode* theirs = remote->Items(i);
      if (TXMLNode* mine = local->FINDCHILD(theirs->Name)) {
        mergeNode(mine, theirs);
      } else {
        local->ADDNODE(theirs->CLONEME());
        Modified = true;
      }
    }
    return;
  }
  local->SETVALUE(MERGEFIELD(local->NAMEPATH('/'), local->Value, remote->Value));
  Modified = true;
}

// ============================================================ TAppDataCollVar

std::string TAppDataCollVar::GETDATA() { return joinLines(Lines); }

void TAppDataCollVar::SETDATA(const std::string& data) { Lines = SPLITLINES(data); }

// Matches lines by the name before "="; lines without a name are passed over. Values are compared
// and merged decoded, so a mere difference in armouring is not a change. A line known only to the
// remote side is taken over as it stands, still armoured.
void TAppDataCollVar::MERGE(TAppDataColl* remote) {
  auto* other = dynamic_cast<TAppDataCollVar*>(remote);
  if (!other) return;
  for (const std::string& line : other->Lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq < 1) continue;
    const std::string prefix = line.substr(0, eq + 1);
    auto mine = std::find_if(Lines.begin(), Lines.end(),
                             [&](const std::string& l) { return startsWith(l, prefix); });
    if (mine == Lines.end()) {
      Lines.push_back(line);
      Modified = true;
      continue;
    }
    const std::string localValue = DECODESTRINGA(mine->substr(prefix.size()));
    const std::string remoteValue = DECODESTRINGA(line.substr(prefix.size()));
    if (localValue == remoteValue) continue;
    const std::string merged = MERGEFIELD(line.substr(0, eq), localValue, remoteValue);
    if (merged != localValue) {
      *mine = prefix + ENCODESTRINGA(merged, emCR);
      Modified = true;
    }
  }
}
