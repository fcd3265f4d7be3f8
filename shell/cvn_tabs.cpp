/*
 * Keeps the strip of open tabs in step with the tab records and turns the strip's events into
 * calls on the central administrator. A record refers to its page, course and drill by handle and
 * looks them up at each use, so a freed object reads as nullptr. CREATETAB puts a record on the
 * strip under the caption TABCAPTION works out; ACTIVATETAB sets the index, and the change query
 * leads to SHOWMODULE. A tab deleted with events on passes ONTABCLOSE, which refuses or calls
 * CLOSETAB. Strip indices reach the administrator unchanged, so both sides have to keep their tabs
 * in the same order.
 */
#include "shell/cvn_tabs.h"

#include <cmath>

#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "platform/tabs/attabs.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_loading.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_userdata.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"

namespace {
// Handle 0 stands for no object and is answered without a lookup; a live object of another class
// fails the cast and gives nullptr too.
template <class T>
T* live(uint64_t handle) {
  return handle ? dynamic_cast<T*>(TObject::FromHandle(handle)) : nullptr;
}
}  // namespace

TTabInfo::~TTabInfo() {
  if (OnDestroyNotify) {
    // The local owns the callable while it runs, so a handler that clears OnDestroyNotify does not
    // destroy the function it is executing in.
    TTabInfoNotify notify = std::move(OnDestroyNotify);
    try {
      notify(this);
    } catch (...) {
      // A failing notification never stops the record from going.
    }
  }
}

TCvnModule* TTabInfo::MODULE() const { return live<TCvnModule>(module_); }
void TTabInfo::SETMODULE(TCvnModule* module) { module_ = module ? module->Handle() : 0; }

TCvnUserCourse* TTabInfo::USERCOURSE() const { return live<TCvnUserCourse>(userCourse_); }
void TTabInfo::SETUSERCOURSE(TCvnUserCourse* course) {
  userCourse_ = course ? course->Handle() : 0;
}

TCvnDrill* TTabInfo::DRILL() const { return live<TCvnDrill>(drill_); }
void TTabInfo::SETDRILL(TCvnDrill* drill) { drill_ = drill ? drill->Handle() : 0; }

std::string TTabInfo::TABCAPTION() {
  if (ISHOME()) return _S("Home");
  if (TCvnDrill* drill = DRILL()) {
    const std::string title = drill->GETTITLE();
    if (!title.empty()) return title;
  }
  TCvnUserCourse* course = USERCOURSE();
  if (course) {
    const std::string title = course->GETTITLE();
    if (!title.empty()) return title;
  }
  // A page class with a caption of its own gives it here; the base page
  // answers this very caption, so its question comes back empty.
  if (askingPage_) return std::string();
  if (TCvnModule* page = MODULE()) {
    askingPage_ = true;
    // The page's TABCAPTION may run code that frees this record. The handle is taken before the
    // call and checked after it without reading a member, so a record that is gone just returns
    // the page's answer and does not write askingPage_ into freed memory.
    const uint64_t self = Handle();
    const std::string caption = page->TABCAPTION();
    if (TABINFO(self) != this) return caption;
    askingPage_ = false;
    if (!caption.empty()) return caption;
  }
  if (course) {
    const std::string title = course->VAL("info > title");
    if (!title.empty()) return title;
  }
  return VAL("TabCaption");
}

// After true the caller must not touch the record again, as DELETENODE may have freed it. A marked
// record without a parent is not deleted here, yet the answer is still true.
bool TTabInfo::DELETEIFBAD() {
  if (Tag != -666) return false;
  if (Parent) Parent->DELETENODE(this);
  return true;
}

TTabInfo* TABINFO(uint64_t handle) { return live<TTabInfo>(handle); }

bool TABINFOOK(uint64_t handle) { return TABINFO(handle) != nullptr; }

// ------------------------------------------------------------ the strip

TCvnTabs* TABS = nullptr;

namespace {
// The system's menu-highlight colour (system colour 29).
constexpr TColor clMenuHighlight = static_cast<TColor>(0x8000001D);
}  // namespace

TCvnTabs::TCvnTabs(TComponent* owner) : TComponent(owner) {
  tabs_ = new TATTabs(this);
  tabs_->OnTabChangeQuery = [this](TObject* sender, int32_t index, bool& canChange) {
    ONTABCHANGEQUERY(sender, index, canChange);
  };
  tabs_->OnTabClose = [this](TObject* sender, int32_t index, bool& canClose, bool& canContinue) {
    ONTABCLOSE(sender, index, canClose, canContinue);
  };
  tabs_->SetTop(0);
  if (auto* parent = dynamic_cast<TControl*>(owner)) tabs_->SetParent(parent);
  tabs_->SetAlign(alTop);
  tabs_->SetVisible(false);
  tabs_->SetParentColor(false);
  tabs_->SetDoubleBuffered(true);
  tabs_->OptButtonLayout = ",";
  tabs_->OptMouseDoubleClickClose = false;
  tabs_->OptMouseMiddleClickClose = false;
  tabs_->OptMouseDragEnabled = false;
  tabs_->OptMouseDragOutEnabled = false;
  tabs_->OptShowPlusTab = false;
  tabs_->OptTabWidthNormal = 200;
  tabs_->OptTabWidthMinimal = 200;
  tabs_->OptTabWidthMaximal = 200;
  tabs_->OptShowArrowsNear = false;
  tabs_->OptShowXRounded = true;
  tabs_->SetHeight(40);
  tabs_->ColorBg = clDefault;
  tabs_->ColorFont = 0x000000;
  tabs_->ColorTabActive = 0xFFFFFF;
  tabs_->ColorTabOver = 0xE0FFFF;
  tabs_->ColorTabPassive = 0xE0E0E0;
  TABS = this;
  // Replaces the provisional height of 40 with one measured from the font; APPLYTHEME below does
  // the same for the colours set above.
  FIXHEIGHT();
  ONLANGUAGECHANGE();
  APPLYTHEME();
}

TCvnTabs::~TCvnTabs() {
  if (TABS == this) TABS = nullptr;
}

void TCvnTabs::FIXHEIGHT() {
  TATTabs& t = *tabs_;
  t.OptColoredBandSize = 4;
  // With a text height of 18, 1.75 * 18 = 31.5 rounds to 32, the band adds 4 and the tab is 36
  // high; the strip then gets 36 + 1 + 2 = 39. The band size has to be set first because it is
  // read here.
  t.OptTabHeight =
      static_cast<int32_t>(std::nearbyint(1.75 * t.TextHeight("Home"))) + t.OptColoredBandSize;
  t.OptSpacer = 1;
  t.SetHeight(t.OptTabHeight + t.OptSpacer + 2);
  t.OptSpaceInitial = 10;
  t.OptSpaceFinal = 0;
  t.OptSpaceBetweenTabs = 4;
  t.OptSpaceSide = 8;
  t.OptTabWidthNormal = 200;
  t.OptTabWidthMinimal = 200;
  t.OptTabWidthMaximal = 200;
  t.OptTabWidthMinimalHidesX = 55;
  t.OptSpaceBeforeText = 5;
  t.OptSpaceBetweenIconCaption = 0;
  t.OptSpaceXRight = 12;
  t.OptSpaceXInner = 3;
  t.OptSpaceXSize = 16;
  t.OptSpaceXIncrementRound = 4;
  t.Invalidate();
}

void TCvnTabs::APPLYTHEME() {
  TATTabs& t = *tabs_;
  t.ColorBg = CLTHEMEBG;
  t.ColorFont = CLTHEMEFG;
  // Every colour is set in both themes: a switch leaves none of the other
  // theme's behind, so the strip is the one a start in the theme draws.
  t.ColorFontActive = clNone;
  t.ColorFontHot = clNone;
  if (CLTHEMENAME != "dark") {
    t.ColorTabActive = 0xFFFFFF;
    t.ColorTabOver = 0xE0FFFF;
    t.ColorTabPassive = 0xE0E0E0;
    t.ColorFontPassive = LIGHTEN(t.ColorFont, 20);
  } else {
    t.ColorTabActive = CLTHEMEBG;
    // Both shades derive from the active colour just set, so they follow whatever background the
    // dark theme has.
    t.ColorTabOver = LIGHTEN(t.ColorTabActive, 10);
    t.ColorTabPassive = DARKEN(t.ColorTabActive, 60);
    t.ColorFontHot = t.ColorFont;
    t.ColorFontPassive = DARKEN(t.ColorFont, 30);
  }
  t.Invalidate();
}

void TCvnTabs::ONLANGUAGECHANGE() {
  TATTabs& t = *tabs_;
  t.OptHintForArrowLeft = _S("Scroll tabs left");
  t.OptHintForArrowRight = _S("Scroll tabs right");
  t.OptHintForArrowMenu = _S("Scroll tabs menu");
  t.OptTruncateCaption = 3;
  // The master-volume button stands on the strip.
  if (MASTERVOLUME) MASTERVOLUME->ONLANGUAGE();
  for (int32_t i = 0; i < t.TabCount(); ++i) {
    TATTabData* data = t.GetTabData(i);
    if (auto* tab = dynamic_cast<TTabInfo*>(data->Object())) data->TabCaption = tab->TABCAPTION();
  }
  t.Invalidate();
}

void TCvnTabs::CREATETAB(TTabInfo* tabInfo, bool activate) {
  if (!tabInfo) return;
  TATTabs& t = *tabs_;
  for (int32_t i = 0; i < t.TabCount(); ++i) {
    const TATTabData* data = t.GetTabData(i);
    // A home record counts as present as soon as index 0 holds a tab, whichever record that is.
    // The home tab therefore has to be the first one created; added later it would get no tab of
    // its own.
    if (data->Object() == tabInfo || (i == 0 && tabInfo->ISHOME())) {
      if (activate) ACTIVATETAB(i);
      return;
    }
  }
  CVNLOADING(1);
  // The counter goes down again on every way out.
  struct Lower {
    ~Lower() { CVNLOADING(-1); }
  } lower;
  const int32_t index = t.AddTab(tabInfo->TABCAPTION(), tabInfo, false, clNone);
  CVNLOADING(0);
  TATTabData* data = t.GetTabData(index);
  if (tabInfo->ISHOME()) data->TabHideXButton = true;
  data->TabColorActive = clMenuHighlight;
  data->TabColorOver = 0x00FFFF;
  t.Invalidate();
  // Activation comes last because its change query can call SHOWMODULE with this index, which
  // needs the tab to be on the strip already.
  if (activate) ACTIVATETAB(index);
}

void TCvnTabs::ACTIVATETAB(int32_t index) { tabs_->SetTabIndex(index); }

int32_t TCvnTabs::COUNT() const { return tabs_->TabCount(); }

int32_t TCvnTabs::GETINDEX() const { return tabs_->TabIndex(); }

int32_t TCvnTabs::CLOSECURRENTTAB() {
  const int32_t index = tabs_->TabIndex();
  // Index 0, the home tab, and a negative index are left alone. The index returned was read before
  // the deletion and does not tell whether the close query let the tab go.
  if (index > 0) tabs_->DeleteTab(index, true, false);
  return index;
}

void TCvnTabs::DELETETAB(int32_t index, bool allowEvents, bool withCancelBtn) {
  tabs_->DeleteTab(index, allowEvents, withCancelBtn);
}

bool TCvnTabs::NEXT(bool forward, bool loop) {
  TATTabs& t = *tabs_;
  if (!t.Visible() || t.TabCount() <= 1) return false;
  // With 3 tabs and index 2 active, forward gives 3, which wraps to 0; backward from 0 gives -1,
  // which wraps to 2. Without loop both cases answer false and leave the index as it was.
  int32_t index = t.TabIndex() + (forward ? 1 : -1);
  if (index >= t.TabCount()) {
    if (!loop) return false;
    index = 0;
  } else if (index < 0) {
    if (!loop) return false;
    index = t.TabCount() - 1;
  }
  t.SetTabIndex(index);
  return true;
}

void TCvnTabs::SETFONTSIZE(int32_t size) {
  if (size == fontSize_) return;
  fontSize_ = size;
  tabs_->SetFontSize(size);
  // The layout is measured from the text height, so it has to follow the new font size.
  FIXHEIGHT();
}

void TCvnTabs::SETTOP(int32_t y) { tabs_->SetTop(y); }

void TCvnTabs::SETVISIBLE(bool visible) { tabs_->SetVisible(visible); }

void TCvnTabs::SETENABLED(bool enabled) { tabs_->SetEnabled(enabled); }

void TCvnTabs::ONTABCHANGEQUERY(TObject*, int32_t index, bool& canChange) {
  // While the administrator is busy the strip still changes its index but SHOWMODULE is not
  // called, so a change made during its own work does not call back into it.
  if (CVNADMIN && !CVNADMIN->ISBUSY()) CVNADMIN->SHOWMODULE(index);
  canChange = true;
}

void TCvnTabs::ONTABCLOSE(TObject*, int32_t index, bool& canClose, bool&) {
  const bool closing = CVNADMIN && CVNADMIN->ISCLOSING();
  // The home tab can go only while the administrator is closing.
  canClose = index > 0 || closing;
  // While the administrator is busy its tab stays, and so does the strip's:
  // the strip's tabs and the records keep the same indices.
  if (canClose && !closing && CVNADMIN && CVNADMIN->ISBUSY()) canClose = false;
  // During closing the strip's tabs go without a CLOSETAB for each one. Otherwise closing index 2
  // while idle calls CLOSETAB(2, true) before the strip drops its tab.
  if (canClose && CVNADMIN && !CVNADMIN->ISBUSY() && !closing) CVNADMIN->CLOSETAB(index, true);
}
