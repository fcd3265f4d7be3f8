/*
 * Reads, stores and lists drills, and keeps the list searchable by guid. TCvnDrill::READ picks the
 * class from the drill's type, and TUserDrills::LOAD or RELOAD puts the results in a list that
 * owns them. The list and each drill point at each other: a change in a drill only marks it stale,
 * and the next FIND repairs the guid index before looking. Ownership passes through TXmlFilePtr at
 * the edges, while the list itself holds plain pointers, so drills must enter and leave through
 * append, forget and takeAll.
 */
#include "shell/cvn_drills.h"

#include <algorithm>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"

namespace {

// Empty in normal use; GENERATEFILENAME then draws with RANDOM.
std::function<int32_t()> randomSource;

// Type codes become folder names and guids become file names, so separators must not get in. This
// also keeps out ":" and ".", at which FIND cuts an id.
bool lettersAndDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

// New guids are drawn again at most this often before SAVEME gives up.
constexpr int MAXDRAWS = 1000;
constexpr int32_t MAXDRILLDEPTH = 10;

}  // namespace

void SETDRILLRANDOMSOURCE(std::function<int32_t()> source) { randomSource = std::move(source); }

// ------------------------------------------------------------ TCvnDrill

TXmlFilePtr<TCvnDrill> TCvnDrill::CREATE(const std::string& name) {
  return CREATEAS<TCvnDrill>(name);
}

namespace {

// The classes of drills by their type code.
enum class DrillClass { Plain, Test, Wjn };

// The comparison is exact, including case, and an unknown or empty type is a plain drill.
DrillClass classOfType(const std::string& type) {
  if (type == "HVR" || type == "TEST") return DrillClass::Test;
  if (type == "WJN") return DrillClass::Wjn;
  return DrillClass::Plain;
}

TXmlFilePtr<TCvnDrill> readAs(DrillClass kind, const std::string& file) {
  switch (kind) {
    case DrillClass::Test: return TXmlFile::CREATEFROMFILE<TCvnTestDrill>(file, false);
    case DrillClass::Wjn: return TXmlFile::CREATEFROMFILE<TCvnWjnDrill>(file, false);
    case DrillClass::Plain: break;
  }
  return TXmlFile::CREATEFROMFILE<TCvnDrill>(file, false);
}

DrillClass classOf(TCvnDrill* drill) {
  if (dynamic_cast<TCvnTestDrill*>(drill)) return DrillClass::Test;
  if (dynamic_cast<TCvnWjnDrill*>(drill)) return DrillClass::Wjn;
  return DrillClass::Plain;
}

}  // namespace

TXmlFilePtr<TCvnDrill> TCvnDrill::READ(const std::string& file) {
  // A drill comes back as the class that made it, so that it has its page
  // again: the test types' plain module page, the WJN drill's stored one.
  // The class is that of its type ("info" > "type", else the root's name);
  // the file is read as the class of the folder it lies in (drills are
  // stored in the folder of their type), and read again only when its type
  // says otherwise. Every class reads a file alike.
  const std::string folder = EXTRACTFILENAME_W(DIRNOSLASH(EXTRACTFILEPATH_W(file)), false);
  // A file in "drills/HVR/" is first read as a test drill. A wrong guess costs a second reading
  // but does not change the result.
  const DrillClass guess = classOfType(folder);
  TXmlFilePtr<TCvnDrill> drill = readAs(guess, file);
  // The caller gets the failed object and must check LoadFailed; there is no type to go by in it.
  if (drill->LoadFailed) return drill;
  std::string type = drill->TYPECODE();
  if (type.empty()) type = drill->Name;
  const DrillClass kind = classOfType(type);
  if (kind == classOf(drill.get())) return drill;
  return readAs(kind, file);
}

std::unique_ptr<TXMLNode> TCvnDrill::CREATENODE(const std::string& name, TXMLNode* parent) {
  if (name == "Instrument" && CVNSERVICES.NewInstrumentNode) {
    std::unique_ptr<TXMLNode> node = CVNSERVICES.NewInstrumentNode();
    if (node) {
      // The node is looked up by this name everywhere else, so it is set whatever name the service
      // gave it.
      node->Name = name;
      return node;
    }
  }
  return TXMLNode::CREATE(name);
}

bool TCvnDrill::KEEPUNREAD(const TXMLNode& child) {
  // Only an instrument directly under the root is kept unread; a node of the same name deeper down
  // is read as usual.
  return child.Parent == this && child.Name == "Instrument";
}

std::string TCvnDrill::GETTITLE() { return VAL("info > title"); }
std::string TCvnDrill::TYPECODE() { return VAL("info > type"); }
std::string TCvnDrill::GUID() { return VAL("info > guid"); }
std::string TCvnDrill::TABCODE() { return "DRILL:" + GUID(); }
TXMLNode* TCvnDrill::INSTRUMENT() { return FINDNODE("Instrument", true); }
TXMLNode* TCvnDrill::TYPENODE() { return FINDNODE("info > type", true); }
TXMLNode* TCvnDrill::SPEEDCURVENODE() { return FINDNODE("mm > speed_curve", true); }
std::string TCvnDrill::GETBEATMODE() { return VAL("mm > beat_mode", "D"); }
int32_t TCvnDrill::GETBEATDN() { return IVAL("mm > beat_dn", 76); }
int32_t TCvnDrill::GETBEATUP() { return IVAL("mm > beat_dn", 77); }
int32_t TCvnDrill::GETBALANCE() { return IVAL("mm > balance", 100); }

int32_t TCvnDrill::GETLEADPATCH() {
  // Asks whether the node exists, not for its value, so that a stored patch of 0 counts as a
  // choice and is not replaced by the default.
  if (FINDNODE("sound > lead", false)) return IVAL("sound > lead", 0);
  return CVNSERVICES.DefaultPatch ? CVNSERVICES.DefaultPatch(INSTRUMENT()) : 0;
}

int32_t TCvnDrill::GETCHORDPATCH() {
  if (FINDNODE("sound > chord", false)) return IVAL("sound > chord", 0);
  return CVNSERVICES.DefaultPatch ? CVNSERVICES.DefaultPatch(INSTRUMENT()) : 0;
}

int32_t TCvnDrill::GETLEADOCTAVE() { return IVAL("sound > octave", 0); }

// Must not create the node: INSTRUMENT would add an empty one, and every file would then pass as a
// drill.
bool TCvnDrill::OK() { return FINDNODE("Instrument", false) != nullptr; }

// Changes the type node but not the guid or the folder. If the folder's class then differs from
// the new type's, READ goes by the type.
void TCvnDrill::SETDRILLTYPE(TCvnModuleType type) {
  TYPENODE()->SETVALUE(MODULETYPETOCODE(type));
  SAVE("\t");
}

void TCvnDrill::SETTITLE(const std::string& text) {
  FINDNODE("info > title", true)->SETVALUE(text);
  SAVE("\t");
}

void TCvnDrill::SETDESC(const std::string& text) {
  FINDNODE("info > desc", true)->SETVALUE(text);
  SAVE("\t");
}

std::string TCvnDrill::GENERATEFILENAME() {
  // RANDOM(900) yields 0 to 899, hence 100 to 999. The clamp matters for a replaced source: 5
  // becomes 100. The number thus has three digits in every case.
  const int32_t number = randomSource ? randomSource() : 100 + RANDOM(900);
  return YYYYMMDDHHMMSS("", NOW()) + std::to_string(std::clamp(number, 100, 999));
}

// Draws names until one is free both on disk and among the loaded drills, then writes once. A
// failed write is not tried again under another name.
bool TCvnDrill::SAVEME(const std::string& drillsFolder) {
  const std::string code = TYPECODE();
  if (!lettersAndDigits(code)) {
    _ERROR("SaveMe: the drill has no type code");
    return false;
  }
  const std::string folder = DIRSLASH(drillsFolder) + code + "/";
  if (!DIREXISTS_W(folder)) FORCEDIRECTORIES_W(folder);
  // May be null, when there is no administrator or no list; then only the disk is asked.
  TUserDrills* loaded = CVNADMIN ? CVNADMIN->FDrills : nullptr;
  for (int draw = 0; draw < MAXDRAWS; ++draw) {
    const std::string guid = code + GENERATEFILENAME();
    const std::string file = folder + guid + ".cvn3";
    if (FILEEXISTS_W(file) || (loaded && loaded->FIND(guid))) continue;
    // Set before saving, so that the file carries the guid it is named by.
    FINDNODE("info > guid", true)->SETVALUE(guid);
    SAVEAS(file, true);
    // The name was free just before, so a file there now is taken as proof that the write worked.
    if (FILEEXISTS_W(file)) return true;
    _ERROR("SaveMe: cannot write " + file);
    return false;
  }
  _ERROR("SaveMe: no free name in " + folder);
  return false;
}

TXMLNode* TCvnDrill::LOCAL() {
  // The guid is the key of the options, so a drill that has none yet gets no node instead of
  // sharing one under an empty name.
  const std::string guid = GUID();
  if (guid.empty() || !CVNADMIN || !CVNADMIN->FUserLocal) return nullptr;
  return CVNADMIN->FUserLocal->FINDNODE("local_drills", true)->FINDNODE(guid, true);
}

TCvnFrame* TCvnDrill::MODULE(bool create) { return nullptr; }

void TCvnDrill::EVENTDATACHANGE() {
  TCvnSyncFile::EVENTDATACHANGE();
  // Only marks the drill, which keeps frequent edits cheap; the guid is compared at the next
  // lookup.
  if (listedIn_) listedIn_->markStale(this);
}

TCvnDrill::~TCvnDrill() {
  if (listedIn_) listedIn_->forget(this);
}

// The page is held as a handle and looked up at each call, so a handle that yields no page gives
// nullptr.
TCvnFrame* TCvnWjnDrill::MODULE(bool create) {
  return FModule ? dynamic_cast<TCvnFrame*>(TObject::FromHandle(FModule)) : nullptr;
}

TCvnFrame* TCvnTestDrill::MODULE(bool create) {
  // The handle is tried first; if it no longer yields a page, a new one is made and remembered in
  // its place.
  if (module_)
    if (auto* page = dynamic_cast<TCvnFrame*>(TObject::FromHandle(module_))) return page;
  TCvnModule* page = TCvnFrame::CREATE<TCvnModule>(TCvnModule::MODULEOWNER(nullptr));
  module_ = page->Handle();
  return page;
}

// The page goes before the drill's own teardown, and the handle is cleared so that it is not freed
// twice.
void TCvnTestDrill::DESTROY() {
  if (module_)
    if (auto* page = dynamic_cast<TCvnFrame*>(TObject::FromHandle(module_))) delete page;
  module_ = 0;
  TCvnDrill::DESTROY();
}

// ------------------------------------------------------------ the list

TCvnDrill* TDrillsList::GETDRILLS(int32_t index) const {
  if (index < 0 || index >= COUNT()) return nullptr;
  return Items[static_cast<size_t>(index)];
}

TUserDrills::~TUserDrills() { CLEAR(); }

// The vector returned by takeAll dies at the end of this statement and frees the drills. By then
// the list and the index are empty and listedIn_ is null, so the destructors do not reach back
// into the list.
void TUserDrills::CLEAR() { takeAll(); }

void TUserDrills::ADD(TXmlFilePtr<TCvnDrill> drill) {
  if (drill) append(drill.release());
}

void TUserDrills::append(TCvnDrill* drill) {
  // A drill can be in one list only. One that is already in this list moves to the end and gets a
  // new order number.
  if (drill->listedIn_) drill->listedIn_->forget(drill);
  drill->listedIn_ = this;
  drill->listOrder_ = nextOrder_++;
  drill->guidStale_ = false;
  Drills.Items.push_back(drill);
  index(drill);
}

// forget clears listedIn_ before the pointer is wrapped, so the caller can free the drill without
// touching this list.
TXmlFilePtr<TCvnDrill> TUserDrills::REMOVE(TCvnDrill* drill) {
  if (!drill || drill->listedIn_ != this) return {};
  forget(drill);
  return TXmlFilePtr<TCvnDrill>(drill);
}

// Removes each trace of the drill from this list but does not free it; the caller or a running
// destructor takes care of that.
void TUserDrills::forget(TCvnDrill* drill) {
  auto& items = Drills.Items;
  items.erase(std::remove(items.begin(), items.end(), drill), items.end());
  unindex(drill);
  if (drill->guidStale_) stale_.erase(std::remove(stale_.begin(), stale_.end(), drill), stale_.end());
  drill->guidStale_ = false;
  drill->listedIn_ = nullptr;
}

// Remembers the guid it files the drill under, since unindex needs that one after the drill has
// changed. With orders 2, 5 and 9 under one guid, drill 5 returns between the others, and FIND
// still answers with drill 2.
void TUserDrills::index(TCvnDrill* drill) const {
  drill->indexedGuid_ = drill->GUID();
  std::vector<TCvnDrill*>& same = byGuid_[drill->indexedGuid_];
  // In list order: a drill indexed again goes back to its place among
  // drills of the same guid.
  const auto at = std::lower_bound(same.begin(), same.end(), drill, [](TCvnDrill* a, TCvnDrill* b) {
    return a->listOrder_ < b->listOrder_;
  });
  same.insert(at, drill);
}

void TUserDrills::unindex(TCvnDrill* drill) const {
  // Looks under the remembered guid, not the current one, which may already differ.
  const auto it = byGuid_.find(drill->indexedGuid_);
  if (it == byGuid_.end()) return;
  std::vector<TCvnDrill*>& same = it->second;
  same.erase(std::remove(same.begin(), same.end(), drill), same.end());
  if (same.empty()) byGuid_.erase(it);
}

void TUserDrills::markStale(TCvnDrill* drill) const {
  // The flag keeps a drill from being queued twice, however many changes come before the next
  // lookup.
  if (drill->guidStale_) return;
  drill->guidStale_ = true;
  stale_.push_back(drill);
}

void TUserDrills::GUIDCHANGED(TCvnDrill* drill) const {
  if (drill && drill->listedIn_ == this) markStale(drill);
}

void TUserDrills::reindexStale() const {
  if (stale_.empty()) return;
  std::vector<TCvnDrill*> stale;
  // Takes the queue away first, so that a drill marked during the loop lands in a fresh one and
  // does not disturb the iteration.
  stale.swap(stale_);
  for (TCvnDrill* drill : stale) {
    drill->guidStale_ = false;
    // A change elsewhere in the drill, such as its title, leaves the guid alone and costs only
    // this comparison.
    if (drill->GUID() == drill->indexedGuid_) continue;
    unindex(drill);
    index(drill);
  }
}

void TUserDrills::LOAD(const std::string& folder,
                       const std::function<void(int32_t percent)>& progress) {
  CLEAR();
  const std::vector<std::string> files =
      MAKEFILELIST(DIRSLASH(folder), "", "*.cvn3", MAXDRILLDEPTH, 0x80000);
  for (size_t i = 0; i < files.size(); ++i) {
    // Asked to end meanwhile: the files read so far are listed, no file is
    // touched, and the request is served at once.
    if (platform::Application().QuitRequested()) {
      _LOG("UserDrills: the program is asked to end; " + std::to_string(i) + " of " +
           std::to_string(files.size()) + " files read");
      break;
    }
    const std::string& file = files[i];
    TXmlFilePtr<TCvnDrill> drill = TCvnDrill::READ(file);
    if (drill->LoadFailed || !drill->OK()) {
      _ERROR("UserDrills: " + file + (drill->LoadFailed ? " cannot be read" : " has no instrument") +
             "; skipped");
    } else {
      std::string guid = drill->GUID();
      if (!lettersAndDigits(guid)) {
        const std::string name = EXTRACTFILENAME_W(file, true);
        if (lettersAndDigits(name)) {
          // In memory only: the file is not rewritten.
          TXMLNode* node = drill->FINDNODE("info > guid", true);
          node->Value = name;
          drill->TAKEASSAVED();
          guid = name;
        } else {
          _ERROR("UserDrills: " + file + " has no usable guid; skipped");
          guid.clear();
        }
      }
      if (!guid.empty()) {
        // Files come in path order, so the first one with a guid wins. The skipped drill is freed
        // at the end of this round and its file stays.
        if (FIND(guid)) {
          _WARNING("UserDrills: " + file + " repeats the guid " + guid + "; skipped");
        } else {
          ADD(std::move(drill));
        }
      }
    }
    // Skipped files count too: three files report 33, 66 and 100. The division is sound because
    // the loop does not run for an empty list.
    if (progress) progress(static_cast<int32_t>((i + 1) * 100 / files.size()));
  }
}

// Cuts the link from each drill to the list before handing it over, so that freeing it later does
// not call forget on a list that may be gone.
std::vector<TXmlFilePtr<TCvnDrill>> TUserDrills::takeAll() {
  std::vector<TXmlFilePtr<TCvnDrill>> all;
  all.reserve(Drills.Items.size());
  for (TCvnDrill* drill : Drills.Items) {
    drill->listedIn_ = nullptr;
    drill->guidStale_ = false;
    all.emplace_back(drill);
  }
  Drills.Items.clear();
  byGuid_.clear();
  stale_.clear();
  return all;
}

namespace {

// Whether two drills write the same text (GETSOURCE): compared part by
// part, where an instrument kept unread in both is compared by its markup,
// so that neither is read for the comparison (the same markup reads as
// the same instrument; another markup of the same instrument only has the
// drill read again from its file).
bool sameContent(TCvnDrill& a, TCvnDrill& b) {
  const auto writable = [](TCvnDrill& drill) {
    std::vector<TXMLNode*> children;
    for (TXMLNode* child : drill.Children())
      if (!ISTRANSIENTNAME(child->Name)) children.push_back(child);
    return children;
  };
  const std::vector<TXMLNode*> ours = writable(a), theirs = writable(b);
  const auto kept = [](const std::vector<TXMLNode*>& children) {
    return std::any_of(children.begin(), children.end(), [](TXMLNode* c) { return c->KEPTUNREAD(); });
  };
  // With no instrument kept unread, asking for the whole text forces no extra reading, so the
  // plain comparison will do.
  if (ours.empty() || theirs.empty() || (!kept(ours) && !kept(theirs))) return a.GETSOURCE() == b.GETSOURCE();
  if (ours.size() != theirs.size() || a.NAMETAGOPEN(false, "") != b.NAMETAGOPEN(false, "")) return false;
  // Children are compared by position, so the same parts in another order count as a difference.
  for (size_t i = 0; i < ours.size(); ++i) {
    const std::shared_ptr<const std::string> x = ours[i]->KEPTMARKUP(), y = theirs[i]->KEPTMARKUP();
    if (x && y) {
      // Drills of the same instrument may share one markup object, so equal pointers settle it
      // without comparing the text.
      if (x != y && *x != *y) return false;
    } else if (ours[i]->GETSOURCE() != theirs[i]->GETSOURCE()) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Loads the folder into a temporary list and merges it into this one by guid. Fresh copies that
// are not appended are freed at the end of the loop. Drills whose files have disappeared stay
// listed.
void TUserDrills::RELOAD(const std::string& folder) {
  TUserDrills fresh(nullptr);
  fresh.LOAD(folder);
  for (TXmlFilePtr<TCvnDrill>& drill : fresh.takeAll()) {
    const std::string guid = drill->GUID();
    TCvnDrill* known = FIND(guid);
    if (!known) {
      append(drill.release());
      continue;
    }
    // A drill of the same guid from another file does not replace the listed one, and unchanged
    // content is left alone.
    if (known->FileName != drill->FileName || sameContent(*known, *drill)) continue;
    // Loads into the existing object, so that pointers held by an open tab or page stay valid.
    known->LOAD(known->FileName, false);
    // A guid taken from the file name stays in memory only, as at LOAD.
    if (known->GUID() != guid) {
      known->FINDNODE("info > guid", true)->Value = guid;
      known->TAKEASSAVED();
    }
    // The guid may have been written directly to Value, which gives no notice of a change, so the
    // list is told explicitly.
    GUIDCHANGED(known);
  }
}

// "DRILL:HVR123.cvn3" loses its prefix and its extension and is looked up as "HVR123", so tab
// codes, file names and bare guids all work.
TCvnDrill* TUserDrills::FIND(const std::string& id) const {
  std::string guid = id;
  const size_t colon = guid.find(':');
  if (colon != std::string::npos) guid = guid.substr(colon + 1);
  const size_t dot = guid.find('.');
  if (dot != std::string::npos && dot > 0) guid = guid.substr(0, dot);
  // Must come before the lookup: a drill whose guid changed is still filed under the old one until
  // then.
  reindexStale();
  const auto it = byGuid_.find(guid);
  return it == byGuid_.end() || it->second.empty() ? nullptr : it->second.front();
}
