// Posted user messages: a code and a value delivered to a control's LMUSER
// at a later pass of the event loop, in posting order. A message posted
// while one is being handled waits for the next pass; a control freed
// before delivery gets nothing.
#pragma once

#include <cstdint>

class TControl;

// The framework's user message number.
constexpr uint32_t LM_USER = 1024;

namespace platform {
// Posts (code, value) to the control; nothing for nullptr.
void PostUserMessage(TControl* target, int64_t code, int64_t value);
// Sends (code, value) to the control now (its LMUSERSENT) and answers the
// handler's result; 0 for nullptr.
int64_t SendUserMessage(TControl* target, int64_t code, int64_t value);
}  // namespace platform
