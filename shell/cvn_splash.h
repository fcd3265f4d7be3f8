// The splash: a painted panel over the whole main window from its showing to
// the end of the start-up, with the product title, the logos, the version
// and a two-line progress text that the start-up steps set. There is at most
// one, held here.
//
// Main thread only. Showing a text lets the waiting messages run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/gui_winctrls.h"

class TBGRABitmap;
class TForm;

// The start's own texts before the string store has the user's language:
// from the built-in tables, in the language of the settings ("Version
// 3.1.5.53" with the program's version).
std::string SETTINGSLANGUAGETEXT(const std::string& english);
std::string SETTINGSLANGUAGEVERSION();

class TSplash : public TPanel {
public:
  // On the owner form, in front of everything, showing "CVN engine".
  explicit TSplash(TComponent* owner);
  ~TSplash() override;

  int32_t FPaintCount = 0;  // every paint adds one
  int32_t FTitleSize = 0;   // the title's points; 0 until the first paint
  std::string FText;        // the last non-empty progress text
  int32_t FTitleW = 0, FTitleH = 0;  // the title area, from the first paint
  int32_t FLogoW = 0, FLogoH = 0;    // the logo box
  std::unique_ptr<TBGRABitmap> FLogo;        // the product logo
  std::unique_ptr<TBGRABitmap> FDistroLogo;  // the distributor's, or none

  // The owner as a form.
  TForm* F() const;
  // "hide" hides the splash; any other text is shown (an empty one keeps
  // the current text and only fits the splash to the window again).
  void DOUPDATE(const std::string& text);
  // Covers the owner's client area in front of the other controls; answers
  // whether the place or the size changed.
  bool REALIGN();
  void MYPAINT(TObject* sender);
  // The logo box and the logo bitmaps, made once.
  void LOADLOGOS();
  void Paint() override;

  // Where the version line went at the last paint.
  TRect VersionRect() const { return versionRect_; }
  // How many times the logos were made (once per splash).
  int32_t LogoLoads() const { return logoLoads_; }
  // How many times the title size was measured out (once per splash).
  int32_t TitleSizings() const { return titleSizings_; }

private:
  TRect versionRect_;
  int32_t logoLoads_ = 0;
  int32_t titleSizings_ = 0;
};

// Makes the splash on the form unless there is one.
void SPLASHON(TForm* form);
// Frees the splash.
void SPLASHOFF();
// Shows the text on the splash when there is one.
void SPLASH(const std::string& text);
// Whether a splash exists and is visible.
bool ISSPLASHING();
// The splash, or nullptr.
TSplash* THESPLASH();
