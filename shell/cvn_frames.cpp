#include "shell/cvn_frames.h"

#include <algorithm>

#include "foundation/appdebug.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_messages.h"
#include "shell/appadmin.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_tabs.h"

TFrameList FRAMES;

TCvnFrame* GETFRAMES(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(FRAMES.size())) return nullptr;
  return FRAMES[static_cast<size_t>(index)];
}

TCvnFrame::TCvnFrame(TComponent* owner) : TFrame(owner) {
  // A page is hidden until it is shown.
  SetVisible(false);
}

void TCvnFrame::CREATED() {
  const std::string cls = ClassName();
  SetName(cls.substr(cls.empty() ? 0 : 1) + "_" + std::to_string(Handle()));
  if (auto* parent = dynamic_cast<TControl*>(Owner())) SetParent(parent);
  if (CVNADMIN) CVNADMIN->APPLYFONT(0);
  FRAMES.push_back(this);
  ONCREATE();
  ONTHEME();
  ONLANGUAGE();
}

TCvnFrame::~TCvnFrame() {
  FRAMES.erase(std::remove(FRAMES.begin(), FRAMES.end(), this), FRAMES.end());
  ONDESTROY();
  FTemp.reset();
}

void TCvnFrame::ONLOADHV(std::vector<std::string>& lines) {
  if (TAppAdmin* admin = ADMIN()) admin->ONLOADHV(std::string(), lines);
}

void TCvnFrame::ONCREATE() {
  // Double buffering and the user's colour scheme come with the page base's
  // own work; the toolkit paints through a back buffer anyway.
  SetDoubleBuffered(true);
}

void TCvnFrame::ONLANGUAGE() { RELOADHV(1); }

void TCvnFrame::ONDEACTIVATE() { STOP(); }

bool TCvnFrame::START() {
  const bool was = FPlaying;
  FPlaying = true;
  return !was;
}

bool TCvnFrame::STOP() {
  const bool was = FPlaying;
  FPlaying = false;
  return was;
}

int64_t TCvnFrame::ONMESSAGE(int32_t code, int64_t value) {
  if (code == 301) LOADHV(value == 1);
  return 0;
}

void TCvnFrame::RELOADHV(int64_t value) { POSTMESSAGE(301, value); }

void TCvnFrame::HIDE() {
  if (!Visible()) return;
  ONDEACTIVATE();
  STOP();
  SetVisible(false);
}

void TCvnFrame::SHOW() {
  if (Visible()) return;
  SetVisible(true);
  ONACTIVATE();
}

void TCvnFrame::LOADHV(bool) {}

TXMLNode* TCvnFrame::TEMP() {
  if (!FTemp) FTemp = TXMLNode::CREATE("temp");
  return FTemp.get();
}

TAppAdmin* TCvnFrame::ADMIN() {
  if (!adminLooked_) {
    adminLooked_ = true;
    for (int i = 0; i < ComponentCount() && !admin_; ++i)
      admin_ = dynamic_cast<TCvnAppAdmin*>(Components(i));
  }
  return admin_;
}

bool TCvnFrame::ISSHOWING() const {
  const TControl* mainForm = platform::Application().MainForm();
  for (const TControl* c = this; c; c = c->Parent()) {
    if (!c->Visible()) return false;
    if (c == mainForm) return true;
  }
  return false;
}

void TCvnFrame::POSTMESSAGE(int32_t code, int64_t value) {
  platform::PostUserMessage(this, code, value);
}

void TCvnFrame::LMUSER(int64_t code, int64_t value) {
  if (code == 302) {
    ONFORM(TEMP()->FOCN("html_form"));
    return;
  }
  ONMESSAGE(static_cast<int32_t>(code), value);
}

TCvnFrame* FINDFRAME(TTabInfo* tabInfo) {
  if (!tabInfo || !TABINFOOK(tabInfo->Handle())) return nullptr;
  for (TCvnFrame* frame : FRAMES) {
    if (auto* module = dynamic_cast<TCvnModule*>(frame)) {
      TTabInfo* own = module->GETTABINFO();
      if (own && own->Name == tabInfo->Name) return frame;
    }
    if (frame->Name() == tabInfo->Name) return frame;
  }
  return nullptr;
}

void APPLYFRAMETHEME() {
  const TFrameList frames = FRAMES;
  for (TCvnFrame* frame : frames) {
    try {
      frame->ONTHEME();
    } catch (...) {
      _EXCEPT("Frame ApplyTheme");
    }
  }
}
