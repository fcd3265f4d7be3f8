// The file-open dialog: a start folder, a title, options and a filter of
// "description|masks" pairs joined by "|" (masks separated by ";"), shown
// modally over the toolkit's file dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/gui_component.h"

enum TOpenOption : uint32_t {
  ofPathMustExist = 1 << 0,
  ofFileMustExist = 1 << 1,
  ofNoNetworkButton = 1 << 2,
};
using TOpenOptions = uint32_t;

// One entry of a filter: its description and its masks ("*.mp3").
struct TFileFilter {
  std::string Name;
  std::vector<std::string> Masks;
};

// The entries of a filter text; empty masks and a trailing "|" are dropped,
// an entry without masks is left out.
std::vector<TFileFilter> PARSEFILEFILTER(const std::string& filter);
// A mask that matches its letters in either case: "*.Mp3" gives
// "*.[mM][pP]3".
std::string ANYCASEMASK(const std::string& mask);

class TOpenDialog : public TComponent {
public:
  explicit TOpenDialog(TComponent* owner = nullptr);
  ~TOpenDialog() override;

  std::string InitialDir;
  std::string Title;
  TOpenOptions Options = 0;
  std::string Filter;
  // The chosen file after a true Execute.
  std::string FileName;

  // Shows the dialog; true when the user chose a file (in FileName).
  bool Execute();
};

namespace platform {
// Answers file-open dialogs in place of the user (tests): the function gets
// the dialog and answers like Execute, setting the file name; an empty
// function restores the real dialog.
void SetOpenDialogAnswerer(std::function<bool(TOpenDialog& dialog)> answerer);
}  // namespace platform
