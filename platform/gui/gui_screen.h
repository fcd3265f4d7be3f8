// The monitors of the screen, fonts and text measuring, message dialogs,
// key state and the mouse pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/system_types.h"

class QImage;
class TForm;

// ------------------------------------------------------------ monitors

struct TMonitor {
  int32_t MonitorNum = 0;
  bool Primary = false;
  TRect BoundsRect;   // right and bottom exclusive
  TRect WorkareaRect;
};

namespace platform {
// The monitors in order (the toolkit's screens, or the fake set).
std::vector<TMonitor> Monitors();
// Replaces the monitors by a fake set (tests); an empty set restores the
// real screens. Use SetNoMonitorsForTests for a machine without screens.
void SetFakeMonitors(const std::vector<TMonitor>& monitors);
void SetNoMonitorsForTests(bool none);
}  // namespace platform

// ------------------------------------------------------------ fonts

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

struct TFont {
  std::string Name = "Arial";
  int32_t Size = 10;  // points
  TFontStyles Style = 0;
  TColor Color = 0;  // the text colour that TCanvas::TextOut uses
};

enum TPenStyle { psSolid, psClear, psDot, psDash };

// The outline of the canvas's shapes: a line of the width (solid, dotted or
// dashed), or none for the clear style.
struct TPen {
  TColor Color = 0;
  int32_t Width = 1;
  TPenStyle Style = psSolid;
};

enum TBrushStyle { bsSolid, bsClear };

// The filling of the canvas's shapes and the background of its text.
struct TBrush {
  TColor Color = 0xFFFFFF;
  TBrushStyle Style = bsSolid;
};

class TGraphic;
class TBitmap;

// A surface's drawing state: the font for text, the pen and the brush, and
// the picture it paints on (none for a canvas that only measures; drawing
// on it then does nothing). A control's paint canvas targets the control's
// back-buffer image. Shapes are drawn without anti-aliasing; colours are
// TColor values (system colours resolved), written opaque.
// A text as a paint put it on the picture: the text, its box (right and
// bottom exclusive) in the picture's coordinates and its font.
struct TShownText {
  std::string Text;
  TRect Box;
  TFont Font;
};

class TCanvas {
public:
  TFont Font;
  TPen Pen;
  TBrush Brush;
  QImage* Target = nullptr;
  // The height in pixels of text in the current font.
  int32_t TextHeight(const std::string& text) const;
  int32_t TextWidth(const std::string& text) const;

  // The largest size, from the font's own down to minSize points, at which
  // the text is at most width pixels wide (minSize when none is); the
  // font's size is left as it was.
  int32_t FitFontSize(const std::string& text, int32_t width, int32_t minSize) const;
  // The text in lines of at most width pixels in the current font, cut where
  // a line may break: at blanks, and between Chinese and Japanese characters
  // (a single word wider than that stays whole on its line).
  std::vector<std::string> WrapText(const std::string& text, int32_t width) const;

  // The texts TextOut drew since the paint began (the control's paint
  // starts it with StartShownTexts): what the picture shows in words.
  const std::vector<TShownText>& ShownTexts() const { return shown_; }
  void StartShownTexts() { shown_.clear(); }

private:
  std::vector<TShownText> shown_;

public:

  // The polygon through the points, filled with the brush (unless clear,
  // alternating rule) and outlined with the pen.
  void Polygon(const std::vector<TPoint>& points);
  // Many polygons in the same pen and brush, for pictures of thousands of
  // shapes. On a 32-bit picture with a solid brush and a pen that is clear
  // or one pixel of the brush's colour, each is filled straight into the
  // pixels (even-odd rule at the pixel centres, outline included); otherwise
  // they are drawn as Polygon draws them, with one painter for all.
  void Polygons(const std::vector<std::vector<TPoint>>& polygons);
  // The rectangle (right and bottom exclusive) in the brush's colour;
  // nothing for a clear brush.
  void FillRect(const TRect& rect);
  // The text in the font, its top left corner at (x, y); the brush's colour
  // fills its box first unless the brush is clear.
  void TextOut(int32_t x, int32_t y, const std::string& text);
  void SetPixel(int32_t x, int32_t y, TColor colour);
  // The pixel as $00BBGGRR; -1 outside the picture.
  TColor GetPixel(int32_t x, int32_t y) const;
  // The picture with its top left corner at (x, y), blended by its alpha.
  void Draw(int32_t x, int32_t y, const TGraphic& graphic);
  // Makes dest a 32-bit copy of the rectangle's pixels; parts outside the
  // picture come out transparent.
  void ReadRect(const TRect& rect, TBitmap& dest) const;
  // Lines in the pen from each point to the next, every pixel of each line
  // drawn, both of its ends included.
  void Polyline(const std::vector<TPoint>& points);
  // The rectangle (x2 and y2 exclusive) filled with the brush (unless clear)
  // and outlined with the pen inside it (unless clear).
  void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  // The ellipse inscribed in the rectangle (x2 and y2 exclusive), filled
  // with the brush (unless clear) and outlined with the pen (unless clear).
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Ellipse(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  // The same with corners rounded by ellipses of rx by ry pixels.
  void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t rx, int32_t ry);
  void RoundRect(const TRect& rect, int32_t rx, int32_t ry) {
    RoundRect(rect.Left, rect.Top, rect.Right, rect.Bottom, rx, ry);
  }
  // A 3-D frame of width lines inside the rectangle: the top and left sides
  // in topLeft, the bottom and right in bottomRight; the rectangle shrinks
  // by the width on each side.
  void Frame3D(TRect& rect, TColor topLeft, TColor bottomRight, int32_t width);
};

namespace platform {
// The height in pixels of sample in the font name at size points.
int32_t TextHeightOf(const std::string& fontName, int32_t size, const std::string& sample);
// Replaces the measuring (tests); an empty function restores the toolkit's.
void SetTextMeasurerForTests(
    std::function<int32_t(const std::string& fontName, int32_t size, const std::string& sample)> f);
// Replaces the width measuring of TCanvas::TextWidth likewise (tests).
void SetTextWidthMeasurerForTests(
    std::function<int32_t(const std::string& fontName, int32_t size, const std::string& text)> f);
// Hands every text that TCanvas::TextOut draws to f (tests: the painted
// controls' texts); an empty function ends it.
void SetPaintedTextRecorderForTests(std::function<void(const std::string& text)> f);
}  // namespace platform

// ------------------------------------------------------------ dialogs

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : uint32_t {
  mbYes = 1 << 0,
  mbNo = 1 << 1,
  mbOK = 1 << 2,
  mbCancel = 1 << 3,
  mbAbort = 1 << 4,
  mbRetry = 1 << 5,
  mbIgnore = 1 << 6,
  mbAll = 1 << 7,
  mbNoToAll = 1 << 8,
  mbYesToAll = 1 << 9,
  mbHelp = 1 << 10,
  mbClose = 1 << 11,
};
using TMsgDlgButtons = uint32_t;

enum TModalResult : int32_t {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
  mrClose = 11,
};

// A message dialog: made for a text, a type and buttons, placed, then shown
// modally.
class TMessageDialog {
public:
  TMessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
  ~TMessageDialog();
  int32_t Left() const;
  int32_t Top() const;
  int32_t Width() const;
  int32_t Height() const;
  void SetPosition(int32_t left, int32_t top);
  void SetStayOnTop(bool on);
  const std::string& Text() const { return text_; }
  TMsgDlgType Type() const { return type_; }
  TMsgDlgButtons Buttons() const { return buttons_; }
  // Whether the text is shown as plain text (always).
  bool PlainText() const;
  // The buttons' captions as the box shows them, in the order of
  // TMsgDlgBtn, and whether it is laid out right to left.
  std::vector<std::string> ButtonCaptions() const;
  bool RightToLeft() const;
  // Shows the dialog modally and answers the modal result.
  int32_t ShowModal();

private:
  struct Impl;
  std::unique_ptr<Impl> d;
  std::string text_;
  TMsgDlgType type_;
  TMsgDlgButtons buttons_;
};

namespace platform {
// Answers dialogs in place of the user (tests); an empty function restores
// real modal dialogs.
void SetDialogAnswerer(std::function<int32_t(const TMessageDialog& dialog)> answerer);

// The words a box shows of its own (its buttons' captions "Yes", "No",
// "OK", "Cancel", ...) and the box texts that lower folders ask for are put
// into the interface language by the function installed here: it gets the
// English text and answers it in the current language. The string store
// installs it when it starts; without one the words stay English. A box
// made while the interface reads right to left is laid out right to left
// (its icon at the right, its text and buttons from the right).
void SetDialogWords(std::function<std::string(const std::string& english)> words);
std::string DialogWord(const std::string& english);
// The English caption of each button a box can show, in the order of
// TMsgDlgBtn.
const std::vector<std::string>& DialogButtonWords();

// Asks for one line of text in a modal box with a caption, a prompt and
// text as the first answer: true with the answer in text, false when the
// user cancelled (text unchanged).
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& text);
// Answers InputQuery in place of the user (tests): the function gets the
// caption, the prompt and the text and answers like InputQuery; an empty
// function restores the real box.
void SetInputAnswerer(
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& text)> answerer);
}  // namespace platform

// ------------------------------------------------------------ input

namespace platform {
struct TShiftKeys {
  bool Shift = false, Alt = false, Ctrl = false, Meta = false;
};
TShiftKeys KeyboardModifiers();
// Replaces the key state that KeyboardModifiers answers (tests); an empty
// function restores the toolkit's.
void SetKeyboardModifiersForTests(std::function<TShiftKeys()> f);
void SetMousePos(int32_t x, int32_t y);
// Records SetMousePos calls in place of moving the pointer (tests); an empty
// function restores the real pointer.
void SetMousePosRecorderForTests(std::function<void(int32_t x, int32_t y)> recorder);
}  // namespace platform

// ------------------------------------------------------------ pointer

namespace platform {
// The pointer's position on the screen; false when the program has no
// pointer (no window system). Wayland tells a program where the pointer is
// only while it is over one of its windows: once it has left them the
// answer is a point off every screen.
bool CursorPos(TPoint& p);
// Answers CursorPos in place of the window system (tests); an empty
// function restores it.
void SetCursorPosForTests(std::function<bool(TPoint& p)> fake);
}  // namespace platform
