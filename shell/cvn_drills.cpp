#include "shell/cvn_drills.h"

#include <algorithm>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"

namespace {

std::function<int32_t()> randomSource;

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

TXmlFilePtr<TCvnDrill> TCvnDrill::READ(const std::string& file) {
  TXmlFilePtr<TCvnDrill> drill = TXmlFile::CREATEFROMFILE<TCvnDrill>(file, false);
  if (drill->LoadFailed) return drill;
  // A drill comes back as the class that made it, so that it has its page
  // again: the test types' plain module page, the WJN drill's stored one.
  std::string type = drill->TYPECODE();
  if (type.empty()) type = drill->Name;
  if (type == "HVR" || type == "TEST") return TXmlFile::CREATEFROMFILE<TCvnTestDrill>(file, false);
  if (type == "WJN") return TXmlFile::CREATEFROMFILE<TCvnWjnDrill>(file, false);
  return drill;
}

std::unique_ptr<TXMLNode> TCvnDrill::CREATENODE(const std::string& name, TXMLNode* parent) {
  if (name == "Instrument" && CVNSERVICES.NewInstrumentNode) {
    std::unique_ptr<TXMLNode> node = CVNSERVICES.NewInstrumentNode();
    if (node) {
      node->Name = name;
      return node;
    }
  }
  return TXMLNode::CREATE(name);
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
  if (FINDNODE("sound > lead", false)) return IVAL("sound > lead", 0);
  return CVNSERVICES.DefaultPatch ? CVNSERVICES.DefaultPatch(INSTRUMENT()) : 0;
}

int32_t TCvnDrill::GETCHORDPATCH() {
  if (FINDNODE("sound > chord", false)) return IVAL("sound > chord", 0);
  return CVNSERVICES.DefaultPatch ? CVNSERVICES.DefaultPatch(INSTRUMENT()) : 0;
}

int32_t TCvnDrill::GETLEADOCTAVE() { return IVAL("sound > octave", 0); }

bool TCvnDrill::OK() { return FINDNODE("Instrument", false) != nullptr; }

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
  const int32_t number = randomSource ? randomSource() : 100 + RANDOM(900);
  return YYYYMMDDHHMMSS("", NOW()) + std::to_string(std::clamp(number, 100, 999));
}

bool TCvnDrill::SAVEME(const std::string& drillsFolder) {
  const std::string code = TYPECODE();
  if (!lettersAndDigits(code)) {
    _ERROR("SaveMe: the drill has no type code");
    return false;
  }
  const std::string folder = DIRSLASH(drillsFolder) + code + "/";
  if (!DIREXISTS_W(folder)) FORCEDIRECTORIES_W(folder);
  TUserDrills* loaded = CVNADMIN ? CVNADMIN->FDrills : nullptr;
  for (int draw = 0; draw < MAXDRAWS; ++draw) {
    const std::string guid = code + GENERATEFILENAME();
    const std::string file = folder + guid + ".cvn3";
    if (FILEEXISTS_W(file) || (loaded && loaded->FIND(guid))) continue;
    FINDNODE("info > guid", true)->SETVALUE(guid);
    SAVEAS(file, true);
    if (FILEEXISTS_W(file)) return true;
    _ERROR("SaveMe: cannot write " + file);
    return false;
  }
  _ERROR("SaveMe: no free name in " + folder);
  return false;
}

TXMLNode* TCvnDrill::LOCAL() {
  const std::string guid = GUID();
  if (guid.empty() || !CVNADMIN || !CVNADMIN->FUserLocal) return nullptr;
  return CVNADMIN->FUserLocal->FINDNODE("local_drills", true)->FINDNODE(guid, true);
}

TCvnFrame* TCvnDrill::MODULE(bool create) { return nullptr; }

TCvnFrame* TCvnWjnDrill::MODULE(bool create) {
  return FModule ? dynamic_cast<TCvnFrame*>(TObject::FromHandle(FModule)) : nullptr;
}

TCvnFrame* TCvnTestDrill::MODULE(bool create) {
  if (module_)
    if (auto* page = dynamic_cast<TCvnFrame*>(TObject::FromHandle(module_))) return page;
  TCvnModule* page = TCvnFrame::CREATE<TCvnModule>(TCvnModule::MODULEOWNER(nullptr));
  module_ = page->Handle();
  return page;
}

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

void TUserDrills::CLEAR() {
  for (TCvnDrill* drill : Drills.Items) drill->FREE();
  Drills.Items.clear();
}

void TUserDrills::ADD(TXmlFilePtr<TCvnDrill> drill) {
  if (drill) Drills.Items.push_back(drill.release());
}

void TUserDrills::LOAD(const std::string& folder,
                       const std::function<void(int32_t percent)>& progress) {
  CLEAR();
  const std::vector<std::string> files =
      MAKEFILELIST(DIRSLASH(folder), "", "*.cvn3", MAXDRILLDEPTH, 0x80000);
  for (size_t i = 0; i < files.size(); ++i) {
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
        if (FIND(guid)) {
          _WARNING("UserDrills: " + file + " repeats the guid " + guid + "; skipped");
        } else {
          ADD(std::move(drill));
        }
      }
    }
    if (progress) progress(static_cast<int32_t>((i + 1) * 100 / files.size()));
  }
}

void TUserDrills::RELOAD(const std::string& folder) {
  TUserDrills fresh(nullptr);
  fresh.LOAD(folder);
  for (TCvnDrill*& drill : fresh.Drills.Items) {
    const std::string guid = drill->GUID();
    TCvnDrill* known = FIND(guid);
    if (!known) {
      Drills.Items.push_back(drill);
      drill = nullptr;
      continue;
    }
    if (known->FileName != drill->FileName || known->GETSOURCE() == drill->GETSOURCE()) continue;
    known->LOAD(known->FileName, false);
    // A guid taken from the file name stays in memory only, as at LOAD.
    if (known->GUID() != guid) {
      known->FINDNODE("info > guid", true)->Value = guid;
      known->TAKEASSAVED();
    }
  }
  auto& items = fresh.Drills.Items;
  items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
}

TCvnDrill* TUserDrills::FIND(const std::string& id) const {
  std::string guid = id;
  const size_t colon = guid.find(':');
  if (colon != std::string::npos) guid = guid.substr(colon + 1);
  const size_t dot = guid.find('.');
  if (dot != std::string::npos && dot > 0) guid = guid.substr(0, dot);
  for (TCvnDrill* drill : Drills.Items) {
    if (drill->GUID() == guid) return drill;
  }
  return nullptr;
}
