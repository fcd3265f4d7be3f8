// The clip's attached objects, loading and decoding, the "SYNC" chunk, and
// its title, length text and volume.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include "audio/appbass.h"
#include "audio/appbassaudioclip.h"
#include "audio/appspeedcurve.h"
#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/sound/sound.h"

namespace snd = platform::sound;

int64_t TAudioClip::MaxValues = int64_t(1) << 29;

TAudioClip::TAudioClip() = default;

TAudioClip::~TAudioClip() { UNLOAD(true); }

std::unique_ptr<TXMLNode> TAudioClip::CREATENODE(const std::string& name, TXMLNode* parent) {
  if (parent && parent != this && parent->Parent == this && parent->Name == "presets")
    return TXMLNode::CREATE<TPreset>(name);
  if (name == "finger_syncer") return TXMLNode::CREATE<TFingerSyncer>(name);
  return GETXMLNODE(name);
}

// ------------------------------------------------------------ attached objects

TMacVideo* TAudioClip::VIDEOPLAYER() const {
  return dynamic_cast<TMacVideo*>(TObject::FromHandle(VideoPlayerHandle));
}

void TAudioClip::SETVIDEOPLAYER(TMacVideo* player) { VideoPlayerHandle = player ? player->Handle() : 0; }

TSpeedCurveData* TAudioClip::SPEEDCURVEDATA() const {
  return dynamic_cast<TSpeedCurveData*>(TObject::FromHandle(SpeedCurveDataHandle));
}

void TAudioClip::SETSPEEDCURVEDATA(TSpeedCurveData* data) {
  SpeedCurveDataHandle = data ? data->Handle() : 0;
}

// ------------------------------------------------------------ loading

namespace {

// The 32-bit little-endian number at p.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The limit in whole minutes of a format (44.1 kHz stereo when unknown).
int64_t limitMinutes(int32_t rate, int32_t channels) {
  if (rate < 1 || channels < 1) {
    rate = 44100;
    channels = 2;
  }
  return TAudioClip::MaxValues / (int64_t(rate) * channels) / 60;
}

std::string limitReason(int32_t rate, int32_t channels) {
  // The insert is put in here: without a string system _S answers its key.
  std::string text = _S("File too large to load (limit {1} minutes)");
  const size_t at = text.find("{1}");
  if (at != std::string::npos) text.replace(at, 3, std::to_string(limitMinutes(rate, channels)));
  return text;
}

}  // namespace

void TAudioClip::refuse(const std::string& file, const std::string& reason) {
  loadError_ = reason;
  _ERROR("Clip.Load: " + file + ": " + reason);
}

bool TAudioClip::loadVideo(const std::string& name) {
  TMacVideo* player = VIDEOPLAYER();
  if (!player) {
    _ERROR("Clip.LoadVideoPlayer = nil");
    return false;
  }
  bool loaded = false;
  try {
    player->OnUpdateUI = OnUpdateUI;
    player->LOAD(name);
    loaded = player->ISLOADED();
    TWinControl* host = player->HostControl;
    if (loaded) {
      if (host) {
        host->SetVisible(true);
        // Fills its parent (the controls have no alignment of their own).
        if (TControl* parent = host->Parent()) host->SetBounds(0, 0, parent->Width(), parent->Height());
      }
      LengthMsec = player->LENGTHMSEC();
      LengthSec = double(LengthMsec / 1000);
      LengthUsec = LengthMsec * 1000;
      storeProperties("V");
    } else {
      if (host) host->SetVisible(false);
      LengthMsec = 0;
      LengthSec = 0;
      LengthUsec = 0;
    }
  } catch (...) {
    _ERROR("clip.LoadVideoPlayer " + name);
    loaded = false;
  }
  return loaded;
}

bool TAudioClip::LOAD(const std::string& filename) {
  std::string name = filename;
  if (name.empty() || !FILEEXISTS_W(name)) name = FILENAME();
  loadError_.clear();
  if (name.empty() || !FILEEXISTS_W(name)) {
    refuse(name, _S("File not found"));
    return false;
  }
  if (MEDIAFILEKIND(name) != mfkAudio && loadVideo(name)) return true;

  const int64_t size = GETFILESIZE_W(name);
  if (size > MaxFileBytes) {
    refuse(name, limitReason(0, 0));
    return false;
  }
  auto stream = std::make_unique<TMemoryStream>();
  bool read = false;
  try {
    read = stream->LoadFromFile(name);
  } catch (const std::bad_alloc&) {
    read = false;
  }
  if (!read) {
    refuse(name, _S("File not found"));
    return false;
  }
  if (LOAD(std::move(stream))) return true;
  _ERROR("Clip.Load: " + name + ": " + loadError_);
  return false;
}

bool TAudioClip::LOAD(std::unique_ptr<TMemoryStream> stream) {
  UNLOAD(false);
  loadError_.clear();
  if (!stream) {
    loadError_ = "empty file";
    return false;
  }
  snd::TDecodedAudio decoded;
  std::string reason;
  const auto* image = reinterpret_cast<const uint8_t*>(stream->Memory());
  const size_t size = stream->Bytes().size();
  bool ok = false;
  try {
    ok = snd::DecodeAudio(image, size, decoded, reason, size_t(std::max<int64_t>(MaxValues, 0)));
  } catch (const std::bad_alloc&) {
    ok = false;
    reason = "out of memory";
  }
  return takeDecoded(ok, std::move(decoded), reason, image, size);
}

TAudioClip::TDecodedFile TAudioClip::DECODEFILE(const std::string& filename) {
  TDecodedFile file;
  if (filename.empty() || !FILEEXISTS_W(filename)) {
    file.Missing = true;
    return file;
  }
  if (GETFILESIZE_W(filename) > MaxFileBytes) {
    file.TooLarge = true;
    return file;
  }
  TMemoryStream stream;
  try {
    file.Missing = !stream.LoadFromFile(filename);
  } catch (const std::bad_alloc&) {
    file.Missing = true;
  }
  if (file.Missing) return file;
  const auto* image = reinterpret_cast<const uint8_t*>(stream.Memory());
  const size_t size = stream.Bytes().size();
  try {
    file.Decoded = snd::DecodeAudio(image, size, file.Audio, file.Reason,
                                    size_t(std::max<int64_t>(MaxValues, 0)));
    if (file.Decoded && size >= 12 && std::memcmp(image, "RIFF", 4) == 0 &&
        std::memcmp(image + 8, "WAVE", 4) == 0)
      file.WaveImage.assign(image, image + size);
  } catch (const std::bad_alloc&) {
    file.Decoded = false;
    file.Reason = "out of memory";
  }
  return file;
}

bool TAudioClip::LOADDECODED(const std::string& filename, TDecodedFile&& file) {
  loadError_.clear();
  if (file.Missing) {
    refuse(filename, _S("File not found"));
    return false;
  }
  if (file.TooLarge) {
    refuse(filename, limitReason(0, 0));
    return false;
  }
  UNLOAD(false);
  loadError_.clear();
  const std::vector<uint8_t> image = std::move(file.WaveImage);
  if (takeDecoded(file.Decoded, std::move(file.Audio), file.Reason, image.data(), image.size()))
    return true;
  _ERROR("Clip.Load: " + filename + ": " + loadError_);
  return false;
}

bool TAudioClip::takeDecoded(bool ok, snd::TDecodedAudio&& decoded, const std::string& reason,
                             const uint8_t* image, size_t size) {
  if (!ok) {
    loadError_ = decoded.OverLimit ? limitReason(decoded.Rate, decoded.Channels) : reason;
    return false;
  }
  if (image && size > 0) LOADSYNCDATA(image, size);

  ChannelInfo.Freq = decoded.Rate;
  ChannelInfo.Chans = decoded.Channels;
  ChannelInfo.Flags = 0;
  Pcm = std::move(decoded.Pcm);
  SampleCount = int64_t(Pcm.size());
  const int64_t perSecond = int64_t(ChannelInfo.Chans) * ChannelInfo.Freq;
  if (perSecond < 1) {
    LengthSec = 0;
    LengthMsec = 0;
    LengthUsec = 0;
  } else {
    LengthSec = double(SampleCount) / double(perSecond);
    LengthMsec = SampleCount * 1000 / perSecond;
    LengthUsec = SampleCount * 1000000 / perSecond;
    storeProperties("A");
  }
  return true;
}

void TAudioClip::storeProperties(const std::string& kind) {
  if (GETATTRIBUTEDEF("lms", 0) == LengthMsec && GETATTRIBUTE("av") == kind) return;
  if (LengthMsec > 0) SETATTRIBUTEINT("lms", LengthMsec);
  SETATTRIBUTE("av", kind);
  saveFile();
}

void TAudioClip::LOADSYNCDATA(const uint8_t* image, size_t size) {
  if (!image || size < 100 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
    return;
  const uint64_t end = size;
  uint64_t at = 12;
  std::string text;
  bool found = false;
  // A chunk counts only with its header and its whole claimed size inside
  // the image; the offsets are 64-bit, so no size wraps them.
  while (at + 10 <= end) {
    const uint32_t chunkSize = le32(image + at + 4);
    const bool isSync = std::memcmp(image + at, "SYNC", 4) == 0;
    if (at + 8 + uint64_t(chunkSize) > end) {
      _WARNING("LoadSync: chunk beyond the end of the file");
      return;
    }
    if (isSync) {
      text.assign(reinterpret_cast<const char*>(image + at + 8), chunkSize);
      found = true;
      break;
    }
    at += 8 + uint64_t(chunkSize) + (chunkSize & 1u);
  }
  if (!found) return;

  TXMLNode* sync = FOCN("sync");
  std::string error;
  if (!sync->SETSOURCE(text, error)) {
    _ERROR("LoadSync: " + error);
    DELETENODE(sync);
    return;
  }
  sync->Name = "sync";
  TXMLNode* preset = CURRENTPRESET();
  for (TXMLNode* child : sync->Children()) {
    if (child->Name == "title")
      FOCN("title")->SETVALUE(child->Value);
    else
      preset->FOCN(child->Name)->SETVALUE(child->Value);
  }
}

void TAudioClip::UNLOAD(bool keepVideo) {
  STOP();
  ChannelInfo = TClipChannelInfo{};
  std::vector<int16_t>().swap(Pcm);
  SampleCount = 0;
  LengthSec = 0;
  LengthMsec = 0;
  LengthUsec = 0;
  FREEZOOMSAMPLES();
  FREEDISPSAMPLES();
  FREEWORKSAMPLES();
  if (!keepVideo) {
    if (TMacVideo* player = VIDEOPLAYER()) {
      try {
        player->UNLOAD();
      } catch (...) {
        _ERROR("VideoPlayer.Unload");
      }
    }
  }
}

// ------------------------------------------------------------ properties

bool TAudioClip::ISLOADED() { return !Pcm.empty() || ISVIDEO(); }

bool TAudioClip::ISVIDEO() {
  TMacVideo* player = VIDEOPLAYER();
  return player && player->ISLOADED();
}

std::string TAudioClip::FILENAME() { return VAL("filename"); }

bool TAudioClip::ISMISSINGFILE() {
  const std::string file = FILENAME();
  return !file.empty() && !FILEEXISTS_W(file);
}

std::string TAudioClip::GETTITLE() {
  const std::string title = VAL("info>title");
  return title.empty() ? VAL("title") : title;
}

void TAudioClip::SETTITLE(const std::string& title) {
  FOCN("info>title")->SETVALUE(title);
  saveFile();
}

bool TAudioClip::RENAME() {
  const std::string old = GETTITLE();
  std::string answer = old;
  if (!platform::InputQuery(_S("Rename"), _S("New title"), answer)) return false;
  answer = TRIMCR(answer);
  if (answer.empty() || answer == old) return false;
  SETTITLE(answer);
  DOUPDATEUI(2007, 0);
  return true;
}

std::string TAudioClip::LENGTHSTR() {
  const int64_t ms = GETATTRIBUTEDEF("lms", 0);
  if (ms <= 0) return "-";
  if (ms < 1000) return std::to_string(ms) + "ms";
  const int64_t s = ms / 1000;
  char text[48];
  if (s >= 3600)
    std::snprintf(text, sizeof(text), "%lld:%.2d:%.2d", (long long)(s / 3600), int(s / 60 % 60), int(s % 60));
  else
    std::snprintf(text, sizeof(text), "%.2d:%.2d", int(s / 60), int(s % 60));
  return text;
}

void TAudioClip::SETVOL100(int32_t v) {
  Volume = std::clamp(v, 0, 100);
  for (uint32_t handle : {SampleChannel, TempoStream, Sample})
    if (handle) BASSSETCHANNELVOL100(handle, Volume, true);
  if (ISVIDEO()) VIDEOPLAYER()->SETVOL100(Volume);
}

int64_t TAudioClip::DOUPDATEUI(int32_t code, int64_t argument) {
  return OnUpdateUI ? OnUpdateUI(this, code, argument) : 0;
}

void TAudioClip::saveFile() { PARENTSAVEFILE(); }

void TAudioClip::changed() {
  if (OnChange) OnChange(this);
}
