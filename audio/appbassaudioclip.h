// AppBassAudioClip: the user's clip list of the media trainer and its
// entries. The list is a node-tree file ("kxv_my_clips.xml") with one clip
// node per media file; a clip holds the file name, title and length and its
// presets: named sets of positions (section, fades, loop, cross-fades, beat
// marks) with their display settings, speed curve and fingering
// synchroniser.
//
// An audio clip decodes its whole file once into 16-bit PCM (positions are
// indices into it, counting the values of all channels); a video clip is
// played by the media trainer's video player and keeps its positions in
// milliseconds. The clip also makes the reduced sample arrays the waveform
// editor draws. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/appmacvideo.h"
#include "platform/sound/sound.h"
#include "foundation/appstreams.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_component.h"

class TAudioClip;
class TClipList;
class TFingerSyncer;
class TMacVideo;
class TPreset;
class TSpeedCurveData;

// ------------------------------------------------------------ the file

class TClipsFile : public TXmlFile {
public:
  TClipsFile();
  ~TClipsFile() override;

  // The "clips" node, created when missing.
  TClipList* CLIPS();
  int32_t CLIPCOUNT();
  // The remembered clip; else the clip at "selected" when that is inside the
  // list (then remembered). A remembered clip that is gone is no selection.
  TAudioClip* GETSELECTEDCLIP();
  // Remembers the clip, stores its index in "selected" (removed for none)
  // and saves at once.
  void SETSELECTEDCLIP(TAudioClip* clip);
  // Adds a media file (none when it is missing or does not load); a file
  // already in the list answers its clip. The player, when given, plays
  // video files.
  TAudioClip* ADDCLIP(const std::string& filename, const std::string& title, TMacVideo* videoPlayer);
  // Marks the clips whose files are missing with "~error" "File not found".
  void VALIDATE();

  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;
  std::string CLASSNAME() const override { return "TClipsFile"; }

private:
  uint64_t selected_ = 0;  // handle of the remembered clip; 0 none
};

class TClipList : public TXMLNode {
public:
  // Clip i, or none outside the list.
  TAudioClip* GETCLIPDATA(int32_t i) const;

  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;
  std::string CLASSNAME() const override { return "TClipList"; }
};

// ------------------------------------------------------------ presets and fingering

class TPreset : public TXMLNode {
public:
  // Sets "title" and saves the containing file at once.
  void SETTITLE(const std::string& title) override;
  std::string CLASSNAME() const override { return "TPreset"; }
};

struct TFingerData {
  int32_t Finger = 0;  // 1..5
  std::string Data;
};

// One time window (begin inclusive, end exclusive, milliseconds) with the
// two texts that together form a mark string of the instrument view.
struct TPositionData {
  int64_t MsBegin = 0;
  int64_t MsEnd = 0;
  std::string Fingering1;
  std::string Fingering2;
  std::array<TFingerData, 5> Fingers;
  // Numbers the finger records 1 to 5 and empties everything else.
  void CLEAR();
};

class TFingerSyncer : public TXMLNode {
public:
  TFingerSyncer();
  ~TFingerSyncer() override;

  std::vector<TPositionData> Positions;
  int32_t Current = -1;  // index into Positions; -1 none
  int64_t Length = 0;    // positive: the lookup is enabled

  // The fingering due at ms: true when it changed (the texts are then the
  // new one; both empty: clear the marks).
  bool GETNEWFINGERING(int64_t ms, std::string& text1, std::string& text2);
  // Clears every record and empties the list.
  void UNLOAD();
  std::string CLASSNAME() const override { return "TFingerSyncer"; }
};

// ------------------------------------------------------------ the clip

// Mode of a playback (the playback code gives each its behaviour).
enum TClipPlayMode : int32_t {
  cpmWhole = 0,
  cpmFromHere = 1,
  cpmSection = 2,
  cpmSectionLoop = 3,
  cpmLoop = 4,
  cpmPreviewStart = 5,
  cpmPreviewEnd = 6,
  cpmSeamLong = 7,
  cpmSeamShort = 8,
  cpmFromSound = 9,
  cpmSpeedCurve = 10
};

// Format of the decoded file.
struct TClipChannelInfo {
  int32_t Freq = 0;
  int32_t Chans = 0;
  uint32_t Flags = 0;
};

using TOnClipSpeedCurve = std::function<void(TObject* sender, int32_t point, int32_t loop)>;
using TOnClipSync = std::function<void(int32_t kind, uint32_t sync, uint32_t channel, uint32_t data)>;

class TAudioClip : public TXMLNode {
public:
  TAudioClip();
  ~TAudioClip() override;

  // The most 16-bit values a clip holds (2^29, 1 GiB: 101 minutes of
  // 44.1 kHz stereo); longer files are refused. Tests lower it.
  static int64_t MaxValues;
  // Files larger than this are refused unread.
  static constexpr int64_t MaxFileBytes = int64_t(1) << 31;

  // ---- run-time state
  TClipChannelInfo ChannelInfo;
  int32_t Volume = 0;        // 0..100
  uint32_t SampleChannel = 0;
  uint32_t Sample = 0;
  double LengthSec = 0;
  int64_t LengthMsec = 0;
  int64_t LengthUsec = 0;
  bool Playing = false;
  int64_t DispStart = 0, DispEnd = 0;
  int64_t WorkStart = 0, WorkEnd = 0;
  int64_t VideoWinStart = 0, VideoWinEnd = 0;
  TClipPlayMode PlayMode = cpmWhole;
  int64_t BufferStart = 0;
  uint64_t LastTempoChangeTick = 0;
  float LastTempoFraction = 0;
  uint32_t PushStream = 0;
  uint32_t TempoStream = 0;
  int32_t BytesPushed = 0;
  int32_t CurveLoopCounter = 0;
  bool CurvePlaying = false;
  uint64_t SpeedCurveDataHandle = 0;  // TSpeedCurveData, not owned
  int32_t CurrentPoint = -1;
  int32_t DefaultFadeIn = 250;   // ms
  int32_t DefaultFadeOut = 500;  // ms
  TOnClipSpeedCurve OnSpeedCurve;
  int32_t MinSectionMsec = 1000;
  TOnClipSync OnSync;
  int64_t SampleCount = 0;
  int32_t ZoomOfZoomArray = 0;
  std::vector<int16_t> Pcm;
  int32_t ZoomLen = 0;
  std::vector<int8_t> ZoomSamples;
  int32_t DispWidth = 0;
  std::vector<int8_t> DispSamples;
  int32_t WorkWidth = 0;
  std::vector<int8_t> WorkSamples;
  TNotifyEvent OnChange;
  TMediaUpdateUI OnUpdateUI;
  uint64_t VideoPlayerHandle = 0;  // TMacVideo, not owned

  // The attached objects, looked up at each use (none once they are gone).
  TMacVideo* VIDEOPLAYER() const;
  void SETVIDEOPLAYER(TMacVideo* player);
  TSpeedCurveData* SPEEDCURVEDATA() const;
  void SETSPEEDCURVEDATA(TSpeedCurveData* data);

  // ---- loading and properties
  // Loads the named file, or "filename" when the name is empty or names no
  // file. False when nothing was loaded; LOADERROR then tells why.
  bool LOAD(const std::string& filename);
  // Decodes an in-memory file image, which is freed before the return.
  bool LOAD(std::unique_ptr<TMemoryStream> stream);
  // An audio file read and decoded apart from any clip, on any thread: what
  // LOADDECODED takes.
  struct TDecodedFile {
    bool Missing = false;   // not found, or not read
    bool TooLarge = false;  // refused unread
    bool Decoded = false;
    platform::sound::TDecodedAudio Audio;
    std::string Reason;             // the decoder's, when not decoded
    std::vector<uint8_t> WaveImage;  // a WAV file's image, for its "SYNC" chunk
  };
  static TDecodedFile DECODEFILE(const std::string& filename);
  // Main thread: the clip takes the audio file filename as decoded by
  // DECODEFILE; the same result, logs and error as LOAD(filename) of it.
  bool LOADDECODED(const std::string& filename, TDecodedFile&& file);
  // Empty after a good load, else the reason (translated).
  const std::string& LOADERROR() const { return loadError_; }
  void UNLOAD(bool keepVideo);
  // Reads the "SYNC" chunk of a WAV image into "sync", the fallback title
  // and the active preset.
  void LOADSYNCDATA(const uint8_t* image, size_t size);
  bool ISLOADED();
  bool ISOPEN() { return ISLOADED(); }
  bool ISVIDEO();
  bool ISVIDEOLOADED() { return ISVIDEO(); }
  bool STEREO() const { return ChannelInfo.Chans == 2; }
  bool ISMISSINGFILE();
  std::string FILENAME();
  std::string GETTITLE() override;
  void SETTITLE(const std::string& title) override;
  bool RENAME();
  std::string LENGTHSTR();
  void SETVOL100(int32_t v);
  // Stops playback (and a speed-curve run) and frees every play handle;
  // whether anything was playing.
  bool STOP();
  int64_t DOUPDATEUI(int32_t code, int64_t argument);

  // ---- playback
  // Builds the buffer of a mode and plays it: tempoChange 0 as a plain
  // sample at the recorded speed, any other percentage through a tempo
  // stream (once). False when nothing plays.
  bool PLAY(TClipPlayMode mode, bool stopFirst, float tempoChange);
  // Video: from position (ms) to the end; audio: mode 1 from position.
  bool PLAYFROMHERE(int64_t position);
  bool GETPLAYING();
  // True (after STOP) once a started plain sample channel has ended.
  bool GETSTOPPED();
  // The play position as a PCM index; a negative answer of the layer as is.
  int64_t SAMPLENOW();
  double SECNOW(bool absolute);
  // Plays the section repetition after repetition along the curve.
  bool PLAYSPEEDCURVE(TSpeedCurveData* data);
  // The owner's timer: starts the next repetition once the current one has
  // played 99.9 % of its data.
  void TICK();
  bool ISSPEEDCURVEPLAYING() const { return CurvePlaying; }
  // Played fraction of the tempo stream, 0..1 (a stall of over 100 ms
  // reads 0.9999).
  float TEMPOPOSITION01();
  // Raised-cosine (or linear) fades of the values from..to-1, in place.
  static void DOFADEIN(std::vector<int16_t>& buffer, int64_t from, int64_t to, bool linear);
  static void DOFADEOUT(std::vector<int16_t>& buffer, int64_t from, int64_t to, bool linear);
  // A play buffer of PCM from..to with its fades or the loop seam's
  // cross-fade; the start position, or -1 for nothing to play.
  int64_t EXPORTSAMPLES(std::vector<int16_t>& buffer, int64_t from, int64_t to, int64_t fadeIn,
                        int64_t fadeOut, int64_t crossBefore, int64_t crossAfter);
  float TempoChange = 0;  // of the last PLAY
  // Tempo streams of earlier repetitions still draining (each frees itself
  // and its source once its data is played).
  std::vector<uint32_t> DrainingStreams;

  // ---- conversions
  int64_t MSEC2SAMPLE(int64_t ms) const;
  int64_t SAMPLE2MSEC(int64_t s) const;

  // ---- presets and positions
  TXMLNode* PRESETS();
  TPreset* CURRENTPRESET();
  void LOADPRESET(const std::string& name);
  int64_t GETTX(int32_t id);
  void SETTX(int32_t id, int64_t value);
  void SETBEAT(int32_t n, int64_t position);
  bool HAST1T2();
  bool HASL1L2();
  int64_t SAMPLECLIPP1();
  int64_t SAMPLECLIPP2();
  int64_t SAMPLECLIPP3();
  int64_t SAMPLECLIPP4();
  int64_t SAMPLELOOPP1();
  int64_t SAMPLELOOPP2();
  int64_t SAMPLELOOPP3();
  int64_t SAMPLELOOPP4();
  int64_t SAMPLEP1();
  int64_t SAMPLEP2();
  int64_t SAMPLEP3();
  int64_t SAMPLEP4();
  int64_t SAMPLEMINP();
  int64_t SAMPLEMAXP();
  int64_t SAMPLECLIPLEN();
  int64_t MSECCLIPLEN();
  // Clamped to 0..sample count, made even for stereo.
  int64_t VALIDATEPOSITION(int64_t p) const;
  TXMLNode* BEATS(bool rebuild, bool create);
  int32_t GETDISPLAYMODE();
  void SETDISPLAYMODE(int32_t m);
  int32_t GETZOOM();
  void SETZOOM(int32_t z);
  bool GETUSEWORKAREA();
  void SETUSEWORKAREA(bool b);
  bool HASWORKAREA();
  int64_t GETWORKAREA(int32_t kind);
  TXMLNode* SPEEDCURVENODE();
  TFingerSyncer* FINGERSYNCER();

  // ---- reduced arrays for the waveform editor
  void LOADZOOMSAMPLES(int32_t minimumZoom, bool force);
  void UPDATEZOOMSAMPLES(bool force);
  void FREEZOOMSAMPLES();
  bool LOADDISPSAMPLES(int32_t width, bool force);
  void UPDATEDISPSAMPLES(bool force);
  void FREEDISPSAMPLES();
  int64_t DISPSAMPLERANGE() const;
  void LOADWORKSAMPLES(int32_t width, bool force);
  void FREEWORKSAMPLES();
  int64_t WORKSAMPLERANGE() const;
  void CALCMSECWINDOW();
  int64_t WORKMSECRANGE() const;

  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;
  std::string CLASSNAME() const override { return "TAudioClip"; }

private:
  // The length positions are clamped to: the sample count for audio (none
  // while nothing is loaded), the milliseconds for video.
  int64_t positionLength();
  int32_t mapId(int32_t id);
  void storeProperties(const std::string& kind);
  bool loadVideo(const std::string& name);
  void refuse(const std::string& file, const std::string& reason);
  // Takes a decoding of image (ok: decoded, with its values in decoded) as
  // the clip's sound.
  bool takeDecoded(bool ok, platform::sound::TDecodedAudio&& decoded, const std::string& reason,
                   const uint8_t* image, size_t size);
  void saveFile();
  void changed();
  // Playback helpers.
  bool playVideo(TClipPlayMode mode);
  int64_t buildBuffer(TClipPlayMode mode, std::vector<int16_t>& buffer);
  int64_t buildSeamPreview(bool longFades, std::vector<int16_t>& buffer);
  bool playPlain(std::vector<int16_t>&& buffer, int64_t start, bool loop);
  bool playTempo(std::vector<int16_t>&& buffer, int64_t start, float change);
  void startRepetition();
  void freePlayHandles();
  // The sync procedure: hands its values to the main thread.
  platform::sound::TSyncProc syncProc(int32_t kind);

  std::string loadError_;
};

// ------------------------------------------------------------ note samples

// Recorded notes: a folder of short audio files, one per pitch, decoded
// once; each note is then started or silenced by its MIDI number. The
// clips list is the player's own and never written to a file.
class TClipPlayer : public TComponent {
public:
  explicit TClipPlayer(TComponent* owner = nullptr);
  ~TClipPlayer() override;

  std::unique_ptr<TClipList> Clips;  // made by the first load
  int32_t Volume = 50;               // 0..100
  std::function<void(const std::string& text)> OnLog;
  // With it set, the notes LOAD takes in (audio files) are decoded on the
  // player's own thread: each clip is in the list at once and gets its sound
  // once decoded (handed over on the main thread). A note played before is
  // decoded first (here, or waited for where its decoding runs), never after
  // the others.
  bool DecodeInBackground = false;
  // Tests: called on the decoding thread before each file is decoded.
  std::function<void(const std::string& filename)> OnDecode;

  // "M" note "_" layer: M60_0.
  static std::string NOTEID(int32_t note, int32_t layer);
  // The note a file name stands for ("C4", "F#2", "Bb3", "60", "M60_0");
  // 0 for none.
  static int32_t NOTEOFNAME(const std::string& name);
  // Loads the folder's files matching mask, in path order; logs the count.
  void LOADFOLDER(const std::string& folder, const std::string& mask, int32_t layer);
  // Loads a note unless one with its identifier exists (notes below 10 and
  // missing files are skipped). A file of a note that has one is kept in
  // reserve: when the note's own file does not decode (a text file named
  // like a sound, an empty file), the next file of that pitch takes its
  // place, so that an unusable own note never silences the bundled one; a
  // note whose every file is undecodable stays silent.
  void LOAD(int32_t note, int32_t layer, const std::string& filename);
  // A file that could not be used, and why (the decoder's words).
  struct TUnusableFile {
    std::string File, Reason;
  };
  // Called on the main thread with the files found unusable since its last
  // call, once every note queued so far is decoded (so a folder's unusable
  // files come in one call).
  std::function<void(const std::vector<TUnusableFile>& files)> OnUnusable;
  // Plays the note whole from its start; a volume of 0 or less silences it.
  void PLAY(int32_t note, int32_t layer, int32_t volume);
  void SETVOL100(int32_t v);
  int32_t CLIPCOUNT() const;
  void CLEAR();
  void LOG(const std::string& text);
  // Main thread: waits until every note is decoded and has its sound.
  void WAITFORSAMPLES();
  // The notes whose decoding is not yet handed over.
  int32_t PENDINGSAMPLES() const;

  class TNoteDecoder;

private:
  TAudioClip* find(int32_t note, int32_t layer) const;
  // The note's clip with its sound (its own decoding taken over first).
  TAudioClip* ready(int32_t note, int32_t layer);
  // Main thread: the clips take the decodings done so far.
  void takeDecoded();
  // Stops the decoding thread and forgets what it had still to do.
  void stopDecoding();
  // The clip's file path did not decode: noted as unusable, and the next
  // file of its pitch is loaded (queued where notes decode on the thread).
  void failed(TAudioClip* clip, const std::string& path);
  // Hands the unusable files to OnUnusable once nothing is left to decode.
  void tellUnusable();
  std::unique_ptr<TNoteDecoder> decoder_;
  // By note identifier: the further files of that pitch, in load order.
  std::map<std::string, std::deque<std::string>> reserve_;
  // The notes none of whose files decoded so far.
  std::set<std::string> silent_;
  std::vector<TUnusableFile> unusable_;
  // Lets posted hand-overs find out whether the player still exists.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // The folder lines: to OnLog, else to the debug log.
  void logFolder(const std::string& text);
};

// The child name of a position id ("t1", "bn" ...); empty for none.
std::string CLIPPOSITIONNAME(int32_t id);

