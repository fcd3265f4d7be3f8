#include "data/cvn_global.h"

#include <algorithm>
#include <array>

#include "data/appstrings.h"
#include "foundation/appmacutils.h"
#include "foundation/apputils.h"

namespace {

struct ModuleInfo {
  const char* code;
  const char* title;  // empty: "ModuleType#" and the number
};

constexpr std::array<ModuleInfo, mtNone + 1> kModules = {{
    {"Unknown", ""},
    {"Home", "Home"},
    {"ControlPanel", "Control panel"},
    {"Mailbox", "Mailbox"},
    {"CourseBeg", ""},
    {"QVDX", "Wendrake"},
    {"BXQJ", "Yorvish"},
    {"KXV", "Pelmora"},
    {"JVX", "Quillet"},
    {"WQN", "Sorvane"},
    {"VKJ", "Dunvik"},
    {"CQB", "Tollery"},
    {"YWQ", "Marbeck"},
    {"FJZ", "Kelvane"},
    {"QDW", "Zorkett"},
    {"ZXH", "Calbrin"},
    {"ZQKT", "Nimbrel"},
    {"CourseEnd", ""},
    {"DBG", ""},
    {"HVR", "Fennick"},
    {"WJN", "Raskell"},
    {"TEST", "Goviak"},
    {"ToolSE", "Scales explorer"},
    {"ToolTU", "Tuner"},
    {"TutGS", "Getting started"},
    {"NONE", ""},
}};

bool inRange(TCvnModuleType type) { return type >= mtHome && type <= mtNone; }

int32_t controlCounter = 0;

std::string makeFolder(const std::string& path) {
  if (!DIREXISTS_W(path)) FORCEDIRECTORIES_W(path);
  return path;
}

}  // namespace

std::string MODULETYPETOCODE(TCvnModuleType type) {
  return inRange(type) ? kModules[type].code : "Unknown";
}

std::string _S_MODULETITLE(TCvnModuleType type) {
  if (inRange(type) && *kModules[type].title != '\0') return _S(kModules[type].title);
  return "ModuleType#" + std::to_string(static_cast<int32_t>(type));
}

TCvnModuleType CODETOMODULETYPE(const std::string& code) {
  for (int32_t t = mtNone; t >= mtHome; --t) {
    if (code == kModules[t].code) return static_cast<TCvnModuleType>(t);
  }
  return mtUnknown;
}

int32_t ISCVN2(TCvnModuleType type) { return type >= cvnKXV && type <= cvnQDW ? 2 : 0; }

int32_t ISCVN3(TCvnModuleType type) {
  switch (type) {
    case cvnQVDX:
    case cvnBXQJ:
    case cvnKXV:
    case cvnZXH:
    case cvnZQKT:
      return 2;
    default:
      return 0;
  }
}

const TCvnModuleList CVNCOURSES = {cvnZQKT, cvnKXV, cvnJVX, cvnWQN, cvnVKJ,
                                   cvnCQB,  cvnYWQ, cvnFJZ, cvnQDW};
const TCvnModuleList CVNTOOLS = {mttScaleEx, mttTuner};
const TCvnModuleList CVNTUTORIALS = {mttGettingStarted};

std::string DIRDATA;
std::string DIRLOGS;
std::string DIRUSERS;
std::string DIRSYSTEM;
std::string DIRBACKUP;
std::string DIRINSTALLER;
std::string DIRCUSTOMNOTES;

void CVNGLOBALINIT() {
  if (EXEDIR().find("portable") != std::string::npos) {
    DIRDATA = DIRSLASH(MACAPPRESOURCES()) + "data/";
  } else {
    DIRDATA = DIRAPPDATA("Corvalen 3", true);
  }
  if (DIRDATA.empty()) return;
  makeFolder(DIRDATA);
  DIRLOGS = makeFolder(DIRDATA + "logs/");
  DIRUSERS = makeFolder(DIRDATA + "users/");
  DIRSYSTEM = makeFolder(DIRDATA + "system/");
  DIRBACKUP = makeFolder(DIRDATA + "backup/");
  DIRINSTALLER = makeFolder(DIRDATA + "installer/");
  DIRCUSTOMNOTES = makeFolder(DIRDATA + "custom_notes/");
}

std::string DIRMYDOCS() {
  const std::string docs = DIRMACUSERDOCUMENTS();
  if (docs.empty()) return std::string();
  return makeFolder(DIRSLASH(docs) + "Corvalen 3/");
}

std::string DIRSCREENSHOTS() {
  const std::string docs = DIRMYDOCS();
  if (docs.empty()) return std::string();
  return makeFolder(docs + "Screenshots/");
}

std::vector<TObject*>* THEMEDOBJECTS = nullptr;

void ADDTHEMEDOBJECT(TObject* obj, bool add) {
  if (APPCLOSING(false) || THEMEDOBJECTS == nullptr || obj == nullptr) return;
  auto& list = *THEMEDOBJECTS;
  const auto it = std::find(list.begin(), list.end(), obj);
  if (add && it == list.end()) list.push_back(obj);
  if (!add && it != list.end()) list.erase(it);
}

bool LOADINGUSERTABS = false;

std::string GETNEWCONTROLINSTANCE() { return "__" + std::to_string(++controlCounter); }

std::string ICON2STR(const TXMLNode*, const std::string&) { return std::string(); }
