// CVN_MEDIA_LIST: the media trainer's list of the user's media clips: a bar
// of buttons (add, open, the extra-operations menu, move down, move up), a
// help line, the list grid with one row per clip of the clips file and a
// pop-up menu (help page, instrument, rename, remove). Opening a clip and
// the questions about the open clip go to the owner through the events; the
// list's changes are saved to the clips file at once. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gui/gui_winctrls.h"

class TAppDrawGrid;
class TAudioClip;
class TClipsFile;
class TCvnDrawGrid;
class TMenuItem;
class TPopupMenu;
class TSpeedButton;

// The tags of the buttons and of the pop-up menu's items.
enum TMediaListTag : int32_t {
  mltHelp = 14,
  mltInstrument = 15,
  mltRemove = 16,
  mltRename = 17,
  mltAdd = 21,
  mltOpen = 22,
  mltUp = 23,
  mltDown = 24,
  mltMenu = 25,
};

// The file dialog's filter of the media the trainer reads.
extern const char* const MEDIALISTFILTER;
// The same filter with its names ("Audio/Video Files", "All Files") in the
// interface language, as the dialog shows it.
std::string MEDIALISTFILTERTEXT();

class TMediaList : public TPanel {
public:
  explicit TMediaList(TComponent* owner);
  ~TMediaList() override;

  TPanel* ButtonBar = nullptr;
  TLabel* HelpLine = nullptr;
  TCvnDrawGrid* DG_MediaList = nullptr;
  TPopupMenu* Popup = nullptr;

  // Sender: a clip, a pop-up item (tags 14, 15) or the file dialog.
  TNotifyEvent OnOpenClip;
  std::function<bool(TAudioClip* clip)> OnIsOpen;
  std::function<int64_t(TObject* sender, int32_t code, int64_t subCode)> OnUpdateUI;

  // The clips file (kept when none is given), the row count and the
  // selection; the buttons follow.
  void LOAD(TClipsFile* clips, int32_t selected);
  TClipsFile* CLIPSFILE() const;
  // The clip of the selected row; none outside the list.
  TAudioClip* SELCLIP();
  TAudioClip* CLIPAT(int32_t row);
  bool REMOVECLIP(TAudioClip* clip);
  bool RENAMECLIP(TAudioClip* clip);
  void ADDNEWMEDIA();
  bool ISOPEN(TAudioClip* clip);
  int64_t DOUPDATEUI(int32_t code, int64_t subCode);

  TSpeedButton* BUTTON(int32_t tag) const;
  void ONBUTTONCLICK(TObject* sender);
  void ENABLEBUTTONS();
  // Fills the pop-up menu's items and opens it under the "•••" button.
  void TOGGLEPOPUP();
  // The help line's key and its text ("" for none).
  void UPDATEHELP(int32_t key);
  static std::string HELPTEXT(int32_t key);
  void DG_DRAW(TAppDrawGrid* grid);
  void DG_CLICK(TAppDrawGrid* grid);

private:
  TSpeedButton* addButton(int32_t tag, const std::string& caption, TAlign align);
  void moveSelected(int32_t delta);
  void menuItem(int32_t tag, TMenuItem*& item);
  uint64_t clipsHandle_ = 0;
  int32_t helpKey_ = 0;
  TMenuItem* items_[4] = {};
};
