// CVN_TE_FRAME: the frame in which one envelope trainer works on the
// ear-training page. The frame owns its trainer and gives it its views (the
// on-screen keyboard, an HTML view for the guideline page, the graph
// panel), turns keys, MIDI notes and answer links into the trainer's
// answers, routes its HTML view's links to the trainer, ticks the trainer
// and passes the trainer's update notifications on to the page. Running is
// the trainer's running edge; the frame has no state of its own. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "eartraining/appenvelopetrainer.h"
#include "platform/gui/gui_mouse.h"
#include "platform/gui/gui_winctrls.h"
#include "shell/appadmin.h"

class TBassSynth2;
class TCvnHV;
class TEdgeInfoPanel;
class TfrNoteInput;
class TTimer;
class TVKeyboard2;

class TfrTrainingEnvelope : public TFrame {
public:
  using TrainerPtr = TEnvelopeTrainer::Ptr<TEnvelopeTrainer>;

  // Made on parent, filling it and shown (the page hides it again), named
  // "EtFrame" + its handle text. Without a keyboard the frame makes its own
  // (keys 24 to 93).
  TfrTrainingEnvelope(TComponent* owner, TControl* parent, TrainerPtr trainer, TBassSynth2* synth,
                      TVKeyboard2* keyboard, TfrNoteInput* noteInput);
  ~TfrTrainingEnvelope() override;

  // ---- fields
  TTimer* Timer1 = nullptr;  // 1000 ms, enabled from creation
  TrainerPtr Trainer;
  TVKeyboard2* Keyboard = nullptr;
  TfrNoteInput* NoteInput = nullptr;
  TCvnHV* HV = nullptr;  // the trainer's guide view, owned as a component
  TEdgeInfoPanel* InfoPanel = nullptr;
  int64_t SilenceDeadline = 0;  // tick after which the samples go silent; 0 none
  TAdminUpdateUI OnUpdateUI;    // the page's UPDATEUI

  // The trainer has a running edge.
  bool ACTIVE();
  // Automatic or Manual mode.
  bool CANSTART();
  // Starts a stopped trainer with its first question; false when it runs.
  bool START();
  // Whether the trainer was running.
  bool STOP();
  // The timer's work at once (the page calls it every 100 ms).
  void TICK() { Timer1Timer(nullptr); }
  // Whether the command was the trainer's or the frame's.
  bool DOCMD(const std::string& command);
  void HVCLICK(TObject* viewer, const std::string& url, bool& handled);
  // Repaints the trainer, reloads its status text, then tells the page with
  // the frame as sender.
  void UPDATEUI(TObject* sender, int64_t code, int64_t value);
  void UPDATEUI(int64_t code, int64_t value) { UPDATEUI(this, code, value); }
  void ONVKEY(TObject* keyboard, TMouseButton button, int32_t key);
  void ONPITCHREC(int32_t event, int32_t value, const std::string& text);
  // 4 plays the note and answers it, 6 silences it.
  void LMUSER(int64_t code, int64_t value) override;
  void ONTRAINEREVENT(TEnvelopeTrainer* trainer, TTrainerEvent event, TObject* object) {}
  void Timer1Timer(TObject* sender);

  // The keyboard operations the trainer's instrument bridge uses.
  static TAxeKeyboardOps KEYBOARDOPS();
};
