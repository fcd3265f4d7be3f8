// The clip editor hosted as the media trainer hosts it (clip-only view, twin
// clip, automatic height, volume 50): layout, position mapping, labels,
// Ctrl-clicks and plain clicks on the tracks, the buttons, loading and
// closing, and the painted looks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassclipeditor.h"
#include "audio/appmacvideo.h"
#include "audio/appspeedcurve.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"
#include "platform/video/video_player.h"
#include "platform/video/video_player_fake.h"
#include "platform/gui/gui_winctrls.h"
#include "tests/shell/shell_log.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"

namespace snd = platform::sound;

namespace {

constexpr int64_t kValues65s = 65LL * 44100 * 2;

// The fixture replaces what would differ from machine to machine: the sound engine runs offline,
// and the clock, text widths, modifier keys and cursor come from hooks. Several hooks capture
// this, so TearDown must clear them before the fixture goes.
class ClipEditor : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    log = std::make_unique<shelltest::TestLog>(tmp.Path());
    // The opener has to be in place before BASSOPEN, which then gets the offline engine instead of
    // a sound device.
    appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
    BASSOPEN(-1);
    TTimer::SETMANUALMODE(true);
    SETTICKCOUNTSOURCE([this] { return now; });
    // Code that waits by pumping messages sees 5 ms pass with each pump, so such a wait ends
    // without real time. inWait lets a test act from inside the wait.
    SETPROCESSMESSAGESHOOK([this] {
      now += 5;
      if (inWait) inWait();
    });
    platform::SetTextMeasurerForTests(
        [](const std::string&, int32_t size, const std::string&) { return size == 15 ? 20 : size * 4 / 3; });
    platform::SetKeyboardModifiersForTests([this] { return keys; });
    platform::SetCursorPosForTests([](TPoint&) { return false; });
    // 1014 pixels less a margin of 7 on either side leave tracks 1000 pixels wide, so one pixel
    // stands for a thousandth of the clip.
    form.SetBounds(0, 0, 1014, 300);
    editor = new TBassClipEditor(&form);
    editor->SetParent(&form);
    editor->SetBounds(0, 0, 1014, 100);
    editor->SETCLIPONLY(true);
    editor->SETTWINCLIP(true);
    editor->SETVOL100(50);
    editor->OnUpdateUI = [this](TObject*, int64_t code, int64_t value) -> int64_t {
      codes.emplace_back(code, value);
      if (code == 1010) editor->SETMODALMESSAGE(value == 1 ? "LOADING..." : "");
      return 0;
    };
    // The pair -1, -1 puts the load event into the same list as the interface codes, so a test can
    // check its place among them.
    editor->OnLoadClip = [this](TObject*) { codes.emplace_back(-1, -1); };
    clip = TXMLNode::CREATE<TAudioClip>("src");
  }
  void TearDown() override {
    // The editor goes first, while the clips it may hold and the engine still exist. The clips
    // follow, and the engine is shut down after them.
    delete editor;
    SETINIDEFORTESTS(-1);
    platform::SETVIDEOPLAYERFACTORY(nullptr);
    clip.reset();
    clip2.reset();
    SETPROCESSMESSAGESHOOK(nullptr);
    SETTICKCOUNTSOURCE(nullptr);
    platform::SetTextMeasurerForTests(nullptr);
    platform::SetTextWidthMeasurerForTests(nullptr);
    platform::SetKeyboardModifiersForTests(nullptr);
    platform::SetCursorPosForTests(nullptr);
    TTimer::SETMANUALMODE(false);
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER(nullptr);
  }
  // A stereo 44.1 kHz WAV of seconds, a loud first half of every second.
  std::string Wav(const std::string& name, int64_t seconds) {
    std::vector<int16_t> v(size_t(seconds * 44100 * 2));
    // The samples are interleaved, so i / 2 is the frame. The sign flips every 40 values, that is
    // 20 frames, which makes a square wave of about 1100 Hz at amplitude 12000 or 3000.
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(((i / 2) % 44100) < 22050 ? ((i / 40) % 2 ? 12000 : -12000) : ((i / 40) % 2 ? 3000 : -3000));
    const std::string path = tmp.Path() + name;
    std::string error;
    EXPECT_TRUE(snd::EncodeAudio(path, "wav", v, 44100, 2, 0, error)) << error;
    return path;
  }
  // A failed ASSERT leaves this helper only, and the calling test goes on with a clip that is not
  // open.
  void Open65(TAudioClip* c) {
    c->FOCN("filename")->SETVALUE(Wav("a.wav", 65));
    editor->LOADCLIP(c, false);
    ASSERT_TRUE(editor->ISOPEN());
  }
  // Positions count single values of both channels, 88200 to the second at 44.1 kHz stereo. They
  // go straight into the clip's preset, past the editor, and 0, 0 means no section.
  void Section(int64_t t1, int64_t t2) {
    clip->CURRENTPRESET()->FOCN("t1")->SETI64VALUE(t1);
    clip->CURRENTPRESET()->FOCN("t2")->SETI64VALUE(t2);
  }
  // Clock and timers move together in steps of 5 ms, so a timer handler that reads the clock finds
  // the time it was called for. Other lengths round up to the next 5.
  void Advance(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 5) {
      now += 5;
      TTimer::ADVANCE(5);
    }
  }
  void Press(int32_t x, int32_t y) {
    QTest::mousePress(editor->Widget(), Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseRelease(editor->Widget(), Qt::LeftButton, {}, QPoint(x, y));
  }
  // The toolkit hands moves without a button only to a shown window: the
  // control's own move event stands in for it.
  void Move(int32_t x, int32_t y) { editor->MouseMove(0, x, y); }
  // Grabbing the widget runs its paint code, and some tests call this for that effect alone and
  // drop the image.
  QImage Picture() { return editor->Widget()->grab().toImage(); }

  std::unique_ptr<shelltest::TestLog> log;
  int64_t now = 1000;
  std::function<void()> inWait;
  platform::TShiftKeys keys;
  TForm form;
  TBassClipEditor* editor = nullptr;
  std::unique_ptr<TAudioClip> clip, clip2;
  std::vector<std::pair<int64_t, int64_t>> codes;
};

TEST_F(ClipEditor, LayoutOfTheClipOnlyView) {
  Open65(clip.get());
  Section(44100 * 2, 44100 * 20);
  editor->CALCMETRICS();
  // The height set in SetUp was 100. The layout makes it 200: margin 7, buttons 22, gap 7, track
  // 75, gap 7, track 75, margin 7.
  EXPECT_EQ(editor->Height(), 200);
  EXPECT_EQ(editor->Width(), 1014);
  EXPECT_EQ(editor->FullRect, (TRect{7, 36, 1007, 111}));
  EXPECT_EQ(editor->WorkRect, (TRect{7, 118, 1007, 193}));
  // Buttons are 33 wide and 22 high with gaps of 4, hence the step of 37. The fifth one spans 155
  // to 188.
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(editor->Actions[size_t(caPlayAll + i)]->Rect, (TRect{7 + 37 * i, 7, 40 + 37 * i, 29})) << i;
  EXPECT_EQ(editor->Actions[caMenu]->Rect, (TRect{}));  // audio: no menu button
  // Without a section the lower track keeps its place but shrinks to no width.
  Section(0, 0);
  editor->CALCMETRICS();
  EXPECT_EQ(editor->WorkRect.Right, editor->WorkRect.Left);
  // The clip has 65 * 88200 = 5733000 values. Half of them, 2866500, fall on pixel 500 of 1000.
  EXPECT_EQ(editor->SAMPLE2DX(2866500), 500);
}

TEST_F(ClipEditor, TimeTexts) {
  EXPECT_EQ(TBassClipEditor::FMTMSEC(500, true), "0.5");
  EXPECT_EQ(TBassClipEditor::FMTMSEC(-12345, true), "-12.3");
  EXPECT_EQ(TBassClipEditor::FMTMSEC(65000, false), "1:05");
  // Below one second there is no label. Short times show thousandths, 12500 loses its half second,
  // and from a minute on the form is minutes and seconds.
  const std::pair<int64_t, const char*> labels[] = {
      {999, ""}, {1000, "1.000"}, {2500, "2.500"}, {12500, "12s"}, {60000, "1:00"}, {75000, "1:15"}};
  for (const auto& [ms, text] : labels) EXPECT_EQ(TBassClipEditor::SECTIONLABEL(ms), text) << ms;
  EXPECT_EQ(TBassClipEditor::TOTALLABEL(187.0), " 3:07");
  EXPECT_EQ(TBassClipEditor::MINUTELINES(65000), 1);
  // The count does not follow the length without end: 90 minutes give 61 lines, not one for each
  // minute.
  EXPECT_EQ(TBassClipEditor::MINUTELINES(90 * 60000), 61);
  EXPECT_EQ(TBassClipEditor::MINUTELINES(59999), 0);
  // A long title loses whole characters.
  platform::SetTextWidthMeasurerForTests([](const std::string&, int32_t size, const std::string& t) {
    return int32_t(UTF8LENGTH(t)) * size / 2;
  });
  const std::string t = editor->FITTITLE("Ünïcödé title that is far too long", 100);
  EXPECT_EQ(t.substr(t.size() - 3), "...");
  // U+FFFD is the usual result of decoding a UTF-8 sequence cut in the middle, so its absence
  // shows that the cut fell between characters.
  EXPECT_EQ(UTF8TOWIDE(t).find(u'\uFFFD'), std::u16string::npos);
  // At size 15 a character measures 7.5 pixels here. Thirteen characters come to 97 and fit,
  // fourteen would need 105, and the three dots count too.
  EXPECT_LE(int32_t(UTF8LENGTH(t)) * 15 / 2, 100);
}

TEST_F(ClipEditor, CtrlClicksSetTheSectionAndPlainClicksPlay) {
  Open65(clip.get());
  keys.Ctrl = true;
  // The track covers rows 36 to 110 and its centre is row 73. Pixel 750 gives 750 * 5733 =
  // 4299750, pixel 250 gives 1433250.
  Press(7 + 750, 90);  // lower half: the end
  Press(7 + 250, 50);  // upper half: the start
  EXPECT_EQ(clip->GETTX(31), 1433250);
  EXPECT_EQ(clip->GETTX(32), 4299750);
  Press(7 + 100, 73);  // the centre line counts as upper
  EXPECT_EQ(clip->GETTX(31), 573300);
  // The outermost rows, 36 and 110, lie inside the track but set nothing. Otherwise pixel 300
  // would have put 1719900 into the start or the end.
  Press(7 + 300, 110);  // the last row
  Press(7 + 300, 36);   // the top row
  EXPECT_EQ(clip->GETTX(31), 573300);
  EXPECT_EQ(clip->GETTX(32), 4299750);
  keys.Ctrl = false;
  codes.clear();
  Press(7 + 500, 50);
  EXPECT_TRUE(editor->ISPLAYING());
  EXPECT_EQ(clip->GETTX(31), 573300);
  EXPECT_EQ(clip->GETTX(32), 4299750);
  EXPECT_EQ(codes.back(), std::make_pair(int64_t(0), int64_t(0)));
  // The volume given to the editor in SetUp has reached the clip by the time it plays.
  EXPECT_EQ(clip->Volume, 50);
  // While playing: stopped, 20 ms pumped, then played from the new place.
  int pumps = 0;
  inWait = [&] { ++pumps; };
  Press(7 + 600, 50);
  // Each pump adds 5 ms to the clock, so a wait of 20 ms needs at least four.
  EXPECT_GE(pumps, 4);
  EXPECT_TRUE(editor->ISPLAYING());
  // A close inside the wait: nothing plays afterwards.
  inWait = [&] { editor->CLOSE(); };
  Press(7 + 700, 50);
  // The hook captures the test's surroundings and would close the editor again in any later wait,
  // so it is taken out at once.
  inWait = nullptr;
  // CLOSE unloads the clip but does not delete it. The fixture owns the object, which is why it
  // can still be asked here.
  EXPECT_FALSE(clip->GETPLAYING());
  EXPECT_FALSE(clip->ISLOADED());
  EXPECT_FALSE(editor->Timer->Enabled());
}

TEST_F(ClipEditor, Buttons) {
  Open65(clip.get());
  Section(0, 0);
  ASSERT_FALSE(clip->HAST1T2());
  // These three need a section. Without one a press brings up the button's tooltip and starts
  // nothing.
  for (int32_t a : {caPlaySection, caPlayLoop, caPlaySpeedCurve}) {
    const TRect r = editor->Actions[size_t(a)]->Rect;
    Press(r.Left + 3, r.Top + 3);
    EXPECT_EQ(editor->TooltipAction, a);
    EXPECT_EQ(editor->HoverAction, 0);
    EXPECT_FALSE(editor->ISPLAYING());
  }
  EXPECT_FALSE(editor->Actions[caStop]->ENABLED());
  const TRect all = editor->Actions[caPlayAll]->Rect;
  Press(all.Left + 3, all.Top + 3);
  EXPECT_TRUE(editor->ISPLAYING());
  EXPECT_TRUE(editor->Actions[caStop]->ENABLED());
  // A deadline of 0 means that no button is drawn pressed. A plain click sets one that has run out
  // after 135 ms.
  EXPECT_NE(editor->PressDeadline, 0);
  Advance(135);
  EXPECT_EQ(editor->PressDeadline, 0);
  // Moving keeps the pressed look for 10 s after the last move.
  Press(all.Left + 3, all.Top + 3);
  Move(all.Left + 4, all.Top + 3);
  // 9900 ms after the move the 10 seconds are not over. The next 200 bring it to 10100, and the
  // pressed look is gone.
  Advance(9900);
  EXPECT_NE(editor->PressDeadline, 0);
  Advance(200);
  EXPECT_EQ(editor->PressDeadline, 0);
  const TRect stop = editor->Actions[caStop]->Rect;
  Press(stop.Left + 3, stop.Top + 3);
  EXPECT_FALSE(editor->ISPLAYING());

  editor->SETVOL100(150);
  EXPECT_EQ(editor->Volume, 100);
  TSpeedCurveData data;
  data.UseCurve = false;
  data.PlainMM = 100;
  data.LoopsPerPoint = 1;
  // 88112 values at 88200 a second are 999.002 ms, cut to 999. That is refused, while the full
  // 88200 values, exactly 1000 ms, are accepted below.
  Section(88200, 88200 + 88112);  // 999 ms, as a SYNC chunk writes it
  ASSERT_EQ(clip->MSECCLIPLEN(), 999);
  EXPECT_FALSE(editor->PLAYSPEEDCURVE(&data));
  Section(88200, 88200 + 88200);
  // The timer is switched off by hand so that finding it on afterwards proves that the start
  // itself switched it on.
  editor->Timer->SetEnabled(false);
  EXPECT_TRUE(editor->PLAYSPEEDCURVE(nullptr));  // the remembered data
  EXPECT_TRUE(editor->Timer->Enabled());
  // A posted message waits in the queue, so the stop it causes is seen only after processEvents.
  platform::PostUserMessage(editor, 10, 0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(editor->ISPLAYING());
  EXPECT_FALSE(editor->Timer->Enabled());
}

TEST_F(ClipEditor, LoadingDecodesOnlyWhenNeeded) {
  clip->FOCN("filename")->SETVALUE(Wav("a.wav", 3));
  editor->LOADCLIP(clip.get(), false);
  // The loading message goes up first and comes down before the final interface update. The load
  // event is last, so its handler finds the loading finished.
  const std::vector<std::pair<int64_t, int64_t>> first = {{1010, 1}, {1585, 1117}, {1010, 0}, {0, 0}, {-1, -1}};
  EXPECT_EQ(codes, first);
  EXPECT_TRUE(editor->ISLOADED());
  EXPECT_TRUE(editor->ModalMessage.empty());
  codes.clear();
  // The same clip is already loaded, so with true as second argument the call does nothing and
  // sends no code.
  editor->LOADCLIP(clip.get(), true);
  EXPECT_TRUE(codes.empty());
  clip2 = TXMLNode::CREATE<TAudioClip>("src");
  clip2->FOCN("filename")->SETVALUE(Wav("b.wav", 2));
  // This clip is loaded before the editor sees it, yet the editor still goes through its own full
  // sequence.
  ASSERT_TRUE(clip2->LOAD(""));
  editor->LOADCLIP(clip2.get(), true);
  ASSERT_GE(codes.size(), first.size());
  // Only the last five codes are compared, as putting away the previous clip may send some of its
  // own first. The ASSERT above keeps end() - 5 inside the list.
  const std::vector<std::pair<int64_t, int64_t>> tail(codes.end() - 5, codes.end());
  EXPECT_EQ(tail, first);
  EXPECT_FALSE(clip->ISLOADED());  // the previous one was closed
  editor->CLOSE();
  EXPECT_FALSE(clip2->ISLOADED());
  EXPECT_FALSE(editor->ISOPEN());
  EXPECT_FALSE(editor->Timer->Enabled());
}

TEST_F(ClipEditor, MouseLabelReplacesTheTitle) {
  EXPECT_EQ(TBassClipEditor::MOUSETIMELABEL(65250), "01:05.250");
  EXPECT_EQ(TBassClipEditor::MOUSETIMELABEL(0), "00:00.000");
  EXPECT_EQ(TBassClipEditor::MOUSEHINT(false),
            "  -  Click to play from here  -  Keep [Ctrl] pressed and use mouse to select loop");
  EXPECT_EQ(TBassClipEditor::MOUSEHINT(true),
            " - Mouse in upper half (yellow) = loop start. Lower half (orange) = loop end. Click to save.");
  Open65(clip.get());
  Section(44100 * 10, 44100 * 30);
  // The title row right of the buttons.
  auto titleRow = [&](const QImage& p) {
    // The strip ends above the full track, so marks drawn in the tracks under the mouse cannot
    // make two pictures differ. Only the title row counts.
    return p.copy(editor->TitleRect.Left, 0, p.width() - editor->TitleRect.Left, editor->FullRect.Top - 1);
  };
  const QImage plain = titleRow(Picture());
  Move(7 + 500, 50);
  ASSERT_EQ(editor->HoverAction, caFullTrack);
  const QImage over = titleRow(Picture());
  // Pixel 500 of 1000 in a clip of 65000 ms is 32500 ms.
  EXPECT_EQ(editor->HoverPos, 32500);  // "00:32.500" in the title row
  EXPECT_NE(over, plain);
  editor->MouseLeave();
  // -1 stands for no mouse on the track, since 0 is a real column, the first one.
  EXPECT_EQ(editor->FullMouseDx, -1);
  EXPECT_EQ(titleRow(Picture()), plain);
  EXPECT_EQ(editor->HoverPos, 0);
  // Losing the focus forgets the mouse as well.
  Move(7 + 300, 130);
  ASSERT_EQ(editor->HoverAction, caSectionTrack);
  EXPECT_GT(editor->WorkMouseDx, 0);
  EXPECT_NE(titleRow(Picture()), plain);
  // The event is sent by hand because the window is never activated here and so never loses the
  // focus by itself.
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(editor->Widget(), &out);
  EXPECT_EQ(editor->HoverAction, 0);
  EXPECT_EQ(editor->WorkMouseDx, -1);
  EXPECT_EQ(titleRow(Picture()), plain);
}

// A video clip on the scripted player: resting the mouse on the full track
// seeks after 350 ms, a move restarts the wait, seeks are 600 ms apart at
// least, and none happens while the video plays.
TEST_F(ClipEditor, VideoFollowsTheRestingMouse) {
  // The factory captures the script by reference, so it is declared before the host and the player
  // and outlives them.
  platform::TFakeVideoPlayer::TScript script;
  script.Duration = 20000;
  platform::SETVIDEOPLAYERFACTORY([&]() -> std::unique_ptr<platform::TVideoPlayer> {
    return std::make_unique<platform::TFakeVideoPlayer>(script, [this]() { return now; });
  });
  TPanel host;
  host.SetBounds(0, 0, 320, 240);
  TMacVideo* video = new TMacVideo(&host);  // owned by the host
  const std::string file = tmp.Path() + "clip.mp4";
  {
    // The contents are no real video. The length comes from the script, 20000 ms, so one pixel of
    // the track is 20 ms.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("video", f);
    std::fclose(f);
  }
  SETINIDEFORTESTS(1);  // the debug lines are written
  editor->SETVIDEOPLAYER(video);
  clip->FOCN("filename")->SETVALUE(file);
  editor->LOADCLIP(clip.get(), false);
  ASSERT_TRUE(editor->ISVIDEO());
  platform::TFakeVideoPlayer* fake = platform::TFakeVideoPlayer::CURRENT();
  ASSERT_NE(fake, nullptr);
  auto lines = [&](const std::string& prefix) {
    int n = 0;
    for (const std::string& l : log->Lines()) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  };
  // Steps of 5 ms until the next seek (or the limit); the time it came.
  auto waitSeek = [&](int64_t limit) -> int64_t {
    // The result is the fake clock's time, exact to one step of 5 ms, or -1 when the limit passes
    // without a seek.
    const int32_t before = fake->SeekCount();
    for (int64_t t = 0; t < limit; t += 5) {
      Advance(5);
      if (fake->SeekCount() != before) return now;
    }
    return -1;
  };
  // The paint computes the hovered position, the timer does the rest.
  Move(7 + 500, 50);
  Picture();
  EXPECT_EQ(editor->SeekPending, 10000);
  EXPECT_EQ(lines("(dbg)SV.Changed["), 1);
  const int64_t rested = now;
  const int64_t first = waitSeek(1000);
  ASSERT_GT(first, 0);
  EXPECT_GE(first - rested, 350);
  // The timer has to come round before the end of the wait is noticed, so up to 80 ms more are
  // allowed.
  EXPECT_LE(first - rested, 350 + 80);
  EXPECT_EQ(fake->PositionMs(), 10000);
  EXPECT_EQ(lines("(dbg)SV.SeekPos["), 1);
  // At once elsewhere: the wait starts again, and the next seek keeps 600 ms.
  Move(7 + 600, 50);
  Picture();
  EXPECT_EQ(editor->SeekPending, 12000);
  const int64_t second = waitSeek(2000);
  ASSERT_GT(second, 0);
  // The mouse moved right after the first seek, so its 350 ms of rest are over before 600 ms have
  // passed. The minimum distance decides here.
  EXPECT_GE(second - first, 600);
  EXPECT_EQ(fake->PositionMs(), 12000);
  // A move that rests less than 350 ms seeks nothing; the one after it does.
  Move(7 + 700, 50);
  Picture();
  const int64_t moved = now;
  // 200 ms on pixel 700 are too short, so 14000 is never sought. The move to 750 starts a new
  // wait, which puts the seek at least 550 ms after the earlier move.
  Advance(200);
  Move(7 + 750, 50);
  Picture();
  const int64_t third = waitSeek(2000);
  ASSERT_GT(third, 0);
  EXPECT_GE(third - moved, 200 + 350);
  EXPECT_EQ(fake->PositionMs(), 15000);
  // While the video plays nothing is sought.
  ASSERT_TRUE(video->DOPLAY(0, 20000, 100, 1));
  // The count is read after DOPLAY, so a seek that belongs to starting the video is not mistaken
  // for one caused by the mouse.
  const int32_t seeks = fake->SeekCount();
  Move(7 + 200, 50);
  Picture();
  Advance(1500);
  EXPECT_EQ(fake->SeekCount(), seeks);
  EXPECT_EQ(editor->SeekPending, -1);
  EXPECT_EQ(lines("(dbg)SV.SeekPos["), 3);
  // The host, its video and the script are locals and gone before TearDown deletes the editor, so
  // the clip is closed while they still exist.
  editor->CLOSE();
}

TEST_F(ClipEditor, Pictures) {
  const cvntest::ImageTolerance text{64, 0.03};
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/audio/golden/clipeditor_empty.png", text));
  clip->FOCN("filename")->SETVALUE("no-such-folder/gone.wav");
  editor->LOADCLIP(clip.get(), false);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/audio/golden/clipeditor_missing.png", text));
  editor->CLOSE();
  // A file that is there but holds no sound shows why it did not load.
  const std::string bad = tmp.Path() + "bad.wav";
  {
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The file starts with the RIFF mark of a WAV but has no valid chunks after it, so it is found
    // and opened and fails only when it is read.
    std::fputs("RIFF this is no sound", f);
    std::fclose(f);
  }
  clip->FOCN("filename")->SETVALUE(bad);
  editor->LOADCLIP(clip.get(), false);
  ASSERT_FALSE(editor->ISOPEN());
  ASSERT_FALSE(clip->LOADERROR().empty());
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/audio/golden/clipeditor_loaderror.png", text));
  editor->CLOSE();
  Open65(clip.get());
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/audio/golden/clipeditor_nosection.png", text));
  Section(44100 * 2 * 10, 44100 * 2 * 30);
  ASSERT_TRUE(editor->START(cpmSection, true));
  // The offline engine moves on only when it is asked for sound. One second is rendered and thrown
  // away so that the picture shows a position inside the section.
  snd::EngineRender(44100, std::vector<float>(2 * 44100).data());
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/audio/golden/clipeditor_playing.png", text));
  editor->STOP();
  keys.Ctrl = true;
  Move(7 + 700, 50);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/audio/golden/clipeditor_ctrlband.png", text));
  editor->SETMODALMESSAGE("LOADING...");
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/audio/golden/clipeditor_modal.png", text));
}

}  // namespace
