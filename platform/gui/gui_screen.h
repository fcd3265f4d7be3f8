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
};

// A surface's drawing state: the font for text, and the picture it paints
// on (none for a canvas that only measures).
class TCanvas {
public:
  TFont Font;
  QImage* Target = nullptr;
  // The height in pixels of text in the current font.
  int32_t TextHeight(const std::string& text) const;
  int32_t TextWidth(const std::string& text) const;
};

namespace platform {
// The height in pixels of sample in the font name at size points.
int32_t TextHeightOf(const std::string& fontName, int32_t size, const std::string& sample);
// Replaces the measuring (tests); an empty function restores the toolkit's.
void SetTextMeasurerForTests(
    std::function<int32_t(const std::string& fontName, int32_t size, const std::string& sample)> f);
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
void SetMousePos(int32_t x, int32_t y);
}  // namespace platform
