#include "platform/gui/gui_messages.h"

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"

namespace platform {

void PostUserMessage(TControl* target, int64_t code, int64_t value) {
  if (!target) return;
  // The handle, not the pointer, crosses the wait: a control freed before
  // delivery is not found any more.
  const uint64_t handle = target->Handle();
  Application().QueueCall([handle, code, value]() {
    if (auto* control = dynamic_cast<TControl*>(TObject::FromHandle(handle)))
      control->LMUSER(code, value);
  });
}

int64_t SendUserMessage(TControl* target, int64_t code, int64_t value) {
  return target ? target->LMUSERSENT(code, value) : 0;
}

}  // namespace platform
