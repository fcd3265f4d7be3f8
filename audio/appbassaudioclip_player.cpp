// The note-sample player: one decoded clip per note, started from memory.
#include <algorithm>
#include <cstdint>

#include "audio/appbassaudioclip.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"

TClipPlayer::TClipPlayer(TComponent* owner) : TComponent(owner) {}

TClipPlayer::~TClipPlayer() { CLEAR(); }

std::string TClipPlayer::NOTEID(int32_t note, int32_t layer) {
  return "M" + std::to_string(note) + "_" + std::to_string(layer);
}

int32_t TClipPlayer::NOTEOFNAME(const std::string& name) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const auto first = std::find_if(name.begin(), name.end(), isDigit);
  if (first == name.end()) return 0;
  int64_t n = 0;
  for (auto it = first; it != name.end() && isDigit(*it); ++it) {
    n = n * 10 + (*it - '0');
    if (n > INT32_MAX) return 0;  // no note has such a number
  }
  if (n > 10) return int32_t(n);
  // An octave: the pitch name stands right before it.
  std::string pitch(name.begin(), first);
  int32_t accidental = 0;
  if (!pitch.empty() && (pitch.back() == '#' || pitch.back() == 'b')) {
    accidental = pitch.back() == '#' ? 1 : -1;
    pitch.pop_back();
  }
  if (pitch.empty()) return 0;
  static const int32_t kLetters[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  const char letter = pitch.back();
  if (letter < 'A' || letter > 'G') return 0;
  return int32_t(n) * 12 + 12 + kLetters[letter - 'A'] + accidental;
}

TAudioClip* TClipPlayer::find(int32_t note, int32_t layer) const {
  if (!Clips) return nullptr;
  return dynamic_cast<TAudioClip*>(Clips->FINDCHILD(NOTEID(note, layer)));
}

void TClipPlayer::logFolder(const std::string& text) {
  if (OnLog)
    OnLog(text);
  else
    _LOG(text);
}

void TClipPlayer::LOADFOLDER(const std::string& folder, const std::string& mask, int32_t layer) {
  if (!DIREXISTS_W(folder)) {
    logFolder("Samples dir not found: " + folder);
    return;
  }
  const int32_t before = CLIPCOUNT();
  TXmlFilePtr<TXmlFileList> list = GETFILELISTXML(folder, "", mask, 0, 0x80004);
  for (int32_t i = 0; i < list->Count(); ++i) {
    const std::string path = WIDETOUTF8(list->PATHW(i));
    if (path.empty()) continue;
    LOAD(NOTEOFNAME(EXTRACTFILENAME_W(path, true)), layer, path);
  }
  logFolder(std::to_string(CLIPCOUNT() - before) + " samples loaded from dir: " + folder);
}

void TClipPlayer::LOAD(int32_t note, int32_t layer, const std::string& filename) {
  if (note < 10 || !FILEEXISTS_W(filename)) return;
  if (!Clips) Clips = TXMLNode::CREATE<TClipList>("clips");
  if (find(note, layer)) return;
  std::unique_ptr<TXMLNode> made = Clips->CREATENODE(NOTEID(note, layer), Clips.get());
  auto* clip = dynamic_cast<TAudioClip*>(made.get());
  if (!clip) return;
  clip->Name = NOTEID(note, layer);
  clip->LOAD(filename);
  Clips->ADDNODE(std::move(made));
}

void TClipPlayer::PLAY(int32_t note, int32_t layer, int32_t volume) {
  TAudioClip* clip = find(note, layer);
  if (!clip) return;
  if (volume <= 0) {
    clip->STOP();
    LOG("Silence clip " + clip->Name);
    return;
  }
  clip->SETVOL100(volume);
  clip->PLAY(cpmWhole, true, 0);
  LOG("Play (Vol=" + std::to_string(volume) + ") clip " + clip->Name);
}

void TClipPlayer::SETVOL100(int32_t v) {
  Volume = std::clamp(v, 0, 100);
  if (!Clips) return;
  for (TXMLNode* child : Clips->Children())
    if (auto* clip = dynamic_cast<TAudioClip*>(child)) clip->SETVOL100(Volume);
}

int32_t TClipPlayer::CLIPCOUNT() const { return Clips ? Clips->Count() : 0; }

void TClipPlayer::CLEAR() { Clips.reset(); }

void TClipPlayer::LOG(const std::string& text) {
  if (OnLog) OnLog(text);
}
