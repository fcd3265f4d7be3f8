// The home page's "Mailbox" page: empty for now; nothing to reload after a
// synchronisation.
#pragma once

#include "shell/cvn_frames.h"

class TCvnHomeMailbox : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;

  bool RELOADSYNC() override { return false; }
};
