// The multimedia backend of the video layer, chosen before the toolkit's
// application object is made: GStreamer (the toolkit's FFmpeg backend
// crashes on a machine without an audio device).
#pragma once

#include <cstdlib>

namespace platform {

inline void PINVIDEOBACKEND() { setenv("QT_MEDIA_BACKEND", "gstreamer", 1); }

}  // namespace platform
