#include "eartraining/et_clip_player.h"

#include <algorithm>
#include <string>
#include <vector>

#include "audio/appbassaudioclip.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "shell/cvn_userdata.h"

TClipPlayer* CLIPPLAYER = nullptr;

namespace {

std::string& Sounding() {
  static std::string list;
  return list;
}

// The unit's player: when its owner frees it, the global lets go of it.
class TEtClipPlayer : public TClipPlayer {
public:
  using TClipPlayer::TClipPlayer;
  ~TEtClipPlayer() override {
    if (CLIPPLAYER == this) {
      CLIPPLAYER = nullptr;
      Sounding().clear();
    }
  }
};

// The user's own note samples that could not be played are told once, by
// name, with the folder they lie in; the log has each reason.
void TellUnusable(const std::vector<TClipPlayer::TUnusableFile>& files) {
  const std::string own = DIRCUSTOMNOTES;
  std::string names;
  for (const TClipPlayer::TUnusableFile& f : files)
    if (!own.empty() && f.File.rfind(own, 0) == 0) names += (names.empty() ? "" : ", ") + f.File.substr(own.size());
  if (names.empty()) return;
  ADDFILENOTE({{"These note samples in {2} could not be played: {1}. The bundled notes of their pitches play "
                "instead; the log says why.",
                {names, DIRNOSLASH(own)}}});
}

void LoadNotes(const std::string& folder) {
  if (folder.empty() || CLIPPLAYER->CLIPCOUNT() >= 50) return;
  CLIPPLAYER->LOADFOLDER(folder, "*.mp3", 0);
}

}  // namespace

void CREATECLIPPLAYER() {
  if (CLIPPLAYER) return;
  CLIPPLAYER = new TEtClipPlayer(platform::Application().MainForm());
  // The notes are decoded on the player's thread: the page shows meanwhile,
  // and a note played before its turn is decoded first.
  CLIPPLAYER->DecodeInBackground = true;
  CLIPPLAYER->OnUnusable = TellUnusable;
  LoadNotes(DIRCUSTOMNOTES);
  const std::string resources = MACAPPRESOURCES();
  if (!resources.empty()) LoadNotes(resources + "notes/");
  CLIPPLAYER->SETVOL100(50);
}

void PLAYCLIPVOL100(int32_t note, int32_t vol100) {
  if (APPCLOSING(false) || !CLIPPLAYER) return;
  std::string& list = Sounding();
  if (note <= 0) {
    for (unsigned char c : list) CLIPPLAYER->PLAY(c, 0, 0);
    list.clear();
    return;
  }
  if (vol100 > 0) {
    CLIPPLAYER->PLAY(note, 0, vol100);
    if (note < 256 && list.find(char(note)) == std::string::npos) list += char(note);
    return;
  }
  CLIPPLAYER->PLAY(note, 0, 0);
  if (note < 256) list.erase(std::remove(list.begin(), list.end(), char(note)), list.end());
}

void PLAYCLIP(int32_t note) {
  if (APPCLOSING(false) || !CLIPPLAYER) return;
  PLAYCLIPVOL100(note, CLIPPLAYER->Volume);
}

void SILENCECLIP(int32_t note) { PLAYCLIPVOL100(note, 0); }

void SILENCECLIPS() { PLAYCLIPVOL100(0, 0); }

std::string SOUNDINGCLIPS() { return Sounding(); }

void FREECLIPPLAYER() {
  delete CLIPPLAYER;  // leaves its owner's component list and clears the global
  CLIPPLAYER = nullptr;
  Sounding().clear();
}
