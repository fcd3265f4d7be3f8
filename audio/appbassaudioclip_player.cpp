// The note-sample player: one decoded clip per note, started from memory.
// Its notes may be decoded on a thread of its own (TNoteDecoder): the thread
// reads and decodes files and touches no clip; what it made goes back to the
// main thread, where the clips take it, by a posted call (or at once, where
// the main thread needs a note first). The player stops and joins the thread
// before its clips go.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "audio/appbassaudioclip.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_thread.h"

class TClipPlayer::TNoteDecoder : public platform::TThread {
public:
  struct TDone {
    std::string Id, Path;
    TAudioClip::TDecodedFile File;
  };

  TNoteDecoder(std::function<void(const std::string&)> onDecode, std::function<void()> handOver)
      : onDecode_(std::move(onDecode)), handOver_(std::move(handOver)) {}
  ~TNoteDecoder() override { Stop(); }

  void Queue(const std::string& id, const std::string& path) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      jobs_.push_back({id, path});
    }
    changed_.notify_all();
  }

  // Main thread: the note's decoding, taken from the done ones, or taken off
  // the queue and made here, or waited for where it runs; false when the
  // note has none left to hand over.
  bool Claim(const std::string& id, std::string& path, TAudioClip::TDecodedFile& file) {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
      for (auto it = done_.begin(); it != done_.end(); ++it) {
        if (it->Id != id) continue;
        path = it->Path;
        file = std::move(it->File);
        done_.erase(it);
        return true;
      }
      for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        if (it->Id != id) continue;
        path = it->Path;
        jobs_.erase(it);
        lock.unlock();
        file = TAudioClip::DECODEFILE(path);
        return true;
      }
      if (current_ != id) return false;
      changed_.wait(lock);
    }
  }

  std::vector<TDone> TakeDone() {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<TDone> out(std::make_move_iterator(done_.begin()), std::make_move_iterator(done_.end()));
    done_.clear();
    return out;
  }

  // Waits until nothing is queued or being decoded.
  void WaitIdle() {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [this] { return stop_ || (jobs_.empty() && current_.empty()); });
  }

  int32_t Pending() const {
    std::lock_guard<std::mutex> lock(lock_);
    return int32_t(jobs_.size() + done_.size() + (current_.empty() ? 0 : 1));
  }

  // Forgets the queue and joins the thread (after the file it decodes).
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
      jobs_.clear();
    }
    changed_.notify_all();
    Terminate();
    WaitFor();
  }

protected:
  void Execute() override {
    for (;;) {
      TJob job;
      {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        current_ = job.Id;
      }
      if (onDecode_) onDecode_(job.Path);
      TAudioClip::TDecodedFile file = TAudioClip::DECODEFILE(job.Path);
      bool first = false;
      {
        std::lock_guard<std::mutex> lock(lock_);
        done_.push_back({job.Id, job.Path, std::move(file)});
        current_.clear();
        first = done_.size() == 1;
      }
      changed_.notify_all();
      // One hand-over takes all that is done by then.
      if (first) handOver_();
    }
  }

private:
  struct TJob {
    std::string Id, Path;
  };
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<TJob> jobs_;
  std::vector<TDone> done_;
  std::string current_;
  bool stop_ = false;
  const std::function<void(const std::string&)> onDecode_;
  const std::function<void()> handOver_;
};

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
  tellUnusable();
}

void TClipPlayer::LOAD(int32_t note, int32_t layer, const std::string& filename) {
  if (note < 10 || !FILEEXISTS_W(filename)) return;
  if (!Clips) Clips = TXMLNode::CREATE<TClipList>("clips");
  if (TAudioClip* clip = find(note, layer)) {
    const std::string id = clip->Name;
    if (silent_.erase(id) == 0) {
      // In reserve, should the note's own file not decode.
      reserve_[id].push_back(filename);
    } else if (decoder_ && MEDIAFILEKIND(filename) == mfkAudio) {
      // A note whose files so far did not decode: this one is tried.
      decoder_->Queue(id, filename);
    } else if (!clip->LOAD(filename)) {
      failed(clip, filename);
    }
    return;
  }
  std::unique_ptr<TXMLNode> made = Clips->CREATENODE(NOTEID(note, layer), Clips.get());
  auto* clip = dynamic_cast<TAudioClip*>(made.get());
  if (!clip) return;
  clip->Name = NOTEID(note, layer);
  if (DecodeInBackground && MEDIAFILEKIND(filename) == mfkAudio && !decoder_) {
    std::weak_ptr<int> alive = alive_;
    auto decoder = std::make_unique<TNoteDecoder>(OnDecode, [this, alive] {
      platform::Application().QueueCall([this, alive] {
        if (alive.lock()) takeDecoded();
      });
    });
    if (decoder->Start()) decoder_ = std::move(decoder);
  }
  if (DecodeInBackground && decoder_ && MEDIAFILEKIND(filename) == mfkAudio) {
    decoder_->Queue(clip->Name, filename);
    Clips->ADDNODE(std::move(made));
  } else {
    const bool loaded = clip->LOAD(filename);
    Clips->ADDNODE(std::move(made));
    if (!loaded) failed(clip, filename);
  }
}

void TClipPlayer::failed(TAudioClip* clip, const std::string& path) {
  std::string reason = clip->LOADERROR();
  if (reason.empty()) reason = "not decoded";
  unusable_.push_back({path, reason});
  _ERROR("Note sample not used: " + path + ": " + reason);
  auto it = reserve_.find(clip->Name);
  if (it == reserve_.end() || it->second.empty()) {
    // Silent until a file of its pitch that decodes is loaded.
    silent_.insert(clip->Name);
    return;
  }
  const std::string next = it->second.front();
  it->second.pop_front();
  _LOG("The note " + clip->Name + " plays " + next);
  if (decoder_ && MEDIAFILEKIND(next) == mfkAudio) {
    decoder_->Queue(clip->Name, next);
    return;
  }
  // At once, until a file of the pitch decodes.
  if (!clip->LOAD(next)) failed(clip, next);
}

void TClipPlayer::tellUnusable() {
  if (unusable_.empty() || PENDINGSAMPLES() > 0) return;
  std::vector<TUnusableFile> files = std::move(unusable_);
  unusable_.clear();
  if (OnUnusable) OnUnusable(files);
}

TAudioClip* TClipPlayer::ready(int32_t note, int32_t layer) {
  TAudioClip* clip = find(note, layer);
  if (!clip || !decoder_) return clip;
  std::string path;
  TAudioClip::TDecodedFile file;
  // A file that does not decode queues the next of its pitch, taken here
  // too, as far as one decodes.
  while (decoder_->Claim(clip->Name, path, file)) {
    if (clip->LOADDECODED(path, std::move(file))) break;
    failed(clip, path);
    file = TAudioClip::TDecodedFile();
  }
  tellUnusable();
  return clip;
}

void TClipPlayer::takeDecoded() {
  if (!decoder_) return;
  for (TNoteDecoder::TDone& done : decoder_->TakeDone()) {
    auto* clip = Clips ? dynamic_cast<TAudioClip*>(Clips->FINDCHILD(done.Id)) : nullptr;
    if (clip && !clip->LOADDECODED(done.Path, std::move(done.File))) failed(clip, done.Path);
  }
  tellUnusable();
}

void TClipPlayer::WAITFORSAMPLES() {
  if (!decoder_) return;
  decoder_->WaitIdle();
  takeDecoded();
}

int32_t TClipPlayer::PENDINGSAMPLES() const { return decoder_ ? decoder_->Pending() : 0; }

void TClipPlayer::stopDecoding() {
  if (!decoder_) return;
  decoder_->Stop();
  decoder_.reset();
}

void TClipPlayer::PLAY(int32_t note, int32_t layer, int32_t volume) {
  TAudioClip* clip = volume <= 0 ? find(note, layer) : ready(note, layer);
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

void TClipPlayer::CLEAR() {
  stopDecoding();
  Clips.reset();
  reserve_.clear();
  silent_.clear();
  unusable_.clear();
}

void TClipPlayer::LOG(const std::string& text) {
  if (OnLog) OnLog(text);
}
