// System colours: a TColor whose top byte is $80 names a role of the
// application palette by the index in its low byte; clDefault stands for the
// window background.
#pragma once

#include "platform/system/system_types.h"

inline constexpr TColor clDefault = 0x20000000;
// No colour: a control given it shows its parent's colour instead.
inline constexpr TColor clNone = 0x1FFFFFFF;
// System colours of the 3-D frames and of disabled text.
inline constexpr TColor clBtnShadow = static_cast<TColor>(0x80000010u);
inline constexpr TColor clGrayText = static_cast<TColor>(0x80000011u);
inline constexpr TColor clBtnHighlight = static_cast<TColor>(0x80000014u);

// Whether c is a system colour or clDefault rather than plain RGB.
bool ISSYSTEMCOLOR(TColor c);

// Plain $00BBGGRR for any TColor: RGB values pass unchanged (top byte
// cleared), system colours and clDefault come from the application palette,
// an unknown system index gives black.
TColor ColorToRGB(TColor c);
