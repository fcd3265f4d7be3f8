// CVN_NEWAXE: the custom instrument editor. The user starts from a fretted
// instrument and sets its name, strings, frets, fret dots, sound, clef and,
// for each string, its open note and its string skin. The frame edits a
// working copy of the instrument's markup and writes it into a target
// instrument only when the host saves; every change that affects the board
// is reported with the working copy so that the host can redraw a preview.
//
// The frame's Tag counts how deeply the frame itself is setting its
// controls: while it is above 0 the change handlers do nothing.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/gui/gui_pushbutton.h"
#include "platform/gui/gui_spinedit.h"
#include "platform/gui/gui_stdctrls.h"
#include "platform/gui/gui_winctrls.h"

class TCvnInstrument;
class TNoteSpinner;

class TfrNewAxe : public TFrame {
public:
  // CREATE: the controls at their places, the working copy, the sounds of
  // Patch (the melodic patches, item index = patch number).
  explicit TfrNewAxe(TComponent* owner = nullptr);
  ~TfrNewAxe() override;
  std::string ClassName() const override { return "TfrNewAxe"; }

  TLabel* lbName;
  TEdit* edName;
  TLabel* lbStringCount;
  TSpinEdit* StringCount;
  TLabel* lbFrets;
  TSpinEdit* FretCount;
  TLabel* lbDots;
  TEdit* edDots;
  TLabel* lbStaff;
  TComboBox* Staff;
  TLabel* lbSound;
  TComboBox* Patch;
  TButton* btnSave;
  TButton* btnCancel;

  // One string row: its number, open note and skin; made on the first INIT.
  struct TStringRow {
    TLabel* Caption = nullptr;
    TNoteSpinner* Note = nullptr;
    TComboBox* Skin = nullptr;
  };
  // Rows 1 to 10 at indexes 0 to 9; at most 9 are ever shown.
  std::array<TStringRow, 10> Rows{};

  // The working copy, a node named "instrument"; it lives with the frame.
  TCvnInstrument* Instrument() const { return instrument_.get(); }
  // The change notification, called by UPDATEAXE with the working copy.
  TNotifyEvent OnChange;

  // Loads the editor from the instrument (with its current tuning only).
  void INIT(TCvnInstrument* instrument);
  // The clef names; the ten rows when they do not exist yet.
  void INITCONTROLS();
  // The controls from the working copy.
  void LOADINSTR();
  // Writes the working copy into the target, which keeps its own node name,
  // trimmed to the strings shown, one skin and one tuning (made current).
  void SAVEINSTRUMENT(TCvnInstrument* instrument);
  void SETONOK(TNotifyEvent handler);
  void SETONCANCEL(TNotifyEvent handler);
  // SAVESTRINGS, then the change notification.
  void UPDATEAXE();
  // The skin code and open note of every row shown into the working copy.
  void SAVESTRINGS();
  // Rows 1 to StringCount shown, the others hidden.
  void SHOWCUSTOMSTRINGS();

  // The change handlers; each does nothing while Tag is above 0.
  void EDNAMECHANGE(TObject* sender);
  void EDDOTSCHANGE(TObject* sender);
  void FRETCOUNTCHANGE(TObject* sender);
  void STRINGCOUNTCHANGE(TObject* sender);
  void PATCHCHANGE(TObject* sender);
  void STAFFCHANGE(TObject* sender);
  // A row's skin or note changed.
  void STRINGSKINCHANGE(TObject* sender);
  void STRINGNOTECHANGE(TObject* sender);
  // Paints the item's string skin as a sample into its rectangle.
  void DRAWSTRINGSKIN(TComboBox* control, int32_t index, TCanvas& canvas, const TRect& rect,
                      TOwnerDrawState state);

private:
  // Rows 1..10, the skin codes and a row's skin code.
  TStringRow& row(int32_t i) { return Rows[static_cast<size_t>(i - 1)]; }
  std::string skinCode(int32_t i) const;
  // Controls the frame sets itself: Tag up while one lives.
  struct TTagRaise;
  std::unique_ptr<TCvnInstrument> instrument_;
  // The name of the instrument INIT copied, as the user reads it.
  std::string sourceName_;
};
