/*
 * Runs a page's life: its creation hooks, the loading of its HTML, its events and commands, and
 * its release. Events of the HTML view enter through the handlers CREATEHV installs; clicks become
 * text commands for DOCMD, which asks the page's administrator before the page itself. Reloads and
 * form submissions are posted as messages 301 and 302 and return through LMUSER, after the event
 * that caused them. LOADHV lets waiting messages run, so a page can be released inside its own
 * call; TOwnCall counts such calls, and the count decides whether RELEASEFRAME or the end of the
 * outermost call deletes the page.
 */
#include "shell/cvn_frames.h"

#include <algorithm>

#include "foundation/appdebug.h"
#include "foundation/apptemplate.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_messages.h"
#include "shell/appadmin.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_fonts.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "shell/cvn_tabs.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"
#include "ui/apphtml.h"
#include "ui/cvn_hv.h"

// Holds plain pointers and owns nothing. CREATED enters a page; RELEASEFRAME or BEFOREDESTRUCTION
// takes it out before it is deleted.
TFrameList FRAMES;

TCvnFrame* GETFRAMES(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(FRAMES.size())) return nullptr;
  return FRAMES[static_cast<size_t>(index)];
}

namespace {
// Does nothing for a page that is not listed, which happens when a page released during a call
// reaches BEFOREDESTRUCTION later.
void leaveFrames(TCvnFrame* frame) {
  FRAMES.erase(std::remove(FRAMES.begin(), FRAMES.end(), frame), FRAMES.end());
}
}  // namespace

// ------------------------------------------------------------ life

TCvnFrame::TCvnFrame(TComponent* owner) : TFrame(owner) {
  // A page fills its parent and is hidden until it is shown.
  SetVisible(false);
  SetAlign(alClient);
  OnResize = [this](TObject* sender) { FRAMERESIZE(sender); };
}

// Kept out of the constructor because the hooks are virtual: called from there, they would not
// reach the overrides of the page's own class. The name, the parent and the entry in FRAMES are
// set first, so the hooks can rely on them.
void TCvnFrame::CREATED() {
  FLanguage = "eng";
  const std::string cls = ClassName();
  // Drops the first letter of the class name and adds the handle, which tells two pages of one
  // class apart: TCvnFrame with handle 42 becomes CvnFrame_42.
  SetName(cls.substr(cls.empty() ? 0 : 1) + "_" + std::to_string(Handle()));
  if (auto* parent = dynamic_cast<TControl*>(Owner())) SetParent(parent);
  if (CVNADMIN) CVNADMIN->APPLYFONT(0);
  FRAMES.push_back(this);
  ONCREATE();
  ONTHEME();
  ONLANGUAGE();
  // Set last, so the base ONTHEME above posts no reload during creation; the first load comes from
  // the 301 that ONLANGUAGE posts.
  created_ = true;
}

void TCvnFrame::ONTHEME() {
  if (created_) RELOADHV(1);
}

// Reached from RELEASEFRAME or TOwnCall and then again from the destructor. The flag is set before
// any hook runs, so the second pass, or a release made by a hook, finds the work taken.
void TCvnFrame::BEFOREDESTRUCTION() {
  if (destroying_) return;
  destroying_ = true;
  leaveFrames(this);
  ONDESTROY();
  // The page's administrators go while the page and its controls are whole.
  std::vector<TAppAdmin*> admins;
  // Collected first, because freeing an administrator inside this loop could change the component
  // list being counted. They are then freed last to first.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* admin = dynamic_cast<TAppAdmin*>(Components(i))) admins.push_back(admin);
  for (auto it = admins.rbegin(); it != admins.rend(); ++it) (*it)->FREE();
  FAdmin = nullptr;
  // Marks the search as done with no result, so a late call to ADMIN answers nullptr and does not
  // look through the components again.
  FAdminLooked = true;
}

TCvnFrame::~TCvnFrame() {
  // The handler holds this page's pointer; a resize raised while the base classes are torn down
  // would otherwise call into a page already half gone.
  OnResize = nullptr;
  // A page deleted without RELEASEFRAME (by its owner) gets the base's hook.
  BEFOREDESTRUCTION();
  FTemp.reset();
  FInstrument.reset();
  FREESTAFFDATA();
}

// Guards nest: a click on the view counts 1 in the installed handler, 2 in HVCLICK and 3 in DOCMD.
// If the command releases the page, it lives on until the count is back to 0. Code that goes on
// after the outermost guard must not touch the page.
TCvnFrame::TOwnCall::~TOwnCall() {
  // A call made while the page is being destroyed (a stop callback of its
  // destruction, say) ends as any other call, but never frees the page: the
  // destruction already under way does, once.
  if (--page_->calls_ == 0 && page_->released_ && !page_->destroying_) {
    page_->BEFOREDESTRUCTION();
    delete page_;
  }
}

void RELEASEFRAME(TCvnFrame* frame) {
  // Released once: a second release (from a callback of the destruction,
  // or of a call still running) finds the flag set and does nothing.
  if (!frame || frame->released_ || frame->destroying_) return;
  frame->released_ = true;
  if (frame->calls_ == 0) {
    // Called before delete so that ONDESTROY still reaches the override of the page's own class;
    // inside the base destructor that part of the object no longer exists.
    frame->BEFOREDESTRUCTION();
    delete frame;
    return;
  }
  // One of the page's own calls is still running: nobody finds the page any
  // more, and the end of the outermost call frees it.
  frame->HIDE();
  leaveFrames(frame);
  if (auto* module = dynamic_cast<TCvnModule*>(frame)) module->UNLINKTAB();
}

// ------------------------------------------------------------ hooks

void TCvnFrame::HVCLICK(TObject*, const std::string& url, bool& handled) {
  TOwnCall call(this);
  handled = DOCMD(url);
  // The flag can still be read after DOCMD because the guard keeps the object alive. A command
  // that closed the page is not passed on to the central administrator.
  if (!handled && !released_ && CVNADMIN) handled = CVNADMIN->DOCMD(url);
}

void TCvnFrame::HVOBJECTCLICK(TObject*, const THtmlFormControl&, const std::string& onClick) {
  TOwnCall call(this);
  DOCMD(onClick);
}

void TCvnFrame::LOADHV() { LOADHV(nullptr, appxml::THvOptions{0}); }

void TCvnFrame::LOADHV(THtmlViewer* viewer) { LOADHV(viewer, appxml::THvOptions{0}); }

void TCvnFrame::LOADHV(appxml::THvOptions options) { LOADHV(nullptr, options); }

void TCvnFrame::LOADHV(bool keepPosition) {
  LOADHV(nullptr, keepPosition ? appxml::hvoKeepPosition : appxml::THvOptions{0});
}

// The other LOADHV forms end here. The body is made, its calculated names are resolved, the
// shortcuts are read, and only then are the head and the closing lines put around it, so a
// shortcut tag in the head is not seen.
void TCvnFrame::LOADHV(THtmlViewer* viewer, appxml::THvOptions options) {
  TOwnCall call(this);
  // 1.
  if (!viewer) viewer = FHV;
  if (!viewer) return;
  // The handle is kept in place of the pointer because ONLOADHV may free the view; the lookup in
  // step 6 then gives nullptr and nothing is loaded.
  const uint64_t view = viewer->Handle();
  // 2.
  std::vector<std::string> lines;
  ONLOADHV(lines);
  // 3.
  DORESOLVECALC(lines, [](const std::string& name) {
    return CVNADMIN ? CVNADMIN->ONCALC(name) : std::string();
  });
  // 4.
  LOADSHORTCUTS(lines);
  // 5.
  lines.insert(lines.begin(), HTMLHEAD(""));
  lines.push_back("</body>");
  lines.push_back("</html>");
  // 6. The view may have gone while the body was made.
  viewer = dynamic_cast<THtmlViewer*>(TObject::FromHandle(view));
  // A page released while its body was made is already hidden, so its text is dropped.
  if (viewer && !released_) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) text += '\n';
      text += lines[i];
    }
    appxml::HVLOADFROMSTRING(viewer, text, options);
  }
  // 7. Whatever runs now may close this page: the call's end frees it.
  PROCESSMESSAGES();
}

void TCvnFrame::ONLOADHV(std::vector<std::string>& lines) {
  if (TAppAdmin* admin = ADMIN()) admin->ONLOADHV(std::string(), lines);
}

// One node holds the submission, so a second one made before message 302 is handled replaces the
// first. The old results are removed before the new ones are added; otherwise fields of an earlier
// form would stay in the list.
void TCvnFrame::HVFORM(TObject*, const std::string& action, const std::string& target,
                       const std::string& enctype, const std::string& method,
                       const THtmlFormResults& results) {
  TXMLNode* form = TEMP()->FOCN("html_form");
  form->FOCN("action")->SETVALUE(action);
  form->FOCN("target")->SETVALUE(target);
  form->FOCN("method")->SETVALUE(method);
  form->FOCN("enctype")->SETVALUE(enctype);
  TXMLNode* list = form->FOCN("results");
  while (list->Count() > 0) list->DELETENODE(list->Count() - 1);
  for (const auto& [name, value] : results) list->ADDNEWNODE(name, value);
  // Handled once the view's own event is over.
  POSTMESSAGE(302);
}

// Both limits must hold, and red takes no part: 0xFFFFCF00 (green 207, blue 0) counts as dark,
// 0xFFFFD000 (green 208) does not.
bool TCvnFrame::ISTHEMECOLORDARK() {
  const TColor32 c = THEMECOLOR32();
  const uint32_t blue = c & 0xFF;
  const uint32_t green = (c >> 8) & 0xFF;
  return blue < 224 && green < 208;
}

TColor TCvnFrame::THEMEFONTCOLOR() { return ISTHEMECOLORDARK() ? 0xFFFFFF : 0x000000; }

TColor TCvnFrame::THEMESTATICFONTCOLOR() { return ISTHEMECOLORDARK() ? 0xFFFFFF : 0x000000; }

void TCvnFrame::ONCREATE() {
  // CREATED has named the page before this hook, so the counter serves a page that arrives here
  // without a name.
  if (Name().empty()) {
    static int32_t counter = 0;
    SetName(ClassName() + "_" + std::to_string(++counter));
  }
  DOUBLEBUFFER(this);
  if (CVNADMIN && CVNADMIN->FUserSync) APPLYCOLORSCHEME(this, CVNADMIN->FUserSync->GETCOLORSCHEME());
}

namespace {
// Repaints the painted controls from control down, leaving out the HTML
// views and what they hold.
void repaintControls(TControl* control) {
  // Stops at a view: its content is renewed by the reload that ONLANGUAGE posts, not by a repaint.
  if (dynamic_cast<THtmlViewer*>(control)) return;
  control->Invalidate();
  if (auto* win = dynamic_cast<TWinControl*>(control))
    for (int32_t i = 0; i < win->ControlCount(); ++i) repaintControls(win->Controls(i));
}
}  // namespace

void TCvnFrame::ONLANGUAGE() {
  RELOADHV(1);
  // The reload renews only the HTML; controls that paint their own text need this to show the new
  // language. A hidden page skips it.
  if (ISSHOWING()) repaintControls(this);
}

void TCvnFrame::ONLANGUAGEHINT(TObject* object, const std::string& hint) {
  if (auto* control = dynamic_cast<TControl*>(object)) control->SetHint(hint);
}

void TCvnFrame::ONCOLOR(TColorScheme) { RELOADHV(1); }

void TCvnFrame::ONACTIVATE() {
  // The course list takes its colours again once the page shows; then the
  // user's font size, and the page is laid out again.
  if (FCourseList) FCourseList->WILLFIXCOLOR();
  APPLYFONTSIZE(this);
  Realign();
  // The frame's resize: the page's own layout (the widths it gives its
  // lists by the screen) follows the fonts, as at its first showing.
  FRAMERESIZE(this);
}

void TCvnFrame::ONDEACTIVATE() { STOP(); }

void TCvnFrame::ONRESIZED() {
  // While FLoading is above 0 the page is still being built or resized, and the fretboard's
  // handler must not run on a half-made layout.
  if (ISLOADING()) return;
  if (FAxe && FAxe->OnResize) FAxe->OnResize(FAxe);
}

bool TCvnFrame::START() {
  const bool was = FPlaying;
  FPlaying = true;
  return !was;
}

bool TCvnFrame::STOP() {
  const bool was = FPlaying;
  FPlaying = false;
  return was;
}

int64_t TCvnFrame::ONMESSAGE(int32_t code, int64_t value) {
  // A value of 1 keeps the scroll position; with any other value the page is loaded without that
  // option.
  if (code == 301) LOADHV(value == 1);
  return 0;
}

// Only posts, so the caller goes on with the old text and the load runs later from LMUSER. Calls
// are not merged here: two calls post two loads.
void TCvnFrame::RELOADHV(int64_t value) { POSTMESSAGE(301, value); }

void TCvnFrame::HIDE() {
  if (!Visible()) return;
  ONDEACTIVATE();
  // Runs even when an override of ONDEACTIVATE leaves out the base version. After the base version
  // it is a second STOP, which finds FPlaying already false.
  STOP();
  SetVisible(false);
}

void TCvnFrame::SHOW() {
  if (Visible()) return;
  // Made visible before the hook, because ONACTIVATE sizes the fonts and lays out a page that is
  // about to be seen.
  SetVisible(true);
  ONACTIVATE();
}

// ------------------------------------------------------------ the rest

TAppAdmin* TCvnFrame::ADMIN() {
  if (!FAdminLooked) {
    FAdminLooked = true;
    for (int i = 0; i < ComponentCount() && !FAdmin; ++i)
      FAdmin = dynamic_cast<TCvnAppAdmin*>(Components(i));
  }
  return FAdmin;
}

TXMLNode* TCvnFrame::TEMP() {
  if (!FTemp) FTemp = TXMLNode::CREATE("temp");
  return FTemp.get();
}

TCvnHV* TCvnFrame::CREATEHV() {
  // The handlers capture the handle and not the page's pointer. For an event that arrives after
  // the page is gone, the lookup gives nullptr and the event is dropped.
  const uint64_t self = Handle();
  auto alive = [self]() { return dynamic_cast<TCvnFrame*>(TObject::FromHandle(self)); };
  TCvnHV* view = ::CREATEHV(
      this, this,
      [alive](TObject* sender, const std::string& url, bool& handled) {
        if (TCvnFrame* page = alive()) {
          // Taken here, before the virtual call, so an override of HVCLICK is covered without a
          // guard of its own. Most of the handlers below do the same.
          TOwnCall call(page);
          page->HVCLICK(sender, url, handled);
        }
      },
      [alive](TObject* sender, const std::string& url) {
        if (TCvnFrame* page = alive()) page->HVOVER(sender, url);
      });
  view->SetMarginWidth(25);
  view->SetMarginHeight(20);
  view->OnFormSubmit = [alive](TObject* sender, const std::string& action,
                               const std::string& target, const std::string& enctype,
                               const std::string& method, const THtmlFormResults& results) {
    if (TCvnFrame* page = alive()) {
      TOwnCall call(page);
      page->HVFORM(sender, action, target, enctype, method, results);
    }
  };
  view->OnObjectClick = [alive](TObject* sender, const THtmlFormControl& object,
                                const std::string& onClick) {
    if (TCvnFrame* page = alive()) {
      TOwnCall call(page);
      page->HVOBJECTCLICK(sender, object, onClick);
    }
  };
  view->OnImageClick = [alive](TObject* sender, const std::string& src, TMouseButton button,
                               TShiftState shift, int32_t x, int32_t y) {
    if (TCvnFrame* page = alive()) {
      TOwnCall call(page);
      page->HVIMAGECLICK(sender, src, button, shift, x, y);
    }
  };
  view->OnImageOver = [alive](TObject* sender, const std::string& src, TShiftState shift,
                              int32_t x, int32_t y) {
    if (TCvnFrame* page = alive()) {
      TOwnCall call(page);
      page->HVIMAGEOVER(sender, src, shift, x, y);
    }
  };
  view->OnImageMouseDown = [alive](TObject* sender, const std::string& src, TMouseButton button,
                                   TShiftState shift, int32_t x, int32_t y) {
    if (TCvnFrame* page = alive()) {
      TOwnCall call(page);
      page->HVIMAGEDOWN(sender, src, button, shift, x, y);
    }
  };
  view->OnMouseDown = [alive](TObject* sender, TMouseButton button, TShiftState shift,
                              int32_t x, int32_t y) {
    if (TCvnFrame* page = alive()) {
      TOwnCall call(page);
      page->HVMOUSEDOWN(sender, button, shift, x, y);
    }
  };
  // Set before the first load, so the text is laid out once at the user's size.
  if (CVNADMIN) view->SetDefFontSize(CVNADMIN->FONTSIZE());
  return view;
}

void TCvnFrame::CREATEMYHV() {
  if (!FHV) FHV = CREATEHV();
}

void TCvnFrame::CREATEMYINSTRUMENT() {
  if (FInstrument) return;
  // A full instrument when the instruments folder makes one.
  if (CVNSERVICES.NewInstrumentNode) FInstrument = CVNSERVICES.NewInstrumentNode();
  // The service may be missing or may answer nothing; either way the page ends up with a node
  // named instrument.
  if (FInstrument)
    FInstrument->Name = "instrument";
  else
    FInstrument = TXMLNode::CREATE("instrument");
}

void TCvnFrame::FRAMERESIZE(TObject*) { ONRESIZED(); }

TColor32 TCvnFrame::THEMECOLOR32() const { return TCOLOR2COLOR32(FThemeColor); }

// Climbs from the page through its parents. A page whose chain does not reach the main window is
// not showing, even if every control on the way is visible.
bool TCvnFrame::ISSHOWING() const {
  const TControl* mainForm = platform::Application().MainForm();
  for (const TControl* c = this; c; c = c->Parent()) {
    if (!c->Visible()) return false;
    if (c == mainForm) return true;
  }
  return false;
}

void TCvnFrame::POSTMESSAGE(int32_t code, int64_t value) {
  platform::PostUserMessage(this, code, value);
}

void TCvnFrame::FREESTAFFDATA() { FStaffData.reset(); }

// Rebuilds the list from nothing at each load, so the shortcuts of the previous text are gone. A
// tag with key Back and href cmd:LoadHV is stored as [back=cmd:LoadHV].
void TCvnFrame::LOADSHORTCUTS(const std::vector<std::string>& lines) {
  FShortcuts.clear();
  for (const std::string& line : lines) {
    // One tag is read per line, the first, and it must close on that same line.
    const size_t at = line.find("<shortcut ");
    if (at == std::string::npos) continue;
    std::string tag = line.substr(at);
    const size_t end = tag.find('>');
    // A tag that never closes is not read.
    if (end == 0 || end == std::string::npos) continue;
    tag.resize(end + 1);
    const std::string key = EXTRACTATTRVALUE(tag, "key");
    const std::string href = EXTRACTATTRVALUE(tag, "href");
    if (!key.empty() && !href.empty()) FShortcuts += "[" + LOWERCASEA(key) + "=" + href + "]";
  }
}

bool TCvnFrame::HTMLSHORTCUT(const std::string& name) {
  if (!Visible() || !ISSHOWING() || FShortcuts.empty()) return false;
  // The bracket and the equals sign are part of the search text, so back does not match an entry
  // for backspace. When a key is stored twice, the earlier entry is found.
  const std::string head = "[" + LOWERCASEA(name) + "=";
  const size_t at = FShortcuts.find(head);
  if (at == std::string::npos) return false;
  const size_t from = at + head.size();
  // The target ends at the first closing bracket, so an href must not contain one.
  const size_t end = FShortcuts.find(']', from);
  if (end == std::string::npos) return false;
  // The target is copied: the command may reload the page and its text.
  const std::string target = FShortcuts.substr(from, end - from);
  TOwnCall call(this);
  return DOCMD(target);
}

bool TCvnFrame::ONBACK() { return HTMLSHORTCUT("back"); }
bool TCvnFrame::ONENTER() { return HTMLSHORTCUT("enter"); }

bool TCvnFrame::ONESCAPE() {
  // A shortcut that handles the key leaves playing untouched. Otherwise the answer is STOP's: true
  // only if the page was playing, so the caller can use Escape for something else on a quiet page.
  if (HTMLSHORTCUT("esc")) return true;
  return STOP();
}

bool TCvnFrame::ONSPACE() {
  if (HTMLSHORTCUT("space")) return true;
  // The base ONHVSPACE looks for the same shortcut again; an override is what gives a page with a
  // view another meaning for Space.
  return FHV ? ONHVSPACE() : false;
}

bool TCvnFrame::ONHVSPACE() { return HTMLSHORTCUT("space"); }

// The administrator sees the whole text first; only what it leaves is split at the first colon.
// cmd:LoadHV gives cmd and LoadHV, a:b:c gives a and b:c, and a text without a colon is not
// handled.
bool TCvnFrame::DOCMD(const std::string& command) {
  TOwnCall call(this);
  if (TAppAdmin* admin = ADMIN(); admin && admin->ONCMD(command)) return true;
  // ONCMD may have released the page; its own commands must not run on it then.
  if (released_) return false;
  const size_t colon = command.find(':');
  if (colon == std::string::npos) return false;
  return DOCMD(command.substr(0, colon), command.substr(colon + 1));
}

bool TCvnFrame::DOCMD(const std::string& name, const std::string& value) {
  if (name == "cmd" && value == "LoadHV") {
    LOADHV();
    return true;
  }
  return false;
}

void TCvnFrame::LMUSER(int64_t code, int64_t value) {
  // Messages posted before the release can still arrive while an outer call keeps the page alive;
  // they are dropped.
  if (released_) return;
  TOwnCall call(this);
  if (code == 302) {
    // The form is read from the temp node where HVFORM left it, since the message carries only its
    // code.
    ONFORM(TEMP()->FOCN("html_form"));
    return;
  }
  ONMESSAGE(static_cast<int32_t>(code), value);
}

// Unlike LMUSER this gives 302 no special treatment: a sent 302 goes to ONMESSAGE and does not
// reach ONFORM.
int64_t TCvnFrame::LMUSERSENT(int64_t code, int64_t value) {
  if (released_) return 0;
  TOwnCall call(this);
  return ONMESSAGE(static_cast<int32_t>(code), value);
}

TCvnFrame* FINDFRAME(TTabInfo* tabInfo) { return tabInfo ? FINDFRAME(tabInfo->Handle()) : nullptr; }

// The handle is turned into a live record first, so a stale one ends in nullptr. A module is
// matched by the name of its own tab record; a page without a match there is matched by its
// component name.
TCvnFrame* FINDFRAME(uint64_t tabHandle) {
  TTabInfo* tabInfo = TABINFO(tabHandle);
  if (!tabInfo) return nullptr;
  for (TCvnFrame* frame : FRAMES) {
    if (auto* module = dynamic_cast<TCvnModule*>(frame)) {
      TTabInfo* own = module->GETTABINFO();
      if (own && own->Name == tabInfo->Name) return frame;
    }
    if (frame->Name() == tabInfo->Name) return frame;
  }
  return nullptr;
}

void APPLYFRAMETHEME() {
  // A copy, so a hook that creates or releases a page does not upset the loop. A page added
  // meanwhile is not visited.
  const TFrameList frames = FRAMES;
  for (TCvnFrame* frame : frames) {
    // Guarded page by page: a failing hook is logged and the remaining pages still get the theme.
    try {
      frame->ONTHEME();
    } catch (...) {
      _EXCEPT("Frame ApplyTheme");
    }
  }
}
