#include "shell/cvn_main.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "data/appdistro.h"
#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/appstreams.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_screen.h"
#include "platform/tabs/attabs.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_fonts.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_housekeeping.h"
#include "shell/cvn_saving.h"
#include "shell/cvn_splash.h"
#include "shell/cvn_tabs.h"
#include "shell/cvn_userdata.h"
#include "ui/appcolors.h"
#include "ui/apphtml.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"
#include "ui/cvn_image_lists.h"

Tfm_cvn* FM_CVN = nullptr;

namespace {
const char* const kCaption = "Corvalen 3";
}  // namespace

Tfm_cvn::Tfm_cvn(TComponent* owner) : TForm(owner) {
  FM_CVN = this;
  SetCaption(kCaption);
  captionWrites_ = 0;
  SetColor(0xFFFFFF);
  SetPosition(poDesktopCenter);
  SetKeyPreview(true);
  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  Timer1->SetInterval(100);
  OnShow = [this](TObject* sender) { FormShow(sender); };
  OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
  FormCreate(this);
}

Tfm_cvn::~Tfm_cvn() {
  OnShow = nullptr;
  OnCloseQuery = nullptr;
  platform::Application().OnSessionSave = nullptr;
  // The worker first: it may be removing backup copies.
  STOPHOUSEKEEPING();
  startHold_.reset();
  if (CVNADMIN) {
    // The module pages first, then the strip, then the administrator,
    // whose destruction saves and frees the user's files.
    CVNADMIN->FOnUpdateUI = nullptr;
    CVNADMIN->CLOSEUSERTABS(true);
  }
  delete TABS;
  delete CVNADMIN;
  // What did not reach its file: one more try, with the room kept for the
  // last saves; what still did not is written down for the next start.
  LASTSAVES();
  // The log goes with the window's components.
  _LOG("CVN3 ended (" + platform::Application().EndCauseText() + ")");
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
  // A window freed without its close query still frees the themed list.
  delete THEMEDOBJECTS;
  THEMEDOBJECTS = nullptr;
  ONTHEMEDOBJECTADDED = nullptr;
  if (CVNINIT) TXmlFilePtr<TCvnDataLocal>(CVNINIT).reset();
  CVNINIT = nullptr;
  REMOVESAVENOTICES();
  if (FM_CVN == this) FM_CVN = nullptr;
}

void Tfm_cvn::FormCreate(TObject*) {
  // The start (settings opened, a damaged file restored, the font measured,
  // the log-in, the tabs) saves the same files again and again: each
  // changed file is written once, when INITCVN ends.
  startHold_ = std::make_unique<TSaveHold>();
  // 1. The debug log.
  INITDEBUG(this, DIRLOGS + "debug_logs.txt", DIRLOGS + "debug_watches.txt", nullptr);
  _LOG("CVN3 started");
  // Saves that fail are told; a data folder that cannot be written too.
  INSTALLSAVENOTICES();
  CHECKDATAFOLDER();
  // What the last end could not save as it should; the room for this
  // run's last saves.
  TELLLASTEND();
  // The session manager's request to save (a logout may follow).
  platform::Application().OnSessionSave = [] { SESSIONSAVE(); };
  // The start's housekeeping runs beside the start, on a worker: the
  // temporary files that saves cut short by an earlier run left behind,
  // and the backup copies the rule no longer keeps.
  STARTHOUSEKEEPING(static_cast<int64_t>(std::time(nullptr)));
  // 2.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // 3.
  if (!THEMEDOBJECTS) THEMEDOBJECTS = new std::vector<TObject*>();
  ONTHEMEDOBJECTADDED = THEMEOBJECT;
  // 4. "config.xml", its theme without the controls, the placement.
  if (!CVNINIT) CVNINIT = TCvnDataLocal::OPEN(this).release();
  CVNINIT->APPLYTHEME(false);
  CVNINIT->FORMLOAD();
  // 5.
  CREATEDISTRO(this, DIRDATA);
  // 6 - 8.
  UPDATECAPTION();
  CREATEHV();
  SetColor(CLTHEMEBG);
  FHV->SetName("hv_home_noresize");
}

void Tfm_cvn::CLAIMMINSIZE(uint64_t page, int32_t width, int32_t height) {
  if (width <= 0 && height <= 0)
    minClaims_.erase(page);
  else
    minClaims_[page] = {width, height};
  TSizeConstraints c = Constraints();
  c.MinWidth = c.MinHeight = 0;
  for (const auto& [who, size] : minClaims_) {
    c.MinWidth = std::max(c.MinWidth, size.first);
    c.MinHeight = std::max(c.MinHeight, size.second);
  }
  // Never more than the screen can show.
  TMonitor primary;
  if (PRIMARYMONITOR(primary)) {
    c.MinWidth = std::min(c.MinWidth, R_WIDTH(primary.WorkareaRect));
    c.MinHeight = std::min(c.MinHeight, R_HEIGHT(primary.WorkareaRect));
  }
  if (c.MinWidth != Constraints().MinWidth || c.MinHeight != Constraints().MinHeight)
    SetConstraints(c);
}

void SETPAGEMINSIZE(const TControl* page, int32_t width, int32_t height) {
  if (!FM_CVN || !page) return;
  if (width <= 0 && height <= 0) {
    FM_CVN->CLAIMMINSIZE(page->Handle(), 0, 0);
    return;
  }
  // The window's parts around the page: what the window has more than it,
  // known while the page shows (it is then laid out in the window); a
  // hidden page keeps the claim it made when it showed.
  if (!page->Showing()) return;
  const int32_t aroundW = std::max(0, FM_CVN->Width() - page->Width());
  const int32_t aroundH = std::max(0, FM_CVN->Height() - page->Height());
  FM_CVN->CLAIMMINSIZE(page->Handle(), width + aroundW, height + aroundH);
}

void Tfm_cvn::CREATEHV() {
  if (FHV) return;
  FHV = ::CREATEHV(
      this, this,
      [this](TObject* sender, const std::string& url, bool& handled) {
        HOTSPOTCLICK(sender, url, handled);
      },
      [this](TObject* sender, const std::string& url) { HOTSPOTCOVERED(sender, url); });
  FHV->SetBounds(0, 0, Width(), Height());
  FHV->SetAlign(alClient);
  FHV->OnImageRequest = [this](TObject* sender, const std::string& src) {
    return HVIMAGEREQUEST(sender, src);
  };
}

void Tfm_cvn::FormShow(TObject* sender) {
  if (sender && INSTALLREQUIRED()) {
    // The installation page waits for the user: what the start changed so
    // far is saved now.
    startHold_.reset();
    return;
  }
  FHV->SetVisible(false);
  Timer1->Tag = 100;
  Timer1->SetInterval(100);
  Timer1->OnTimer = [this](TObject* s) { TIMERINITCVN(s); };
  Timer1->SetEnabled(true);
  SPLASHON(this);
  _LOG("Window shown");
}

bool Tfm_cvn::INSTALLREQUIRED() {
  const std::string exe = EXEFILE();
  const std::string folder = EXTRACTFILEPATH_W(exe);
  if (folder.find("/Applications/") != std::string::npos) return false;
  if (folder.find("portable") != std::string::npos) return false;
  if (FILEEXISTS_W(MACAPPRESOURCES() + "common.dbx")) return false;
  _LOG("Installation required: no bundled files in " + MACAPPRESOURCES());
  // 1. The work area of the first monitor, less a twentieth on each side.
  const std::vector<TMonitor> monitors = platform::Monitors();
  if (!monitors.empty()) {
    const TRect a = monitors.front().WorkareaRect;
    const int32_t w = a.Right - a.Left, h = a.Bottom - a.Top;
    SetWindowState(wsNormal);
    SetBounds(a.Left + w / 20, a.Top + h / 20, w - 2 * (w / 20), h - 2 * (h / 20));
  }
  // 2. The page, in the language of the settings (the string store does
  // not run yet).
  const auto text = [](const std::string& english) {
    return XMLENCODE_HTML(SETTINGSLANGUAGETEXT(english));
  };
  const std::string version = SETTINGSLANGUAGEVERSION();
  const std::vector<std::string> lines = {
      "<html><body><center>",
      "<h3>Corvalen 3</h3>",
      XMLENCODE_HTML(version),
      "<h1>" + text("Installation Required") + "</h1>",
      "<br><table width=50%><tr><td>",
      "<p>" + text("Before you start, CVN3 must be installed as follows:"),
      "<p>" + text("1. Install the downloaded package with your system's software installer."),
      text("(This will install CVN3 on your computer)"),
      "<p>" + text("2. Then close this window and start CVN from your applications menu."),
      "<p>" + text("3. The downloaded package may then be deleted."),
      "</td></tr></table></p>",
      "<p><b><font size=+1><a href=closeme>" + text("CLOSE ME") + "</a></font></p>",
      "<p><br><b><a href=runanyway>" + text("Run anyway, I know what I'm doing") + "</a></b></p>",
      "<p><font color=gray size=1>" + XMLENCODE_HTML(APPINSTALLDIR()) + "</font></p>",
      "</body></html>"};
  std::string page;
  for (size_t i = 0; i < lines.size(); ++i) page += (i ? "\n" : "") + lines[i];
  FHV->SetDefFontSize(12);
  FHV->SetVisible(true);
  FHV->LoadFromString(page);
  return true;
}

void Tfm_cvn::TIMERINITCVN(TObject*) {
  Timer1->OnTimer = nullptr;
  if (Timer1->Tag >= 100 && Timer1->Tag <= 199) {
    ++Timer1->Tag;
    if (Timer1->Tag == 110) {
      Timer1->SetInterval(1000);
      Timer1->Tag = 0;
      INITCVN();
      return;
    }
  }
  Timer1->OnTimer = [this](TObject* s) { TIMERINITCVN(s); };
}

void Tfm_cvn::INITCVN() {
  if (CVNADMIN) return;
  // 1.
  SPLASH("Sound engine");
  new TCvnAdmin(this);
  // 2.
  SPLASH("Tabs");
  CVNADMIN->BUSY(1);
  PROCESSMESSAGES();
  // 3.
  CVNADMIN->FOnUpdateUI = [this](int32_t code, int64_t value, TObject* object) {
    return UPDATEUI(code, value, object);
  };
  // 4.
  new TCvnTabs(this);
  CREATEMASTERVOLUME();
  // 5.
  PROCESSMESSAGES();
  SPLASH("User Interface");
  CVNADMIN->START();
  // 6.
  SPLASHOFF();
  if (DISTRO) DISTRO->CLEAR();
  if (TABS) {
    TABS->SETTOP(0);
    TABS->SETVISIBLE(true);
  }
  PROCESSMESSAGES();
  // 7.
  CVNADMIN->PURGEINSTALLERS();
  NOTIFYNEWVERSION();
  // The start's changes, each file once; a save that fails is one of the
  // start's notes.
  startHold_.reset();
  // 8.
  CVNADMIN->BUSY(-1);
  APPSTARTING(true);
  UPDATECAPTION();
  // 9.
  platform::PostUserMessage(this, 1551, 1);
  // What the start found about the user's files (damaged ones, a folder
  // that cannot be written, failed saves) is told once, when the window
  // takes input.
  if (!FILENOTES().empty()) platform::Application().QueueCall([] { TELLFILENOTES(); });
}

void Tfm_cvn::CREATEMASTERVOLUME() {
  if (!TABS) return;
  auto* button = new TMasterVolume(TABS->Tabs());
  MASTERVOLUME = button;
  button->SETIMAGELIST(GETIMAGELIST("png_128"));
  button->SETGLYPHINDEX(gbsNormal, 12);
}

void Tfm_cvn::ONTIMER(TObject*) {
  Timer1->OnTimer = nullptr;
  if (MASTERVOLUME) MASTERVOLUME->TICK();
  SAVETICK();
  // What was found about the user's files since the start (a damaged file
  // of a tab opened later, of a log-in, of a reload after a
  // synchronisation) is told at once.
  if (!APPSTARTING(false) && !FILENOTES().empty()) TELLFILENOTES();
  Timer1->OnTimer = [this](TObject* s) { ONTIMER(s); };
}

void Tfm_cvn::LMUSER(int64_t code, int64_t value) {
  switch (code) {
    case 303:
      if (CVNADMIN) CVNADMIN->ONLANGUAGE();
      RELAYOUTSHOWINGPAGES();
      break;
    case 306: Close(); break;
    case 313: {
      int64_t n = value;
      if (n > 10) {
        _WARNING("Font size message: count " + std::to_string(n) + " taken as 10");
        n = 10;
      }
      if (n > 0)
        platform::PostUserMessage(this, 313, n - 1);
      else
        APPLYFONTSIZE();
      break;
    }
    case 321:
      if (CVNADMIN) CVNADMIN->ENDSYNC();
      NOTIFYNEWVERSION();
      break;
    case 322:
      // The progress page's retry: the running synchronisation ends and a
      // new one starts.
      _LOG("Sync retry");
      if (CVNADMIN) {
        CVNADMIN->ENDSYNC();
        CVNADMIN->DOSYNC();
      }
      break;
    case 328: NOTIFYNEWVERSION(); break;
    case 330: FormShow(nullptr); break;
    case 1103:
      if (value == 1560 && CVNADMIN) CVNADMIN->RELOADRESOURCES();
      break;
    case 1105:
      if (value == 1560 && CVNADMIN) CVNADMIN->REBUILDRESOURCES();
      break;
    case 1551:
      if (value != 0) {
        Timer1->OnTimer = [this](TObject* s) { ONTIMER(s); };
        Timer1->SetEnabled(true);
      } else {
        Timer1->SetEnabled(false);
        Timer1->OnTimer = nullptr;
      }
      break;
    default: break;
  }
}

void Tfm_cvn::APPLYFONTSIZE() {
  // The strip first, then the window's controls.
  ::APPLYFONTSIZE(this);
  RELAYOUTSHOWINGPAGES();
  ++fontApplies_;
}

void Tfm_cvn::RELAYOUTSHOWINGPAGES() {
  std::vector<uint64_t> showing;
  for (TCvnFrame* frame : FRAMES)
    if (frame && frame->Showing()) showing.push_back(frame->Handle());
  for (uint64_t handle : showing)
    if (auto* frame = dynamic_cast<TCvnFrame*>(TObject::FromHandle(handle))) frame->FRAMERESIZE(frame);
}

int64_t Tfm_cvn::UPDATEUI(int32_t code, int64_t value, TObject* object) {
  switch (code) {
    case 304:
      if (TABS) TABS->CREATETAB(dynamic_cast<TTabInfo*>(object), value > 0);
      return 1;
    case 305:
      if (TABS) TABS->ACTIVATETAB(static_cast<int32_t>(value));
      return 1;
    case 307:
      if (TABS) TABS->DELETETAB(static_cast<int32_t>(value), false, false);
      return 1;
    case 310: return TABS ? TABS->CLOSECURRENTTAB() : 1;
    case 312: return TABS ? TABS->GETINDEX() : 1;
    case 313: APPLYFONTSIZE(); return 1;
    case 315:
      if (Tag >= 0 && TABS) TABS->NEXT(value > 0, true);
      return 1;
    case 316: UPDATECAPTION(); return 1;
    default: return 1;
  }
}

void Tfm_cvn::NOTIFYNEWVERSION() {
  if (!CVNADMIN) return;
  std::string version, url, localFile;
  bool newer = false;
  CVNADMIN->NEWVERSIONINFO(version, url, localFile, newer);
  if (newer && !FBar) {
    FBar = ::CREATEHV(
        this, this,
        [this](TObject* sender, const std::string& link, bool& handled) {
          HOTSPOTCLICK(sender, link, handled);
        },
        nullptr);
    FBar->SetAlign(alTop);
    FBar->SetHeight(28);
    // Above the strip: the first of the window's top-aligned controls.
    FBar->SendToBack();
    Realign();
    FBar->SetDefFontSize(12);
    const std::string page =
        HTMLHEAD("") + "<center>" + _S("A new version is available") + " &middot; " +
        "<b><a href=\"cmd:install_new_version\">" +
        _S("Install {1} now", TSInserts{XMLENCODE_HTML("CVN " + version)}) + "</a></b> &middot; " +
        " [<a href=\"cmd:dismiss_new_version\">" + _S("Dismiss") + "</a>]" + "</center>" +
        "</body></html>";
    FBar->LoadFromString(page);
    FBar->SetVisible(true);
    if (TABS) TABS->SETTOP(FBar->Top() + FBar->Height());
  } else if (!newer && FBar) {
    delete FBar;
    FBar = nullptr;
  }
}

void Tfm_cvn::UPDATECAPTION() {
  std::string caption = kCaption;
  if (DISTRO && !DISTRO->Title().empty() &&
      ((CVNINIT && CVNINIT->GETDISTROINCAPTION()) || APPSTARTING(false)))
    caption += " - " + DISTRO->Title();
  if (caption == Caption()) return;
  SetCaption(caption);
  ++captionWrites_;
}

void Tfm_cvn::HOTSPOTCLICK(TObject*, const std::string& url, bool& handled) {
  handled = true;
  if (url == "cmd:dismiss_new_version") {
    if (FBar) FBar->SetVisible(false);
  } else if (url == "runanyway") {
    platform::PostUserMessage(this, 330, 0);
  } else if (url == "closeme") {
    Close();
  } else if (CVNADMIN) {
    CVNADMIN->DOCMD(url);
  }
}

void Tfm_cvn::HOTSPOTCOVERED(TObject*, const std::string& url) {
  if (CVNADMIN) CVNADMIN->ONHOVER(url);
}

std::string_view Tfm_cvn::HVIMAGEREQUEST(TObject*, const std::string& src) {
  if (src != "distro_logo" || !DISTRO) return {};
  TMemoryStream* logo = DISTRO->LOGOMS();
  if (!logo) return {};
  return logo->Bytes();
}

void Tfm_cvn::FormCloseQuery(TObject*, bool& canClose) {
  APPCLOSING(true);
  platform::Application().OnDeactivate = nullptr;
  delete THEMEDOBJECTS;
  THEMEDOBJECTS = nullptr;
  ONTHEMEDOBJECTADDED = nullptr;
  if (CVNADMIN) CVNADMIN->STOP();
  // Changes that could not be saved are told before they are lost.
  TELLUNSAVEDATEXIT();
  canClose = true;
}
