// CVN_ZQKT: the page of the ear-training module, where its parts meet. It
// makes the module's administrator, the two trainers in their host frames,
// the floating answer pad, the on-screen keyboard and the note-input panel;
// it switches between the course pages and one trainer; it starts and stops
// training, turns the pad's buttons into trainer actions, shows each answered
// question as a mark in the pad's streak and applies the three volume knobs.
//
// Main thread only. Starting and stopping let waiting messages run; Start
// and Stop post their work to the page so that a click returns first.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "eartraining/appdrillcontroller.h"
#include "eartraining/appenvelopetrainer.h"
#include "eartraining/zqkt_global.h"
#include "shell/cvn_modules.h"

class TfrNoteInput;
class TfrTrainingEnvelope;
class TGraphicButton;
class TImageList;
class TLabel;
class TMemo;
class TPaintBox;
class TPanel;
class TVKeyboard2;
class TVolumeKnob;

class TCvnZQKT : public TCvnModule {
public:
  explicit TCvnZQKT(TComponent* owner);
  ~TCvnZQKT() override;

  // ---- the form
  TPanel* pnlButtons = nullptr;         // the top bar, 72 high
  TPaintBox* pbLogo = nullptr;          // as wide as the side bar
  TPanel* pnlSideBar = nullptr;         // the side bar
  TLabel* lbModule = nullptr;           // the mode's title
  TPanel* pnlModes = nullptr;           // the trainer-mode buttons
  TMemo* DumpMe = nullptr;              // the trainers' dumps
  TPanel* pnlClient = nullptr;          // the course view or the trainer frame, and the pad
  TImageList* img_trainers2 = nullptr;  // the trainer buttons' glyphs (shared)

  // ---- made in code
  TVKeyboard2* Keyboard = nullptr;
  TfrNoteInput* NoteInput = nullptr;
  // By tag: 0 Course, 1 and 7 separators, 3 Lines, 6 NOC, 8 Start, 9 Stop.
  std::array<TControl*, 10> MainButtons{};
  // By trainer mode 1..6.
  std::array<TGraphicButton*, 7> ModeButtons{};
  TVolumeKnob* KnobA = nullptr;
  TVolumeKnob* KnobQ = nullptr;
  TVolumeKnob* KnobNC = nullptr;
  std::array<TfrTrainingEnvelope*, ZQKT_MODULECOUNT> Frames{};
  TDrillController* DC = nullptr;
  bool FStarted = false;
  TColor FSideBarColor = 10053120;

  // ---- own operations
  TZqktModule GETACTIVEMODULE();
  TfrTrainingEnvelope* ACTIVEFRAME();
  TEnvelopeTrainer* ACTIVEET();
  void SETACTIVEMODULE(TZqktModule module);
  void CREATEMAINBUTTONS();
  void ALIGNMAINBUTTONS();
  void CREATEMODEBUTTONS();
  void FITMODEBUTTONS();
  void LOADMODEBUTTONS();
  void MODEBUTTONCLICK(TObject* button);
  void BTNCLICK(TObject* button);
  void PAINTSEP(TObject* sender);
  void CREATEKNOBS();
  // Knobs placed from the top bar's right edge leftwards.
  void PLACEKNOBS();
  void VOLCHANGE(TObject* knob);
  void CREATETRAINERSFRAMES();
  void CREATEDC();
  void SHOWDC();
  // The shown pad placed and sized where it covers the least of what the
  // active trainer shows (left where the user dragged it, while the
  // training area keeps its size).
  void PLACEDC();
  TRect CONTROLLERRECT();
  void MYDCCLICK(TObject* pad, TControllerEvent event, TControllerObject obj);
  void MYDCPROPS(TObject* pad, TControllerProps& props);
  void ENABLEBUTTONS();
  void ONTRAINEREVENT(TEnvelopeTrainer* trainer, TTrainerEvent event, TObject* object);
  void ONDUMP(const std::string& text);
  bool HIDDENMODULE(int32_t tag) const { return tag == 2 || tag == 4 || tag == 5; }
  void PAINTLOGO(TObject* sender);
  // The main button of a tag, when it is a button.
  TGraphicButton* MAINBUTTON(int32_t tag) const;

  // ---- overrides of the page base
  void HVOVER(TObject* sender, const std::string& url) override {}
  void HVIMAGEDOWN(TObject* sender, const std::string& src, TMouseButton button,
                   TShiftState shift, int32_t x, int32_t y) override {}
  bool ONDN() override { return false; }
  bool ONUP() override { return false; }
  bool ONPAGEDN() override { return false; }
  bool ONPAGEUP() override { return false; }
  bool ONKEY(uint16_t key, bool keyUp) override;
  bool ISCOURSEOPEN() override;
  TColor THEMESTATICFONTCOLOR() override { return 15790320; }
  void ONCREATE() override;
  void ONLANGUAGE() override;
  void ONDESTROY() override;
  void ONACTIVATE() override;
  void ONRESIZED() override;
  // The mode's title as high as its lines need in the side bar.
  void FITTITLE();
  void ONVKEY(TObject* sender, TMouseButton button, int32_t key) override;
  void ONPITCHREC(int32_t event, int32_t note, const std::string& text) override;
  bool ONESCAPE() override { return STOP(); }
  bool ONBACK() override { return ONESCAPE(); }
  bool ONENTER() override;
  bool ONSPACE() override;
  bool START() override;
  bool STOP() override;
  void ONLOAD() override;
  int64_t UPDATEUI(TObject* sender, int32_t code, int64_t value) override;
  int64_t ONMESSAGE(int32_t code, int64_t value) override;
  bool ISPLAYING() override;
  void TICK() override;

private:
  void CREATEFORM();
  // STOP without the wait for late callbacks (the page is going).
  bool stop(bool wait);
  void clearMarksAndSamples();
  bool destroying_ = false;
};

// Lets the module factory make the page for the tabs "ZQKT".
void REGISTERCVNZQKT();
