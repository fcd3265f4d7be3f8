// The page's course list and the views it hosts (fretboard, keyboard,
// note-input panel). The views themselves come from the instruments and
// audio folders through CVNSERVICES; the page places and keeps them.
#include <algorithm>

#include "data/apppages.h"
#include "platform/html/htmlview.h"
#include "shell/appadmin.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_raised.h"
#include "shell/cvn_services.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace {

// The page of a handle while it is whole; events of its views that come
// while it is being taken apart find nothing.
TCvnFrame* livePage(uint64_t handle) { return dynamic_cast<TCvnFrame*>(TObject::FromHandle(handle)); }

}  // namespace

// ------------------------------------------------------------ course list

TCvnDrawGrid* TCvnFrame::DG_CREATECOURSE(TControl* parent, bool visible) {
  TRaised tag(Tag);
  TRaised loading(FLoading);
  // 1.
  auto* grid = new TCvnDrawGrid(this);
  grid->SizeMode = 3;
  grid->SetParent(parent);
  grid->SetVisible(visible);
  grid->SetAlign(alClient);
  const uint64_t self = Handle();
  grid->OnItemClick = [self](TAppDrawGrid* sender) {
    if (TCvnFrame* page = livePage(self)) {
      TOwnCall call(page);
      page->DG_CLICK(sender);
    }
  };
  grid->OnItemDraw = [self](TAppDrawGrid* sender) {
    if (TCvnFrame* page = livePage(self)) page->DG_DRAW(sender);
  };
  grid->SETHOTTRACK(true);
  // A page title wider than the list is drawn smaller, then on two lines.
  grid->FitText = 2;
  FCourseList = grid;
  // 2.
  DG_LOAD();
  // 3.
  if (CVNADMIN) grid->SETFONTSIZE(CVNADMIN->FONTSIZE());
  grid->SetBorderSpacing({8, 10, 0, 8, 0});
  // 4.
  const TColor c = FThemeColor;
  grid->SetColor(c);
  for (TItemState state : {isCustom, isStatic, isDisabled, isNormal}) grid->SETCOLORSBG(state, c);
  grid->SETCOLORSBG(isHot, LIGHTEN(c, 85));
  grid->SETCOLORSBG(isSelected, 0xFFFFFF);
  grid->SETCOLORSFG(isCustom, THEMEFONTCOLOR());
  grid->SETCOLORSFG(isStatic, THEMESTATICFONTCOLOR());
  grid->SETCOLORSFG(isDisabled, LIGHTEN(c, 25));
  grid->SETCOLORSFG(isNormal, THEMEFONTCOLOR());
  grid->SETCOLORSFG(isHot, DARKEN(c, 30));
  grid->SETCOLORSFG(isSelected, DARKEN(c, 60));
  return grid;
}

void TCvnFrame::DG_LOAD() {
  if (!FCourseList) return;
  auto* admin = dynamic_cast<TCvnAppAdmin*>(ADMIN());
  if (!admin) {
    FCourseList->LOAD(0, -1);
    return;
  }
  // One row for every page an index reaches, so that the last rows are
  // there too when the course holds pages marked "I" or "!".
  const int32_t count = _S_PAGE_INDEXCOUNT(admin->COURSEID());
  std::string statics = ",";
  for (int32_t i = 0; i < count; ++i)
    if (admin->ISCHAPTERTITLE(i)) statics += std::to_string(i) + ",";
  FCourseList->StaticRows = statics;
  FCourseList->LOAD(count, admin->GETCOURSEPAGE());
}

void TCvnFrame::DG_CLICK(TObject* grid) {
  if (ISLOADING()) return;
  auto* list = dynamic_cast<TAppDrawGrid*>(grid);
  if (!list) return;
  const int32_t index = list->GETII();
  // No row picked: no course page to store.
  if (index < 0) return;
  TOwnCall call(this);
  TRaised loading(FLoading);
  OPENCOURSEPAGE(index);
  if (!released_) UPDATEUI(this, 2130, index);
}

void TCvnFrame::DG_DRAW(TObject* grid) {
  auto* list = dynamic_cast<TCvnDrawGrid*>(grid);
  if (!list) return;
  TAppAdmin* admin = ADMIN();
  std::string text = admin ? _S_PAGE_TITLE(admin->COURSEID(), list->DrawRow) : std::string();
  const bool chapter = list->ISSTATIC(list->DrawRow);
  if (chapter) {
    list->FORCEITEMSTATE(isStatic);
    text = "    " + text;
  }
  list->DRAWBOLD(chapter);
  list->DRAWBACKGROUND(clDefault);
  list->DRAWTEXT(text, 5, clDefault, 0);
}

bool TCvnFrame::OPENCOURSEPAGE(int32_t page) {
  auto* admin = dynamic_cast<TCvnAppAdmin*>(ADMIN());
  if (!admin) return false;
  if (FCourseList && FCourseList->Tag == page + 1) return false;
  if (admin->ISCHAPTERTITLE(page)) return false;
  TOwnCall call(this);
  TRaised loading(FLoading);
  admin->SETCOURSEPAGE(page);
  if (FCourseList) {
    // Selected without reporting a pick: the page is being opened already.
    FCourseList->BEGINUPDATE();
    FCourseList->SETII(page);
    FCourseList->ENDUPDATE();
    FCourseList->Tag = page + 1;
  }
  LOADHV();
  return true;
}

namespace {

// One step of the course: the view scrolled by step while it can go that
// way, else the list moved a row.
bool stepCourse(THtmlViewer* view, TAppDrawGrid* list, int32_t step, bool down) {
  const int32_t p = view->VScrollBarPosition();
  const int32_t r = view->VScrollBarRange();
  if (down) {
    if (p < r) {
      view->SetVScrollBarPosition(std::min(r, p + step));
      return true;
    }
    return !list->ISLAST() && list->GONEXT();
  }
  if (p > 0) {
    view->SetVScrollBarPosition(std::max(0, p - step));
    return true;
  }
  return list->GETII() != 0 && list->GOPREV();
}

}  // namespace

bool TCvnFrame::DG_PAGEDN() {
  if (!FCourseList || !FHV || !ISCOURSEOPEN()) return false;
  return stepCourse(FHV, FCourseList, FHV->Height() - 50, true);
}

bool TCvnFrame::DG_PAGEUP() {
  if (!FCourseList || !FHV || !ISCOURSEOPEN()) return false;
  return stepCourse(FHV, FCourseList, FHV->Height() - 50, false);
}

bool TCvnFrame::ONCOURSEDN() {
  if (!FCourseList || !FHV || !ISCOURSEOPEN()) return false;
  return stepCourse(FHV, FCourseList, 45, true);
}

bool TCvnFrame::ONCOURSEUP() {
  if (!FCourseList || !FHV || !ISCOURSEOPEN()) return false;
  return stepCourse(FHV, FCourseList, 45, false);
}

bool TCvnFrame::ONCOURSESPACE() { return DG_PAGEDN(); }

// ------------------------------------------------------------ hosted views

TControl* TCvnFrame::CREATEAXE(TControl* parent, bool withResize) {
  if (!CVNSERVICES.CreateAxe) {
    CVNSERVICESMISSING("CreateAxe");
    return nullptr;
  }
  if (!parent) parent = this;
  TXMLNode* instrument = nullptr;
  if (auto* module = dynamic_cast<TCvnModule*>(this)) instrument = module->INSTRUMENT();
  TControl* axe = CVNSERVICES.CreateAxe(this, parent, instrument);
  if (!axe) return nullptr;
  FAxe = axe;
  axe->SetAlign(parent == this ? alTop : alClient);
  if (withResize) {
    const uint64_t self = Handle();
    axe->OnResize = [self](TObject* sender) {
      if (TCvnFrame* page = livePage(self)) page->AXERESIZE(sender);
    };
  }
  return axe;
}

void TCvnFrame::AXERESIZE(TObject*) {
  if (ISLOADING() || !FAxe) return;
  const int32_t w = FAxe->Width();
  const int32_t pageHeight = Height();
  int32_t h = FAxe->Height();
  h = std::max(h, w / 8);
  h = std::min(h, w / 6);
  h = std::min(h, pageHeight / 3);
  h = std::max(h, pageHeight / 7);
  h = std::max(h, 80);
  if (h == FAxe->Height()) return;
  // The resize events this sets off find the page loading.
  TRaised loading(FLoading);
  FAxe->SetHeight(h);
}

TControl* TCvnFrame::CREATEVK(TControl* parent, int32_t lowKey, int32_t highKey) {
  if (!CVNSERVICES.CreateKeyboard) {
    CVNSERVICESMISSING("CreateKeyboard");
    return nullptr;
  }
  if (!parent) parent = this;
  TControl* keyboard = CVNSERVICES.CreateKeyboard(this, parent, lowKey, highKey);
  if (!keyboard) return nullptr;
  FKeyboard = keyboard;
  keyboard->SetAlign(alClient);
  keyboard->SetVisible(true);
  return keyboard;
}

TControl* TCvnFrame::CREATENI(TControl* parent, TAlign alignment) {
  if (!CVNSERVICES.CreateNoteInput) {
    CVNSERVICESMISSING("CreateNoteInput");
    return nullptr;
  }
  if (!parent) parent = this;
  TControl* panel = CVNSERVICES.CreateNoteInput(this, parent, ClassName());
  if (!panel) return nullptr;
  FNoteInput = panel;
  panel->SetAlign(alignment);
  TControlBorderSpacing spacing;
  spacing.Around = 8;
  panel->SetBorderSpacing(spacing);
  return panel;
}
