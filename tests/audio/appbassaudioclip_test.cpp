/*
 * Checks how sound and video clips are added to a saved list, loaded, positioned and reduced to
 * display arrays. The tests build WAV images in memory, write them to a temporary directory and
 * add them through TClipsFile, or hand them straight to a TAudioClip. The Clips fixture supplies
 * the list file and a log whose lines the tests count; ClipVideo adds a scripted player and a
 * hand-driven clock. Several settings are process-wide, so the TearDown methods put them back. A
 * replaced global operator new records the largest request while one load is being watched.
 */
#include "audio/appbassaudioclip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"
#include "platform/system/system_sanitizers.h"
#include "platform/video/video_player.h"
#include "platform/video/video_player_fake.h"
#include "tests/shell/shell_log.h"
#include "tests/support/temp_dir.h"

// ------------------------------------------------------------ allocation watch

namespace {
std::atomic<bool> gWatch{false};
// Size of the largest single request seen while gWatch is set, not a running total.
std::atomic<size_t> gLargest{0};
}  // namespace

// Under AddressSanitizer its own allocator stays in place (a partial
// replacement would mix it with ours); the peak check then skips.
#if defined(CVN_SANITIZE_ADDRESS)
constexpr bool kWatching = false;
#else
constexpr bool kWatching = true;
// The default array form of new forwards here, so vector and string buffers are counted too.
void* operator new(size_t size) {
  if (gWatch.load(std::memory_order_relaxed) && size > gLargest.load(std::memory_order_relaxed))
    gLargest.store(size, std::memory_order_relaxed);
  // operator new must return a non-null pointer even for size 0, while malloc(0) may return null;
  // hence at least one byte is requested.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the malloc-based operator new must go back through free, so the plain and the sized
// delete are both replaced along with it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#endif

namespace {

// ------------------------------------------------------------ WAV images

void put32(std::string& s, uint32_t v) {
  // Least significant byte first, as RIFF requires, whatever the host's byte order: 44100 (0xAC44)
  // becomes 44 AC 00 00.
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}

// A chunk: identifier, size (the claimed one when given) and bytes.
std::string Chunk(const std::string& id, const std::string& bytes, int64_t claimed = -1) {
  std::string s = id;
  // The size field leaves out the 8 header bytes and any padding byte. A claimed size goes in
  // unchecked, which lets a test describe a chunk longer than its bytes.
  put32(s, claimed >= 0 ? uint32_t(claimed) : uint32_t(bytes.size()));
  s += bytes;
  // RIFF chunks start at even offsets: "abc" is written with size 3 but takes 8 + 3 + 1 = 12
  // bytes. A chunk with a claimed size gets no padding.
  if (claimed < 0 && (bytes.size() & 1)) s += '\0';
  return s;
}

// A 16-bit PCM WAV file: the values, then the extra chunks after the data.
std::string Wav(const std::vector<int16_t>& values, int32_t rate, int32_t channels,
                const std::string& extra = std::string(), const std::string& before = std::string()) {
  std::string fmt;
  put16(fmt, 1);
  put16(fmt, uint16_t(channels));
  put32(fmt, uint32_t(rate));
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  put32(fmt, uint32_t(rate * channels * 2));
  put16(fmt, uint16_t(channels * 2));
  put16(fmt, 16);
  std::string data(reinterpret_cast<const char*>(values.data()), values.size() * 2);
  std::string body = "WAVE" + Chunk("fmt ", fmt) + before + Chunk("data", data) + extra;
  std::string s = "RIFF";
  // The RIFF size counts what follows these first 8 bytes, including the "WAVE" tag.
  put32(s, uint32_t(body.size()));
  return s + body;
}

// Interleaved stereo sine. The count is in single values, so one second at 44.1 kHz needs 88200.
// The integer division i / 2 gives both channels of a frame the same value, and 0.0627 radians per
// frame is about 440 Hz at that rate.
std::vector<int16_t> Tone(int64_t values, double amp) {
  std::vector<int16_t> v(static_cast<size_t>(values));
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = int16_t(std::lround(amp * 32767.0 * std::sin(double(i / 2) * 0.0627)));
  return v;
}

class Clips : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    log = std::make_unique<shelltest::TestLog>(tmp.Path());
    listFile = tmp.Path() + "kxv_my_clips.xml";
    file = TXmlFile::CREATEFROMFILE<TClipsFile>(listFile, true);
  }
  void TearDown() override {
    file.reset();
    // MaxValues is static and one test lowers it; without this reset the smaller limit would carry
    // over into later tests. The input answerer is process-wide as well and may refer to locals of
    // the finished test.
    TAudioClip::MaxValues = int64_t(1) << 29;
    platform::SetInputAnswerer(nullptr);
  }
  // A stereo 44.1 kHz WAV of seconds s.
  std::string wav(const std::string& name, double s = 2.0, double amp = 0.5,
                  const std::string& extra = std::string()) {
    // Seconds to frames to values: 2.0 s is 88200 frames, or 176400 values.
    return tmp.Write(name, Wav(Tone(int64_t(s * 44100) * 2, amp), 44100, 2, extra));
  }
  int countLines(const std::string& prefix) const {
    int n = 0;
    // rfind with start 0 can match only at the beginning of the line, so this is a prefix test
    // that doesn't scan the rest.
    for (const std::string& line : log->Lines())
      if (line.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  std::unique_ptr<shelltest::TestLog> log;
  std::string listFile;
  TXmlFilePtr<TClipsFile> file;
};

// ------------------------------------------------------------ the file

TEST_F(Clips, FileRoundTripsByteForByteWithTableClasses) {
  TAudioClip* a = file->ADDCLIP(wav("a.wav"), "A", nullptr);
  TAudioClip* b = file->ADDCLIP(wav("b.wav"), "B", nullptr);
  ASSERT_TRUE(a && b);
  // Called for its side effect: the default preset has to exist before "p1" is appended, so that
  // it is item 0 in the checks below.
  a->CURRENTPRESET();
  a->PRESETS()->ADDNEWNODE("p1")->FOCN("title")->SETVALUE("Second");
  a->FOCN("sync>t1")->SETVALUE("10");
  a->FOCN("youtube")->SETVALUE("https://example.org/v");
  a->CURRENTPRESET()->FOCN("finger_syncer>pos")->SETVALUE("x");
  // Nodes whose names start with "~" hold run-time state. They must not reach the saved file,
  // which the search for "~" after SAVE confirms.
  a->FOCN("~error")->SETVALUE("File not found");
  a->FOCN("~start_sample")->SETVALUE("4");
  b->CURRENTPRESET()->FOCN("t1")->SETVALUE("88");
  file->SAVE();
  const std::string first = cvntest::ReadBytes(listFile);
  EXPECT_EQ(first.find("~"), std::string::npos);

  // Loading and saving again must reproduce the same bytes, so neither reading nor writing may
  // add, drop or reorder anything.
  file.reset();
  file = TXmlFile::CREATEFROMFILE<TClipsFile>(listFile, true);
  file->SAVE();
  EXPECT_EQ(cvntest::ReadBytes(listFile), first);

  ASSERT_EQ(file->CLIPCOUNT(), 2);
  TAudioClip* r = file->CLIPS()->GETCLIPDATA(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GETTITLE(), "A");
  EXPECT_EQ(std::string(file->CLIPS()->CLASSNAME()), "TClipList");
  EXPECT_EQ(r->PRESETS()->Items(0)->CLASSNAME(), "TPreset");
  EXPECT_EQ(r->PRESETS()->Items(1)->CLASSNAME(), "TPreset");
  TXMLNode* syncer = r->PRESETS()->Items(0)->FINDNODE("finger_syncer", false);
  ASSERT_NE(syncer, nullptr);
  EXPECT_EQ(syncer->CLASSNAME(), "TFingerSyncer");
  // The special classes apply to particular nodes only: the child of finger_syncer and the clip's
  // own "sync" node stay plain TXMLNode.
  EXPECT_EQ(syncer->Items(0)->CLASSNAME(), "TXMLNode");
  EXPECT_EQ(r->FINDNODE("sync", false)->CLASSNAME(), "TXMLNode");
  EXPECT_EQ(r->FINGERSYNCER(), syncer);
}

TEST_F(Clips, AddClipRules) {
  const std::string path = wav("Song.wav");
  EXPECT_EQ(file->ADDCLIP(tmp.Path() + "missing.wav", "", nullptr), nullptr);
  TAudioClip* first = file->ADDCLIP(path, "", nullptr);
  ASSERT_NE(first, nullptr);
  // With no title given, the file name without its extension is used. The length of 2000 ms
  // follows from 88200 frames at 44100 Hz.
  EXPECT_EQ(first->GETTITLE(), "Song");
  EXPECT_EQ(first->GETATTRIBUTE("av"), "A");
  EXPECT_EQ(first->GETATTRIBUTEINT("lms"), 2000);
  EXPECT_EQ(file->VAL("last_dir"), tmp.Path());
  EXPECT_FALSE(first->GETATTRIBUTE("time_add").empty());
  // Adding a path already in the list returns the existing clip and leaves the count at 1.
  EXPECT_EQ(file->ADDCLIP(path, "other", nullptr), first);
  EXPECT_EQ(file->CLIPCOUNT(), 1);

  // Paths are compared with case: SONG.wav is a second clip beside Song.wav.
  const std::string upper = tmp.Path() + "SONG.wav";
  ASSERT_TRUE(RENAMEFILE_W(wav("copy.wav"), upper));
  EXPECT_NE(file->ADDCLIP(upper, "", nullptr), nullptr);
  EXPECT_EQ(file->CLIPCOUNT(), 2);

  // The name ".mp3" has nothing before its extension, so the title falls back to the current date
  // and time. The clock is fixed around this one call to make that title predictable.
  SETNOWSOURCE([] { return 46000.5; });
  TAudioClip* bare = file->ADDCLIP(wav(".mp3"), "", nullptr);
  SETNOWSOURCE(nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GETTITLE(), YYYYMMDDHHMMSS("-", 46000.5));

  // A file that can't be decoded must leave both the list in memory and the saved file as they
  // were.
  const std::string before = cvntest::ReadBytes(listFile);
  EXPECT_EQ(file->ADDCLIP(tmp.Write("junk.wav", std::string(500, 'x')), "", nullptr), nullptr);
  EXPECT_EQ(file->CLIPCOUNT(), 3);
  EXPECT_EQ(cvntest::ReadBytes(listFile), before);
}

TEST_F(Clips, SelectionAndValidate) {
  TAudioClip* a = file->ADDCLIP(wav("a.wav"), "", nullptr);
  TAudioClip* b = file->ADDCLIP(wav("b.wav"), "", nullptr);
  // With two clips the valid indices are 0 and 1, so 2 is the first one past the end. Reloading on
  // each turn keeps a remembered selection from hiding the attribute set here.
  for (const char* index : {"-1", "2", "9"}) {
    file.reset();
    file = TXmlFile::CREATEFROMFILE<TClipsFile>(listFile, true);
    file->CLIPS()->SETATTRIBUTE("selected", index);
    EXPECT_EQ(file->GETSELECTEDCLIP(), nullptr) << index;
  }
  // The earlier pointers died with the file object that owned the clips, so they are fetched
  // again.
  a = file->CLIPS()->GETCLIPDATA(0);
  b = file->CLIPS()->GETCLIPDATA(1);
  file->SETSELECTEDCLIP(b);
  EXPECT_EQ(file->GETSELECTEDCLIP(), b);
  file.reset();
  file = TXmlFile::CREATEFROMFILE<TClipsFile>(listFile, true);
  TAudioClip* again = file->GETSELECTEDCLIP();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->FILENAME(), tmp.Path() + "b.wav");
  again->DELETENODE();  // the remembered clip is gone
  EXPECT_EQ(file->GETSELECTEDCLIP(), nullptr);

  a = file->CLIPS()->GETCLIPDATA(0);
  const std::string path = a->FILENAME();
  ASSERT_TRUE(RENAMEFILE_W(path, path + ".away"));
  file->VALIDATE();
  EXPECT_EQ(a->VAL("~error"), "File not found");
  EXPECT_TRUE(a->ISMISSINGFILE());
  ASSERT_TRUE(RENAMEFILE_W(path + ".away", path));
  // Once the file is back, VALIDATE removes the error node altogether instead of leaving it empty.
  file->VALIDATE();
  EXPECT_EQ(a->FINDNODE("~error", false), nullptr);
}

// ------------------------------------------------------------ SYNC

const std::string kSync = "<sync><title>Fallback</title><t1>44100</t1><t2>88201</t2></sync>";

TEST_F(Clips, SyncChunkSetsFallbackTitleAndSection) {
  // After a chunk of odd size.
  const std::string extra = Chunk("junk", "abc") + Chunk("SYNC", kSync);
  // The 3-byte "junk" chunk is followed by a padding byte; a reader that ignored it would look for
  // SYNC one byte early. No title is passed, so the chunk's title wins over the file name "s".
  // Indices 31 and 32 stand for t1 and t2.
  TAudioClip* clip = file->ADDCLIP(wav("s.wav", 3.0, 0.5, extra), "", nullptr);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->VAL("title"), "Fallback");
  EXPECT_EQ(clip->GETTX(31), 44100);
  EXPECT_EQ(clip->GETTX(32), 88201);
  EXPECT_EQ(clip->SAMPLECLIPP1(), 44100);
  EXPECT_EQ(clip->SAMPLECLIPP3(), 88200);  // odd: read one lower
  EXPECT_NE(clip->FINDNODE("sync", false), nullptr);
}

TEST_F(Clips, SyncChunkNotSearched) {
  TAudioClip clip;
  // The image is 12 + 24 + 48 + 38 = 122 bytes long. Its first 99 bytes yield no sync node, and
  // neither does the whole image once the form type at offset 8 is not "WAVE". The unchanged image
  // comes last to show that the chunk itself can be read.
  std::string image = Wav(Tone(20, 0.5), 44100, 2, Chunk("SYNC", "<sync><title>X</title></sync>"));
  ASSERT_GE(image.size(), 100u);
  std::string small = image.substr(0, 99);
  clip.LOADSYNCDATA(reinterpret_cast<const uint8_t*>(small.data()), small.size());
  EXPECT_EQ(clip.FINDNODE("sync", false), nullptr);
  std::string avi = image;
  std::memcpy(&avi[8], "AVI ", 4);
  clip.LOADSYNCDATA(reinterpret_cast<const uint8_t*>(avi.data()), avi.size());
  EXPECT_EQ(clip.FINDNODE("sync", false), nullptr);
  clip.LOADSYNCDATA(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  EXPECT_EQ(clip.VAL("title"), "X");
}

TEST_F(Clips, MalformedSyncIsLoggedAndDropped) {
  // The closing tag lacks its ">". Broken sync text must cost only the section and one log line,
  // not the sound.
  TAudioClip* clip = file->ADDCLIP(wav("m.wav", 2.0, 0.5, Chunk("SYNC", "<sync><t1>5</sync")), "", nullptr);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->ISLOADED());
  EXPECT_EQ(clip->FINDNODE("sync", false), nullptr);
  EXPECT_EQ(countLines("ERROR: LoadSync: "), 1) << log->Text();
}

TEST_F(Clips, ChunkBeyondTheEndYieldsNone) {
  // The chunk claims 4294967295 bytes. Adding an offset to that in 32 bits would wrap round, so
  // the bounds check has to hold for the largest size the field can carry.
  const std::string extra = Chunk("SYNC", kSync, 0xFFFFFFFF);
  TAudioClip* clip = file->ADDCLIP(wav("big.wav", 2.0, 0.5, extra), "", nullptr);
  ASSERT_NE(clip, nullptr);  // the decoder stops at the data chunk's end
  EXPECT_EQ(clip->FINDNODE("sync", false), nullptr);
  EXPECT_EQ(countLines("WARNING: LoadSync: chunk beyond the end of the file"), 1) << log->Text();
}

// ------------------------------------------------------------ positions

TEST_F(Clips, PositionRules) {
  TAudioClip* clip = file->ADDCLIP(wav("p.wav", 10.0), "", nullptr);
  ASSERT_NE(clip, nullptr);
  ASSERT_TRUE(clip->STEREO());
  const int64_t len = clip->SampleCount;
  // Positions count single values, not frames, and are kept even so that they fall on a stereo
  // frame: 5 ms is 220.5 frames or 441 values, lowered to 440.
  EXPECT_EQ(clip->MSEC2SAMPLE(5), 440);
  // Setting rounds an odd position up, 1001 to 1002, whereas SAMPLECLIPP3 above reads an odd one
  // down.
  clip->SETTX(31, 1001);
  EXPECT_EQ(clip->CURRENTPRESET()->I64VAL("t1", 0), 1002);
  EXPECT_EQ(clip->CURRENTPRESET()->VAL("title"), "Default");
  EXPECT_EQ(clip->CURRENTPRESET()->Name, "p0");

  clip->SETTX(32, 400000);
  // One second of stereo is 88200 values. 355900 lies above 400000 - 88200 = 311800, so the
  // section would be too short and t2 gives way.
  clip->SETTX(31, 400000 - 44100);  // past t2 - 1 s: t2 goes to the end
  EXPECT_EQ(clip->GETTX(32), len);
  clip->SETTX(31, 200000);
  // 201000 is less than 200000 + 88200, so this time t1 gives way. The bound being set keeps its
  // value and the other one moves.
  clip->SETTX(32, 200000 + 1000);  // below t1 + 1 s: t1 := 4
  EXPECT_EQ(clip->GETTX(31), 4);
  EXPECT_EQ(clip->GETTX(32), 201000);

  EXPECT_EQ(clip->GETTX(73), 1);
  clip->CURRENTPRESET()->FOCN("d1")->SETVALUE("5");
  EXPECT_EQ(clip->GETTX(61), 0);

  clip->UNLOAD(false);
  // Written straight to the node, which bypasses the rules that SETTX applies.
  clip->CURRENTPRESET()->FOCN("t2")->SETVALUE(std::to_string(len + 1000));
  EXPECT_EQ(clip->GETTX(32), len + 1000);  // no upper clamp while unloaded
}

TEST_F(Clips, LengthTexts) {
  TAudioClip clip;
  // The format changes at one second and at one hour: 3725000 ms is 1 h, 2 min and 5 s. Zero
  // counts as an unknown length and shows a dash.
  for (auto [ms, text] : std::vector<std::pair<int64_t, std::string>>{
           {999, "999ms"}, {1000, "00:01"}, {65000, "01:05"}, {3725000, "1:02:05"}, {0, "-"}}) {
    clip.SETATTRIBUTEINT("lms", ms);
    EXPECT_EQ(clip.LENGTHSTR(), text) << ms;
  }
}

TEST_F(Clips, LoopBeatsAndVideoWindow) {
  TAudioClip clip;
  TPreset* p = clip.CURRENTPRESET();
  for (auto [name, v] : std::vector<std::pair<std::string, int>>{
           {"l1", 0}, {"l2", 40000}, {"b1", 5000}, {"bn", 3}, {"bb", 4}, {"bl", 4}})
    p->FOCN(name)->SETIVALUE(v);
  EXPECT_EQ(clip.BEATS(false, true)->Count(), 0);  // section view
  p->FOCN("display_mode")->SETIVALUE(4);
  TXMLNode* beats = clip.BEATS(true, true);
  // The loop of 40000 holds four beats, so they lie 10000 apart, starting at b1 = 5000. Labels
  // start at bn = 3 and return to 1 after 4.
  ASSERT_EQ(beats->Count(), 4);
  const int64_t tags[] = {5000, 15000, 25000, 35000};
  const char* labels[] = {"3", "4", "1", "2"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(beats->Items(i)->Tag, tags[i]);
    EXPECT_EQ(beats->Items(i)->Value, labels[i]);
  }
  // Positions past the loop wrap into it.
  p->FOCN("b1")->SETIVALUE(85000);
  beats = clip.BEATS(true, true);
  EXPECT_EQ(beats->Items(0)->Tag, 5000);
  EXPECT_EQ(beats->Items(0)->Value, "3");

  p->FOCN("display_mode")->SETIVALUE(2);
  p->FOCN("t1")->SETIVALUE(10000);
  p->FOCN("t2")->SETIVALUE(12000);
  // Nothing is loaded, so the length has to be set by hand before the window is computed. The
  // result reaches 5000 ms before t1 and 8000 ms beyond t2.
  clip.LengthMsec = 60000;
  clip.CALCMSECWINDOW();
  EXPECT_EQ(clip.VideoWinStart, 5000);
  EXPECT_EQ(clip.VideoWinEnd, 20000);
}

// ------------------------------------------------------------ arrays

TEST_F(Clips, DisplayArrays) {
  // Silence has a peak of 0, so scaling to the peak must not divide by it.
  TAudioClip* silent = file->ADDCLIP(tmp.Write("silent.wav", Wav(std::vector<int16_t>(88200, 0), 44100, 2)), "", nullptr);
  ASSERT_NE(silent, nullptr);
  ASSERT_TRUE(silent->LOADDISPSAMPLES(100, false));
  EXPECT_EQ(silent->DispSamples, std::vector<int8_t>(100, 0));

  std::vector<int16_t> quiet(88200, 0);
  // Divided by 256 the halves are 10 and 20. The larger is scaled to 124, which makes the smaller
  // 10 * 124 / 20 = 62.
  for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = int16_t(i < 44100 ? 2560 : 5120);
  TAudioClip* q = file->ADDCLIP(tmp.Write("quiet.wav", Wav(quiet, 44100, 2)), "", nullptr);
  ASSERT_NE(q, nullptr);
  ASSERT_TRUE(q->LOADDISPSAMPLES(2, false));
  EXPECT_EQ(q->DispSamples, (std::vector<int8_t>{int8_t(MulDiv(10, 124, 20)), 124}));
  // No rebuild without change or force.
  q->DispSamples[0] = 99;
  q->LOADDISPSAMPLES(2, false);
  EXPECT_EQ(q->DispSamples[0], 99);
  q->LOADDISPSAMPLES(2, true);
  EXPECT_EQ(q->DispSamples[0], 62);

  // A range not longer than the width: value / 256, then zeros.
  TAudioClip* tiny = file->ADDCLIP(
      tmp.Write("tiny.wav", Wav({25600, -12800, 32767, 0}, 44100, 2)), "", nullptr);
  ASSERT_NE(tiny, nullptr);
  // Four values fit in six columns, so there is no scaling to the peak: 25600 / 256 = 100, and
  // 32767 / 256 is cut to 127.
  tiny->LOADDISPSAMPLES(6, false);
  EXPECT_EQ(tiny->DispSamples, (std::vector<int8_t>{100, -50, 127, 0, 0, 0}));
  EXPECT_EQ(tiny->DISPSAMPLERANGE(), 4);
}

TEST_F(Clips, WorkArrayOnAPowerOfTwoBlock) {
  TAudioClip* clip = file->ADDCLIP(wav("w.wav", 20.0), "", nullptr);
  ASSERT_NE(clip, nullptr);
  clip->SETTX(31, 400000);
  clip->SETTX(32, 600000);
  clip->LOADWORKSAMPLES(200, false);
  // margin 100,000: 300,000..700,000; block 1024 doubled to 32768.
  EXPECT_EQ(clip->WorkStart, 32768 * (300000 / 32768));
  EXPECT_EQ(clip->WorkEnd, 32768 * (700000 / 32768 + 1));
  EXPECT_EQ(clip->WorkSamples.size(), 200u);
  const int64_t start = clip->WorkStart;
  // The section is now 198000 long with a margin of 99000, so the range 303000 to 699000 still
  // starts in block 9.
  clip->SETTX(31, 402000);  // a small move keeps the block
  clip->LOADWORKSAMPLES(200, false);
  EXPECT_EQ(clip->WorkStart, start);
}

// ------------------------------------------------------------ fingering and rename

TEST(FingerSyncer, Windows) {
  TFingerSyncer s;
  s.Length = 2000;
  s.Positions.resize(2);
  s.Positions[0].CLEAR();
  s.Positions[1].CLEAR();
  EXPECT_EQ(s.Positions[1].Fingers[4].Finger, 5);
  s.Positions[0] = {0, 1000, "a", "b", {}};
  s.Positions[1] = {1000, 2000, "c", "d", {}};
  std::string t1, t2;
  // The result tells whether the fingering changed since the last call, not whether one was found.
  // Hence 999, still in the first window, gives false.
  EXPECT_TRUE(s.GETNEWFINGERING(500, t1, t2));
  EXPECT_EQ(t1 + t2, "ab");
  EXPECT_FALSE(s.GETNEWFINGERING(999, t1, t2));
  // A window includes its start and excludes its end, so 1000 already belongs to the second.
  EXPECT_TRUE(s.GETNEWFINGERING(1000, t1, t2));
  EXPECT_EQ(t1 + t2, "cd");
  EXPECT_FALSE(s.GETNEWFINGERING(1500, t1, t2));
  // 2500 is past Length and isn't wrapped to 500, which would give "ab". Leaving the last window
  // counts as one change, to empty texts; 2600 is then no change.
  EXPECT_TRUE(s.GETNEWFINGERING(2500, t1, t2));
  EXPECT_EQ(t1 + t2, "");
  EXPECT_FALSE(s.GETNEWFINGERING(2600, t1, t2));
  // 500 lies in the first window and would be a change from empty, so this false comes from the
  // zero Length alone.
  s.Length = 0;
  EXPECT_FALSE(s.GETNEWFINGERING(500, t1, t2));
}

TEST_F(Clips, Rename) {
  TAudioClip* clip = file->ADDCLIP(wav("r.wav"), "Old", nullptr);
  ASSERT_NE(clip, nullptr);
  std::vector<std::pair<int32_t, int64_t>> ui;
  clip->OnUpdateUI = [&](TObject*, int32_t code, int64_t arg) -> int64_t {
    ui.emplace_back(code, arg);
    return 0;
  };
  std::string answer;
  std::string asked;
  platform::SetInputAnswerer([&](const std::string& caption, const std::string& prompt, std::string& text) {
    // The text arrives holding the current title; it has to be recorded before the answer
    // overwrites it.
    asked = caption + "|" + prompt + "|" + text;
    text = answer;
    return true;
  });
  // A blank answer and an unchanged title are both refused, although the dialog itself was
  // confirmed.
  for (const char* a : {"   ", "Old"}) {
    answer = a;
    EXPECT_FALSE(clip->RENAME()) << a;
  }
  EXPECT_EQ(asked, "Rename|New title|Old");
  answer = " New ";
  EXPECT_TRUE(clip->RENAME());
  EXPECT_EQ(clip->GETTITLE(), "New");
  // Exactly one notification: the refused attempts sent none, and the accepted one sent code 2007.
  EXPECT_EQ(ui, (std::vector<std::pair<int32_t, int64_t>>{{2007, 0}}));
  EXPECT_NE(cvntest::ReadBytes(listFile).find("New"), std::string::npos);
}

// ------------------------------------------------------------ bad input

TEST_F(Clips, BadInputIsRefusedWithAReason) {
  std::string noise(4000, '\0');
  // A fixed formula instead of random numbers keeps the bytes, and so any failure, repeatable. The
  // first byte is 13, so there is no RIFF header.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
  const std::string files[] = {tmp.Write("x.mp3", "just some text, not a sound\n"),
                               tmp.Write("random.wav", noise), tmp.Write("empty.wav", "")};
  for (const std::string& f : files) {
    TAudioClip clip;
    // The log grows over the loop, so the total is compared with its value before this load; each
    // file must add exactly one error line.
    const int before = countLines("ERROR: Clip.Load: ");
    EXPECT_FALSE(clip.LOAD(f)) << f;
    EXPECT_FALSE(clip.ISLOADED());
    EXPECT_FALSE(clip.LOADERROR().empty());
    EXPECT_EQ(countLines("ERROR: Clip.Load: " + f + ": "), 1) << log->Text();
    EXPECT_EQ(countLines("ERROR: Clip.Load: ") - before, 1);
  }
  TAudioClip missing;
  EXPECT_FALSE(missing.LOAD(tmp.Path() + "none.wav"));
  EXPECT_EQ(missing.LOADERROR(), "File not found");
}

TEST_F(Clips, TruncatedWavLoadsTheFramesPresent) {
  std::string image = Wav(Tone(176400, 0.5), 44100, 2);
  // 44100 bytes are 22050 of the 176400 values. The headers still claim the full size, so the
  // loader has to go by the data that is there.
  image.resize(image.size() - 44100);  // a quarter of the data gone
  TAudioClip clip;
  ASSERT_TRUE(clip.LOAD(tmp.Write("cut.wav", image)));
  EXPECT_EQ(clip.SampleCount, 176400 - 22050);
  EXPECT_TRUE(clip.LOADERROR().empty());
}

TEST_F(Clips, VanishedFileKeepsPresets) {
  TAudioClip* clip = file->ADDCLIP(wav("v.wav"), "", nullptr);
  ASSERT_NE(clip, nullptr);
  clip->SETTX(31, 1000);
  ASSERT_TRUE(DELETEFILE_W(clip->FILENAME()));
  EXPECT_TRUE(clip->ISMISSINGFILE());
  // A failed load reports its error but keeps what the list knows about the clip: the preset
  // position and the stored length.
  EXPECT_FALSE(clip->LOAD(""));
  EXPECT_EQ(clip->LOADERROR(), "File not found");
  EXPECT_EQ(clip->CURRENTPRESET()->I64VAL("t1", 0), 1000);
  EXPECT_EQ(clip->GETATTRIBUTEINT("lms"), 2000);
}

TEST_F(Clips, OverTheLimitIsRefusedWithinIt) {
  // This is 5292000 values. The 70 s tone below decodes to 6174000, so it exceeds the limit only
  // once most of it has been decoded.
  TAudioClip::MaxValues = 2 * 44100 * 60;  // one minute of stereo
  // Compressed, so that the image is far smaller than its PCM.
  if (!platform::sound::ToneKindAvailable("mp3")) GTEST_SKIP() << "no MP3 encoder";
  const std::string path = tmp.Path() + "long.mp3";
  std::string error;
  ASSERT_TRUE(platform::sound::EncodeToneFile(path, "mp3", 44100, 2, 44100 * 70, 440, error)) << error;
  TAudioClip clip;
  // The peak is cleared first and watching covers only LOAD, so the encoder and the test's own
  // strings don't count.
  gLargest = 0;
  gWatch = true;
  const bool loaded = clip.LOAD(path);
  gWatch = false;
  EXPECT_FALSE(loaded);
  EXPECT_EQ(clip.LOADERROR(), "File too large to load (limit 1 minutes)");
  EXPECT_EQ(countLines("ERROR: Clip.Load: "), 1);
  // The file must be under a quarter of the limit in bytes. Otherwise its own image, not the
  // decoded PCM, could explain the peak checked below.
  ASSERT_LT(GETFILESIZE_W(path) * 4, TAudioClip::MaxValues * 2);
  if (!kWatching) GTEST_SKIP() << "allocations are not watched under AddressSanitizer";
  // A value takes 2 bytes, so the limit is 10584000 bytes. The largest request must stay within
  // that, yet pass half of it.
  EXPECT_LE(gLargest.load(), size_t(TAudioClip::MaxValues) * 2);
  EXPECT_GT(gLargest.load(), size_t(TAudioClip::MaxValues));  // it did grow near the limit
  // Room for 80 s: the same file now loads, which shows that the limit alone caused the refusal.
  TAudioClip::MaxValues = 2 * 44100 * 80;
  EXPECT_TRUE(clip.LOAD(path));
}

// ------------------------------------------------------------ video

class ClipVideo : public Clips {
protected:
  void SetUp() override {
    Clips::SetUp();
    TTimer::SETMANUALMODE(true);
    SETTICKCOUNTSOURCE([this]() { return now; });
    // Pumping messages moves the clock on by 50 ms, so code that waits on the player reaches its
    // end without real time passing.
    SETPROCESSMESSAGESHOOK([this]() { now += 50; });
    // The script and the clock are read when the factory or the player asks for them, so a test
    // can still change the script after SetUp and before a player is made.
    platform::SETVIDEOPLAYERFACTORY([this]() -> std::unique_ptr<platform::TVideoPlayer> {
      return std::make_unique<platform::TFakeVideoPlayer>(script, [this]() { return now; });
    });
    host.SetBounds(0, 0, 320, 240);
    video = new TMacVideo(&host);
    script.Duration = 60000;
  }
  void TearDown() override {
    // The video goes first, while the clock and the factory it was made with are still in place. A
    // test that has already deleted it leaves null here, which delete ignores.
    delete video;
    platform::SETVIDEOPLAYERFACTORY(nullptr);
    SETPROCESSMESSAGESHOOK(nullptr);
    SETTICKCOUNTSOURCE(nullptr);
    TTimer::SETMANUALMODE(false);
    Clips::TearDown();
  }
  int64_t now = 100000;
  platform::TFakeVideoPlayer::TScript script;
  TPanel host;
  TMacVideo* video = nullptr;
};

TEST_F(ClipVideo, VideoFileGoesToThePlayer) {
  // The content is not a video at all; success shows that the file was handed to the player
  // undecoded, with the length taken from the script.
  TAudioClip* clip = file->ADDCLIP(tmp.Write("film.avi", "not decoded"), "", video);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->ISVIDEO());
  EXPECT_EQ(clip->GETATTRIBUTE("av"), "V");
  EXPECT_EQ(clip->GETATTRIBUTEINT("lms"), 60000);
  // For video, positions are plain milliseconds, so the conversion changes nothing and isn't
  // rounded to even.
  EXPECT_EQ(clip->MSEC2SAMPLE(1234), 1234);
  clip->SETTX(31, 10000);
  clip->SETTX(32, 12000);
  EXPECT_EQ(clip->MSECCLIPLEN(), 2000);
  clip->CALCMSECWINDOW();
  EXPECT_EQ(clip->VideoWinEnd, 20000);
}

TEST_F(ClipVideo, UnknownExtensionTriesThePlayerThenDecodes) {
  // The player refuses the file, so the loader falls back to decoding. It recognises the WAV by
  // its content, since the extension says nothing.
  script.FailText = "cannot play";
  TAudioClip* clip = file->ADDCLIP(tmp.Write("tune.xyz", Wav(Tone(88200, 0.5), 44100, 2)), "", video);
  ASSERT_NE(clip, nullptr);
  EXPECT_FALSE(clip->ISVIDEO());
  EXPECT_EQ(clip->GETATTRIBUTE("av"), "A");
}

TEST_F(ClipVideo, ClipOutlivingItsPlayerFindsNone) {
  TAudioClip clip;
  clip.SETVIDEOPLAYER(video);
  EXPECT_EQ(clip.VIDEOPLAYER(), video);
  delete video;
  // Cleared so that TearDown doesn't delete the player a second time. The clip must notice the
  // deletion by itself and not hand out a dangling pointer.
  video = nullptr;
  EXPECT_EQ(clip.VIDEOPLAYER(), nullptr);
  EXPECT_FALSE(clip.ISVIDEO());
}

}  // namespace
