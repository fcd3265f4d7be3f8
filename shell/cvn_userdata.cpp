#include "shell/cvn_userdata.h"

#include "data/appdistro.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_controls.h"
#include "platform/html/htmlview.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "shell/cvn_tabs.h"
#include "shell/cvn_themed.h"
#include "ui/appcolors.h"
#include "ui/appdrawgrid.h"
#include "ui/apphtml.h"
#include "ui/apppxml.h"
#include "ui/cvn_hv.h"

TCvnDataLocal* CVNINIT = nullptr;

namespace {

bool idChar(char c, bool colon) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-' || (colon && c == ':');
}

}  // namespace

void SETASIDEDAMAGED(TXmlFile& file) {
  if (!file.LoadFailed) return;
  const std::string copy = file.FileName + "." + YYYYMMDDHHMMSS("-", 0) + ".damaged";
  if (STRINGTOFILE(FILETOSTRING(file.FileName), copy)) {
    _ERROR("Could not read " + EXTRACTFILENAME_W(file.FileName) + ", copied aside as " +
           EXTRACTFILENAME_W(copy));
    file.LoadFailed = false;
  } else {
    _ERROR("Could not read " + EXTRACTFILENAME_W(file.FileName) +
           ", nor copy it aside; it is kept as it is");
  }
}

bool VALIDUSERID(const std::string& text) {
  if (text.empty() || text.size() > 64 || text == "." || text == "..") return false;
  for (char c : text)
    if (!idChar(c, false)) return false;
  return true;
}

bool VALIDTABID(const std::string& text) {
  if (text.empty() || text.size() > 100) return false;
  for (char c : text)
    if (!idChar(c, true)) return false;
  return true;
}

// ------------------------------------------------------------ config.xml

TXmlFilePtr<TCvnDataLocal> TCvnDataLocal::OPEN(TComponent* owner, const std::string& file) {
  auto init = TXmlInit::CREATE<TCvnDataLocal>(owner, "", file);
  SETASIDEDAMAGED(*init);
  return init;
}

std::string TCvnDataLocal::FILENAME() { return DIRDATA + "config.xml"; }

std::string TCvnDataLocal::GETUSERID() {
  TXMLNode* users = FINDNODE("users", false);
  const std::string id = users ? users->GETATTRIBUTE("active") : std::string();
  if (id == "none") return id;
  return VALIDUSERID(id) ? id : "unreg";
}

void TCvnDataLocal::SETUSERID(const std::string& id) {
  if (id == GETUSERID()) return;
  USERS()->SETATTRIBUTE("active", id);
  SAVE("\t");
}

TXMLNode* TCvnDataLocal::USERS() { return FOCN("users"); }

TXMLNode* TCvnDataLocal::USER() { return USERS()->FOCN(GETUSERID()); }

std::string TCvnDataLocal::GETTHEME() { return VAL("options > theme"); }

void TCvnDataLocal::SETTHEME(const std::string& name) {
  FOCN("options > theme")->SETVALUE(name);
  SAVE("\t");
}

bool TCvnDataLocal::GETDISTROINCAPTION() {
  return BVAL("options > distro_caption", DISTRO && DISTRO->ShowInCaption());
}

void TCvnDataLocal::SETDISTROINCAPTION(bool show) {
  FOCN("options > distro_caption")->SETBVALUE(show);
  SAVE("\t");
}

void TCvnDataLocal::FORMLOAD() {
  if (auto* form = dynamic_cast<TForm*>(Owner)) FOCN("main_form")->FORMPOSLOAD(form, false, 90);
}

void TCvnDataLocal::FORMSAVE() {
  if (APPSTARTING(false)) return;
  if (auto* form = dynamic_cast<TForm*>(Owner)) FOCN("main_form")->FORMPOSSAVE(form, false);
  SAVE("\t");
}

void TCvnDataLocal::APPLYTHEME(bool withControls) {
  if (APPCLOSING(false)) return;
  CLTHEMEINIT(GETTHEME());
  APPLYTHEMETOCSS();
  if (!withControls) return;
  if (TABS) TABS->APPLYTHEME();
  if (HOME) HOME->SetColor(CLTHEMEBG);
  if (!THEMEDOBJECTS) return;
  APPLYFRAMETHEME();
  // Last to first, each on its own: a failing one is skipped. The list is
  // read again at each step, so an object that leaves it meanwhile is not
  // touched.
  for (size_t i = THEMEDOBJECTS->size(); i-- > 0;) {
    if (!THEMEDOBJECTS || i >= THEMEDOBJECTS->size()) continue;
    TObject* object = (*THEMEDOBJECTS)[i];
    try {
      if (auto* grid = dynamic_cast<TAppDrawGrid*>(object)) {
        grid->APPLYTHEME(0);
        grid->WILLFIXCOLOR();
      } else if (auto* themed = dynamic_cast<IThemed*>(object)) {
        themed->APPLYTHEME();
      } else if (auto* view = dynamic_cast<THtmlViewer*>(object)) {
        ::APPLYTHEME(view);
      } else if (auto* control = dynamic_cast<TControl*>(object)) {
        control->Invalidate();
      }
    } catch (...) {
      _EXCEPT("ApplyTheme");
    }
  }
}

// ------------------------------------------------------------ user.cfg

TXmlFilePtr<TCvnUserDataLocal> TCvnUserDataLocal::OPEN(const std::string& file) {
  auto cfg = TXmlFile::CREATEFROMFILE<TCvnUserDataLocal>(file, true);
  SETASIDEDAMAGED(*cfg);
  return cfg;
}

std::string TCvnUserDataLocal::GETCLIENTID() { return VAL("client_id"); }

void TCvnUserDataLocal::SETCLIENTID(const std::string& id) {
  FOCN("client_id")->SETVALUE(id);
  SAVE("\t");
}

std::string TCvnUserDataLocal::UNIQUEID() {
  const int32_t n = FOCN("unique_id")->INCREMENT(1);
  const std::string id = "c" + GETCLIENTID() + "n" + std::to_string(n);
  SAVE("\t");
  return id;
}

std::unique_ptr<TXMLNode> TCvnUserDataLocal::CREATENODE(const std::string& name,
                                                        TXMLNode* parent) {
  if (parent && parent->Parent == this && parent->Name == "tabs")
    return TXMLNode::CREATE<TTabInfo>(name);
  if (parent && parent->Parent == this && parent->Name == "local_drills")
    return TXMLNode::CREATE<TDrillOptions>(name);
  return TXmlInit::CREATENODE(name, parent);
}

// ------------------------------------------------------------ user.sync

TXmlFilePtr<TCvnUserDataSync> TCvnUserDataSync::OPEN(const std::string& file) {
  auto sync = TXmlFile::CREATEFROMFILE<TCvnUserDataSync>(file, true);
  if (sync->LoadFailed) {
    // Its bytes stay (nothing is saved over a file that could not be read);
    // the settings read as their defaults meanwhile.
    _ERROR("Could not read " + EXTRACTFILENAME_W(file) + "; it is kept and not written");
    sync->CLEARDATA(false);
  }
  return sync;
}

TColorScheme TCvnUserDataSync::GETCOLORSCHEME() {
  const std::string code = VAL("options > color_scheme");
  for (TColorScheme s : {csBlackOnWhite, csBlackOnGray, csBlackOnBeige, csWhiteOnBlack,
                         csBeigeOnBlack, csCustom})
    if (code == COLORSCHEMECODE(s)) return s;
  return csBlackOnWhite;
}

void TCvnUserDataSync::SETCOLORSCHEME(TColorScheme scheme) {
  FOCN("options > color_scheme")->SETVALUE(COLORSCHEMECODE(scheme));
  FOCN("options")->SORTBYNAME(false, false, false);
  SAVE("\t");
}

TXMLNode* TCvnUserDataSync::INSTRUMENTS() { return FINDNODE("instruments", true); }

TXMLNode* TCvnUserDataSync::TUNINGS() { return FINDNODE("tunings", true); }

std::string TCvnUserDataSync::FILENAME() { return EXTRACTFILEPATH_W(FileName) + "sync.xml"; }

std::unique_ptr<TXMLNode> TCvnUserDataSync::CREATENODE(const std::string& name,
                                                       TXMLNode* parent) {
  if (parent == this && (name == "instruments" || name == "tunings")) {
    if (CVNSERVICES.InstrumentNode) {
      if (auto node = CVNSERVICES.InstrumentNode(name)) {
        node->Name = name;
        return node;
      }
    } else {
      static bool warned = false;
      if (!warned) CVNSERVICESMISSING("InstrumentNode");
      warned = true;
    }
  }
  return TCvnSyncFile::CREATENODE(name, parent);
}

// ------------------------------------------------------------ course list

TXMLNode* TCvnUserCourse::PAGE() const { return dynamic_cast<TXMLNode*>(Obj); }

std::string TCvnUserCourse::GETTITLE() {
  TXMLNode* page = PAGE();
  if (!page) return Name;
  for (TXMLNode* root = page; root; root = root->Parent)
    if (auto* text = dynamic_cast<TAppPXML*>(root)) return text->PAGETITLEA(page);
  return Name;
}

bool TCvnUserCourse::GETCVN3() { return BVAL("cvn3", false); }

TCvnUserCourse* TCvnUserCourses::GETUSERCOURSE(int32_t index) const {
  return dynamic_cast<TCvnUserCourse*>(Items(index));
}

TCvnUserCourse* TCvnUserCourses::FINDCOURSE(const std::string& code) const {
  for (TXMLNode* child : Children())
    if (child->Name == code) return dynamic_cast<TCvnUserCourse*>(child);
  return nullptr;
}

std::unique_ptr<TXMLNode> TCvnUserCourses::CREATENODE(const std::string& name,
                                                      TXMLNode* parent) {
  if (parent == this) return TXMLNode::CREATE<TCvnUserCourse>(name);
  return TXMLNode::CREATENODE(name, parent);
}
