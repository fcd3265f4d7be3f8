/*
 * Builds a panel with one grid row per clip and turns clicks into edits of the clips file or into
 * events for the owner. Buttons and pop-up items meet in ONBUTTONCLICK, which picks the action by
 * tag and, where it needs a clip, takes the one in the grid's selected row. The clips file is held
 * as a handle and looked up again on each use, so code here must cope with getting none. A move or
 * removal changes the nodes, saves, and then calls LOAD so that grid, selection and buttons match
 * the file again.
 */
#include "speedtraining/cvn_media_list.h"

#include <algorithm>

#include "audio/appbassaudioclip.h"
#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_dialogs.h"
#include "platform/gui/gui_menus.h"
#include "shell/cvn_admin.h"
#include "ui/cvn_classes.h"

const char* const MEDIALISTFILTER =
    "Audio/Video Files|*.AAC;*.AC3;*.APE;*.CDA;*.DTS;*.FLAC;*.MKA;*.MP2;*.MP3;*.MPA;*.MPC;*.OGG;"
    "*.RA;*.WAV;*.WMA;*.ASF;*.AVI;*.AVS;*.DAT;*.FLC;*.FLI;*.MKV;*.MOV;*.MP4;*.MPG;*.MPEG;*.M2V;"
    "*.OGM;*.PART;*.VOB;*.RM;*.RAM;*.RMM;*.RMVB;*.SWF;*.TS;*.TP;*.WMV;|All Files|*.*";

// Splits the filter at '|' and joins it again in the same order, since the dialog pairs each name
// with the mask after it. Pieces 0 and 2 ("Audio/Video Files" and "All Files") go through _S;
// pieces 1 and 3 are masks and must not be translated.
std::string MEDIALISTFILTERTEXT() {
  // Every second piece is a name; the masks between stay as they are.
  const std::string text(MEDIALISTFILTER);
  std::string out;
  size_t from = 0;
  for (int32_t piece = 0;; ++piece) {
    const size_t at = text.find('|', from);
    const std::string part =
        text.substr(from, at == std::string::npos ? std::string::npos : at - from);
    out += piece % 2 == 0 && !part.empty() ? _S(part) : part;
    if (at == std::string::npos) break;
    out += '|';
    from = at + 1;
  }
  return out;
}

namespace {
constexpr int32_t kBarHeight = 40;
constexpr int32_t kButtonPadding = 50;
}  // namespace

TMediaList::TMediaList(TComponent* owner) : TPanel(owner) {
  SetColor(TColor(0xFFFFFF));
  SetBevelOuter(TPanelBevel::bvNone);
  SetBevelInner(TPanelBevel::bvNone);

  ButtonBar = new TPanel(this);
  ButtonBar->SetParent(this);
  ButtonBar->SetAlign(alTop);
  ButtonBar->SetHeight(kBarHeight);
  ButtonBar->SetCaption("");
  ButtonBar->SetBevelOuter(TPanelBevel::bvNone);
  // Keys -20 and -10 have no text in HELPTEXT, so moving over the bare bar or panel clears the
  // help line.
  ButtonBar->OnMouseMove = [this](TObject*, TShiftState, int32_t, int32_t) { UPDATEHELP(-20); };
  addButton(mltAdd, _S("Add"), alLeft);
  addButton(mltOpen, _S("Open"), alLeft);
  // Placed from the right edge: "•••", down, up read left to right as up,
  // down, "•••".
  addButton(mltMenu, "\u2022\u2022\u2022", alRight);
  addButton(mltDown, "\u25BC", alRight);
  addButton(mltUp, "\u25B2", alRight);
  HelpLine = new TLabel(this);
  HelpLine->SetParent(ButtonBar);
  HelpLine->SetAlign(alClient);
  HelpLine->SetCaption("");
  HelpLine->OnMouseMove = [this](TObject*, TShiftState, int32_t, int32_t) { UPDATEHELP(-20); };

  DG_MediaList = new TCvnDrawGrid(this);
  DG_MediaList->SetName("DG_MediaList");
  DG_MediaList->SetParent(this);
  DG_MediaList->SetAlign(alClient);
  DG_MediaList->SizeMode = 4;
  DG_MediaList->SetScrollBars(ssVertical);
  DG_MediaList->SETUSETHEME(true);
  DG_MediaList->SETHOTTRACK(true);
  DG_MediaList->SETFONTSIZE(CVNADMIN ? CVNADMIN->FONTSIZE() : 12);
  DG_MediaList->OnItemDraw = [this](TAppDrawGrid* grid) { DG_DRAW(grid); };
  DG_MediaList->OnItemClick = [this](TAppDrawGrid* grid) { DG_CLICK(grid); };
  DG_MediaList->OnMouseMove = [this](TObject*, TShiftState, int32_t x, int32_t y) {
    int32_t col = 0, row = -1;
    DG_MediaList->MouseToCell(x, y, col, row);
    // A negative row means the mouse is over no clip: key 10 gives the drop hint, key 11 the
    // double-click hint.
    UPDATEHELP(row < 0 ? 10 : 11);
  };
  // The destructor undoes this registration; the two calls must stay paired.
  ADDTHEMEDOBJECT(DG_MediaList, true);

  Popup = new TPopupMenu(this);
  // Items get only their tag here. TOGGLEPOPUP writes the captions just before the menu opens,
  // because they depend on the selected clip.
  for (int32_t tag : {mltHelp, mltInstrument, mltRename, mltRemove}) {
    auto* item = new TMenuItem(this);
    item->Tag = tag;
    item->OnClick = [this](TObject* sender) { ONBUTTONCLICK(sender); };
    Popup->Items()->Add(item);
  }
  OnMouseMove = [this](TObject*, TShiftState, int32_t, int32_t) { UPDATEHELP(-10); };
}

TMediaList::~TMediaList() {
  if (DG_MediaList) ADDTHEMEDOBJECT(DG_MediaList, false);
}

TSpeedButton* TMediaList::addButton(int32_t tag, const std::string& caption, TAlign align) {
  auto* b = new TSpeedButton(this);
  b->Tag = tag;
  b->SetParent(ButtonBar);
  b->SetCaption(caption);
  // The width comes from measuring the caption on a separate canvas at size 10, plus
  // kButtonPadding, so translated captions get the room they need.
  TCanvas measure;
  measure.Font.Size = 10;
  b->SetWidth(measure.TextWidth(caption) + kButtonPadding);
  b->SetAlign(align);
  b->SetBorderSpacing({0, 0, 0, 0, 2});
  b->OnClick = [this](TObject* sender) { ONBUTTONCLICK(sender); };
  b->OnMouseMove = [this, tag](TObject*, TShiftState, int32_t, int32_t) { UPDATEHELP(tag); };
  return b;
}

TSpeedButton* TMediaList::BUTTON(int32_t tag) const {
  for (TControl* c : ButtonBar->ChildControls())
    if (auto* b = dynamic_cast<TSpeedButton*>(c); b && b->Tag == tag) return b;
  return nullptr;
}

// Resolves the handle on every call instead of keeping a pointer. The result is null before the
// first LOAD with a file, so callers test it.
TClipsFile* TMediaList::CLIPSFILE() const {
  return dynamic_cast<TClipsFile*>(TObject::FromHandle(clipsHandle_));
}

// Passing null refreshes the list from the file already held, as moveSelected and REMOVECLIP do
// after an edit. With no file the grid gets zero rows.
void TMediaList::LOAD(TClipsFile* clips, int32_t selected) {
  if (clips) clipsHandle_ = clips->Handle();
  TClipsFile* file = CLIPSFILE();
  DG_MediaList->LOAD(file ? file->CLIPCOUNT() : 0, selected);
  ENABLEBUTTONS();
}

TAudioClip* TMediaList::CLIPAT(int32_t row) {
  TClipsFile* file = CLIPSFILE();
  return file ? file->CLIPS()->GETCLIPDATA(row) : nullptr;
}

TAudioClip* TMediaList::SELCLIP() { return CLIPAT(DG_MediaList->GETII()); }

bool TMediaList::ISOPEN(TAudioClip* clip) { return OnIsOpen ? OnIsOpen(clip) : false; }

int64_t TMediaList::DOUPDATEUI(int32_t code, int64_t subCode) {
  return OnUpdateUI ? OnUpdateUI(this, code, subCode) : 0;
}

void TMediaList::ENABLEBUTTONS() {
  TAudioClip* clip = SELCLIP();
  const int32_t row = DG_MediaList->GETII();
  const int32_t count = DG_MediaList->GETCOUNT();
  if (TSpeedButton* b = BUTTON(mltOpen)) b->SetEnabled(clip && !ISOPEN(clip));
  if (TSpeedButton* b = BUTTON(mltUp)) b->SetEnabled(clip && row > 0);
  // The last row cannot go down: with 3 clips and row 2 selected, 2 + 1 < 3 is false.
  if (TSpeedButton* b = BUTTON(mltDown)) b->SetEnabled(clip && row + 1 < count);
}

void TMediaList::moveSelected(int32_t delta) {
  TClipsFile* file = CLIPSFILE();
  TAudioClip* clip = SELCLIP();
  if (!file || !clip) return;
  // The position comes from the clip's own index in the file, and a target outside the list ends
  // the move before anything is changed or saved.
  const int32_t row = clip->MYINDEX();
  const int32_t to = row + delta;
  if (to < 0 || to >= file->CLIPCOUNT()) return;
  file->CLIPS()->MOVE(row, to);
  file->SAVE();
  // Selecting the target row keeps the moved clip selected, so repeated clicks carry the same clip
  // further.
  LOAD(nullptr, to);
}

void TMediaList::ONBUTTONCLICK(TObject* sender) {
  auto* component = dynamic_cast<TComponent*>(sender);
  if (!component) return;
  switch (component->Tag) {
    case mltAdd:
      ADDNEWMEDIA();
      break;
    case mltOpen:
      if (TAudioClip* clip = SELCLIP(); clip && OnOpenClip) OnOpenClip(clip);
      break;
    case mltUp:
      moveSelected(-1);
      break;
    case mltDown:
      moveSelected(1);
      break;
    case mltMenu:
      TOGGLEPOPUP();
      break;
    case mltRemove:
      if (TAudioClip* clip = SELCLIP()) REMOVECLIP(clip);
      break;
    case mltRename:
      if (TAudioClip* clip = SELCLIP()) RENAMECLIP(clip);
      break;
    case mltHelp:
    case mltInstrument:
      // The menu item itself is passed on, so the owner can tell help from instrument by its tag.
      if (OnOpenClip) OnOpenClip(sender);
      break;
    default:
      break;
  }
}

void TMediaList::TOGGLEPOPUP() {
  TAudioClip* clip = SELCLIP();
  // The quotes make t non-empty for any selected clip, even one with an empty title; an empty t
  // therefore means no selection and disables Rename and Remove below.
  const std::string t = clip ? "\"" + clip->GETTITLE() + "\"" : std::string();
  std::vector<TMenuItem*> items;
  for (int32_t i = 0; i < Popup->Items()->Count(); ++i) items.push_back(Popup->Items()->Items(i));
  for (TMenuItem* item : items) {
    switch (item->Tag) {
      case mltHelp:
        item->SetCaption(_S("Show help page"));
        break;
      case mltInstrument:
        // The owner answers whether the instrument is showing. Without a handler DOUPDATEUI
        // returns 0 and the caption reads "Show instrument".
        item->SetCaption(DOUPDATEUI(1100, 1570) > 0 ? _S("Hide instrument")
                                                    : _S("Show instrument"));
        break;
      case mltRename:
        // The title is one insert: its commas stay in it.
        item->SetCaption(_S("Rename {1}", TSInserts{t}));
        item->SetEnabled(!t.empty());
        break;
      case mltRemove:
        item->SetCaption(_S("Remove {1}", TSInserts{t}));
        item->SetEnabled(!t.empty());
        break;
      default:
        break;
    }
  }
  TSpeedButton* b = BUTTON(mltMenu);
  const TPoint at = b ? b->ClientToScreen({b->Width() - 12, b->Height()}) : TPoint{};
  Popup->Popup(at.X, at.Y);
}

std::string TMediaList::HELPTEXT(int32_t key) {
  switch (key) {
    case 10:
      return _S("Drop new audio/video files here.");
    case 11:
      return _S("Double-click to open in trainer");
    case mltAdd:
      return _S("Add new media file. You can also drag and drop audio/video files here.");
    case mltOpen:
      return _S("Open file in trainer");
    case mltUp:
      return _S("Move up the list");
    case mltDown:
      return _S("Move down the list");
    case mltMenu:
      return _S("Additional operations menu");
    default:
      return std::string();
  }
}

void TMediaList::UPDATEHELP(int32_t key) {
  // Mouse moves arrive in quick succession; the caption is touched only when the key changes.
  if (key == helpKey_) return;
  helpKey_ = key;
  const std::string text = HELPTEXT(key);
  HelpLine->SetCaption(text.empty() ? std::string() : "  " + text);
}

void TMediaList::ADDNEWMEDIA() {
  TClipsFile* file = CLIPSFILE();
  TOpenDialog dialog;
  dialog.InitialDir = file ? file->VAL("last_dir") : std::string();
  dialog.Title = _S("Add new audio/video file");
  dialog.Options = ofPathMustExist | ofFileMustExist | ofNoNetworkButton;
  dialog.Filter = MEDIALISTFILTERTEXT();
  if (!dialog.Execute() || !FILEEXISTS_W(dialog.FileName)) return;
  // The dialog is the sender, and the owner reads the chosen file from it. It lives on the stack,
  // so the handler must not keep the pointer.
  if (OnOpenClip) OnOpenClip(&dialog);
}

bool TMediaList::REMOVECLIP(TAudioClip* clip) {
  TClipsFile* file = CLIPSFILE();
  // A clip from another file is refused, because the save and reload below act on this list's
  // file.
  if (!clip || !file || clip->Parent != file->CLIPS()) return false;
  const bool open = ISOPEN(clip);
  if (open) clip->STOP();
  const std::string name = EXTRACTFILENAME_W(clip->GETTITLE());
  const std::string text = _S("This will remove \"{1}\" from this list.", TSInserts{name}) +
                           "\r\r" + _S("The file itself will NOT be deleted.") + "\r" +
                           clip->VAL("filename") + "\r\r" + _S("Proceed?");
  if (MESSAGEDLGEX(text, mtConfirmation, mbOK | mbCancel, nullptr) != mrOk) return false;
  // The handle is taken before the owner is told, since its handler may free this list or load
  // another clips file. The handle test comes first in the condition below: if the list is gone,
  // CLIPSFILE must not be called on it.
  const uint64_t self = Handle();
  if (open) DOUPDATEUI(2009, 0);
  if (TObject::FromHandle(self) != this || CLIPSFILE() != file) return true;
  const int32_t row = DG_MediaList->GETII();
  clip->DELETENODE();
  file->SAVE();
  if (file->CLIPCOUNT() == 0) DOUPDATEUI(1121, 0);
  const int32_t count = file->CLIPCOUNT();
  // The selection stays at the same row, which now holds the next clip. Removing row 3 of 4 leaves
  // count 3 and selects min(3, 2) = 2; an emptied list selects -1.
  LOAD(nullptr, count == 0 ? -1 : std::min(std::max(row, 0), count - 1));
  DOUPDATEUI(0, 0);
  return true;
}

// Returns true only when the clip's own RENAME succeeded, and only then is the owner told. An open
// clip is stopped first.
bool TMediaList::RENAMECLIP(TAudioClip* clip) {
  if (!clip) return false;
  if (ISOPEN(clip)) clip->STOP();
  if (!clip->RENAME()) return false;
  DOUPDATEUI(1013, 0);
  return true;
}

// Paints one row from the left and right edges inward: bullet for an open clip, title, length,
// one-letter mark. A row without a clip gets only its background.
void TMediaList::DG_DRAW(TAppDrawGrid* grid) {
  grid->DRAWBACKGROUND(grid->COLORBG());
  TAudioClip* clip = CLIPAT(grid->DrawRow);
  if (!clip) return;
  const int32_t size = grid->GETFONTSIZE();
  const TGraphicsColor fg = grid->COLORFG();
  TCanvas& canvas = grid->Canvas();
  canvas.Font.Size = size;
  const std::string bullet = "\u2022";
  if (ISOPEN(clip)) grid->DRAWTEXT(bullet, grid->DrawRect.Left + 4, fg, size);
  // The size is set again before each measurement, so the widths do not depend on what DRAWTEXT
  // left in the canvas font. The bullet's width is reserved even when none is drawn, which keeps
  // the titles aligned.
  canvas.Font.Size = size;
  const int32_t bulletWidth = canvas.TextWidth(bullet);
  grid->DRAWTEXT(clip->GETTITLE(), grid->DrawRect.Left + bulletWidth + 8, fg, size);
  canvas.Font.Size = size;
  const int32_t markWidth = canvas.TextWidth("VV");
  // The length is right-aligned 15 pixels before the mark column. With Right 400, a "VV" width of
  // 20 and a length 40 wide, the mark starts at 380 and the length at 325.
  const int32_t markLeft = grid->DrawRect.Right - markWidth;
  const std::string length = clip->LENGTHSTR();
  grid->DRAWTEXT(length, markLeft - 15 - canvas.TextWidth(length), fg, size);
  const std::string mark = clip->GETATTRIBUTE("av");
  if (mark.size() == 1) grid->DRAWTEXT(mark, markLeft, fg, size);
}

void TMediaList::DG_CLICK(TAppDrawGrid* grid) {
  if (grid->ClickDouble && OnOpenClip)
    if (TAudioClip* clip = SELCLIP()) OnOpenClip(clip);
  // Comes after the open event, so that the Open button sees whether the clip is open now.
  ENABLEBUTTONS();
}
