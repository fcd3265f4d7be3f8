// APPBUTTONS: the program's painted push and toggle button. A graphic
// button paints a background, an optional glyph from an image list and a
// caption in the colours of its state (disabled, normal, under the pointer,
// down). Buttons with a group index are toggle buttons of which one per
// group and parent is down. Caption and glyph are placed by position codes
// or by one of three automatic layouts.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_imagelist.h"

using TGraphicsColor = TColor;

enum TGraphicButtonState { gbsDisabled, gbsNormal, gbsHot, gbsDown };

enum TGraphicButtonAutoFit { gbaNone, gbaGlyphLeft, gbaGlyphLeftCentred, gbaGlyphTop };

class TGraphicButton : public TGraphicControl {
public:
  // 80 x 25; paint, mouse down and mouse move go to the button's handlers.
  explicit TGraphicButton(TComponent* owner = nullptr);
  ~TGraphicButton() override;

  // The fields, in order. Setting one directly repaints nothing; the
  // setters below repaint when the value changes.
  bool AllowAllUp = false;      // a down button of a group is released by a click on it
  bool AllowDownClick = false;  // a down button of a group still reports clicks
  std::array<TGraphicsColor, 4> ColorBackground{0xF6F6F6, 0xF0F0F0, 0xC0C0C0, 0xA0A0A0};
  std::array<TGraphicsColor, 4> ColorText{0xC0C0C0, 0x000000, 0x000000, 0xFFFFFF};
  int32_t FontSize = 11;
  std::array<int32_t, 4> GlyphIndex{-1, -1, -1, -1};  // -1: none
  int32_t GlyphPaddingPct = 12;
  int32_t Margin = 0;  // caption offset of the automatic layouts
  std::array<bool, 4> Bold{false, false, false, false};
  bool Down = false;  // only with a group; changed through SETDOWN
  int32_t GlyphPositionX = 0, GlyphPositionY = 0;  // position codes (gbaNone)
  int32_t GroupIndex = 0;                          // 0: a plain push button
  TImageList* ImageList = nullptr;                 // not owned
  int32_t TextPositionX = 0, TextPositionY = 0;    // position codes (gbaNone)
  TGraphicButtonAutoFit AutoFit = gbaNone;
  TRect GlyphRect;                       // computed on every paint
  TGraphicButtonState State = gbsNormal;  // the state of the last paint
  int32_t DisabledFade = 90;  // percent by which a disabled caption and glyph fade
  TGraphicsColor GlyphColor = 0x000000;  // the colour of the glyph's black pixels

  // Paints the button (only while it is visible).
  virtual void MYPAINT(TObject* sender);
  // Fills the control with ColorBackground[State].
  virtual void PAINTBACKGROUND();
  // Calls OnClick when set.
  virtual void MYCLICK();

  void SETALLOWALLUP(bool value);
  void SETALLOWDOWNCLICK(bool value);
  void SETAUTOFIT(TGraphicButtonAutoFit value);
  void SETGLYPHPADDINGPCT(int32_t value);
  void SETMARGIN(int32_t value);
  void SETGROUPINDEX(int32_t value);
  void SETIMAGELIST(TImageList* value);
  void SETCOLORBACKGROUND(TGraphicButtonState state, TGraphicsColor color);
  void SETGLYPHINDEX(TGraphicButtonState state, int32_t index);
  int32_t GETGLYPHINDEX(TGraphicButtonState state) const;
  void SETBOLD(TGraphicButtonState state, bool value);
  void SETTEXTPOSITIONX(int32_t value);
  void SETTEXTPOSITIONY(int32_t value);
  void SETGLYPHPOSITIONX(int32_t value);
  void SETGLYPHPOSITIONY(int32_t value);
  // Without a group the button is never down. In a group: true releases the
  // other buttons of the same parent and group.
  void SETDOWN(bool value);
  // Derives every state's colours from the two backgrounds and two text
  // colours, and repaints.
  void AUTOCOLOR(TGraphicsColor background, TGraphicsColor downBackground, TGraphicsColor text,
                 TGraphicsColor downText);
  // Height := the text height of "1qgfIHg" + the caption in the canvas's
  // font, times factor, rounded half to even.
  void AUTOHEIGHT(double factor);
  TGraphicButtonState CALCSTATE() const;
  // The pointer lies over the button.
  bool ISOVER() const;
  // Repaints when CALCSTATE differs from State.
  void CHECKOVER();
  // Resolves a position code: an object of length size in a span of total.
  static int32_t CALCXY(int32_t pos, int32_t size, int32_t total, int32_t extra);

  // The pointer left the button.
  void CMMOUSELEAVE();
  void MouseLeave() override;

protected:
  // A list of width or height 0 counts as none.
  bool hasList() const;
  // Draws the list's image index into R with DRAWBGRA; an index at or past
  // the list's count draws nothing and is logged once per button.
  void drawGlyph(const TRect& R, int32_t index, TGraphicsColor glyphColor, int32_t fade,
                 TGraphicsColor tint);

private:
  void onMouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void placeGlyph(int32_t W, int32_t H, int32_t& anchor);
  template <class T>
  void store(T& field, const T& value);
  bool warnedIndex_ = false;
};

// A button owned by owner, placed on parent, with the caption, the click
// handler and the group index.
TGraphicButton* CREATEGRAPHICBUTTON(TComponent* owner, TControl* parent, const std::string& caption,
                                    TNotifyEvent onClick, int32_t groupIndex);
