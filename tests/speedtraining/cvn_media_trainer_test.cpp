// The media trainer on a recording stand-in page: the demo clip of a fresh
// user, the media list's operations as they reach the clips file, the size
// warning, dropped files in their two halves, the "asc:" commands, the end
// of a curve run, and the built demo clip itself.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassaudioclip.h"
#include "audio/appbassclipeditor.h"
#include "data/appresources.h"
#include "data/appstrings.h"
#include "data/appstrings_tables.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_axestrings.h"
#include "instruments/cvn_instrument.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_dialogs.h"
#include "platform/gui/gui_menus.h"
#include "platform/gui/gui_screen.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"
#include "platform/video/video_player.h"
#include "platform/video/video_player_fake.h"
#include "shell/cvn_admin.h"
#include "speedtraining/cvn_audio_speedcurve.h"
#include "speedtraining/cvn_media_list.h"
#include "tests/speedtraining/kxv_admin_fixture.h"
#include "tests/support/audio_measure.h"
#include "tests/support/image_compare.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace {

namespace snd = platform::sound;
namespace fs = std::filesystem;

// The speed-trainer page as the media trainer sees it: the messages posted
// to it, in order.
class MessagePage : public kxvtest::RecordingPage {
public:
  using RecordingPage::RecordingPage;
  // Keeps the code and drops the second argument, so tests compare message numbers and their order
  // but not what came with them.
  int64_t ONMESSAGE(int32_t code, int64_t) override {
    Messages.push_back(code);
    return 0;
  }
  std::vector<int32_t> Messages;
};

// Sets up a page, a clips file and scripted dialogs around one media trainer panel. The panel is
// not part of SetUp: Make builds it, because its constructor already looks at the clips file and
// adds the demo to an empty one. A test that wants its own clips therefore calls WithClips first
// and Make second. Sound runs on the offline engine, so play time moves when a test renders and
// not with the wall clock.
class MediaTrainer : public kxvtest::KxvAdminTest {
protected:
  void SetUp() override {
    KxvAdminTest::SetUp();
    // The demo clip goes into the documents folder: each test has its own
    // home, so that tests running side by side do not share the clip.
    const char* home = std::getenv("HOME");
    // Copied into a string before setenv runs, since the pointer from getenv may no longer hold
    // once the variable is changed.
    savedHome = home ? home : "";
    fs::create_directories(tmp.Path() + "home");
    setenv("HOME", (tmp.Path() + "home").c_str(), 1);
    // The opener has to be in place before BASSOPEN, or the engine would be opened without it and
    // not offline.
    appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
    BASSOPEN(-1);
    std::error_code ec;
    // DemoFolder works the path out at the call, so this must follow the change of HOME; earlier
    // it would name the folder under the real home. With the error_code overload a failure does
    // not throw.
    fs::remove_all(DemoFolder(), ec);
    // The lambda reads answer at the moment a dialog comes up, so a test can change its reply
    // between two operations. The text is kept as well, which lets tests check both that a
    // question came and that none did.
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      dialogs.push_back(d.Text());
      return answer;
    });
    host = TCvnFrame::CREATE<MessagePage>(form);
    host->SetBounds(0, 0, 800, 600);
    clips = TXmlFile::CREATEFROMFILE<TClipsFile>(tmp.Path() + "kxv_my_clips.xml", true);
  }
  void TearDown() override {
    // The panel goes first: it was given the bare pointer from clips.get() and has host as its
    // parent, so both must outlive it. Tests that free the panel themselves set the pointer to
    // null, which makes this delete do nothing.
    delete panel;
    panel = nullptr;
    clips.reset();
    if (host) RELEASEFRAME(host);
    platform::SetDialogAnswerer(nullptr);
    platform::SetOpenDialogAnswerer(nullptr);
    platform::SetPopupChooser(nullptr);
    platform::SetInputAnswerer(nullptr);
    while (ISBUSY()) BUSY(-1, "test");
    // The busy count is brought down to zero before this, so a test that failed halfway does not
    // leave the next one busy.
    KxvAdminTest::TearDown();
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER(nullptr);
    // HOME comes back last, after the steps that may still ask for the documents folder.
    setenv("HOME", savedHome.c_str(), 1);
  }
  std::string savedHome;
  static std::string DemoFolder() { return DIRMYDOCS() + "KXV Audio Media/"; }
  // Called by the tests rather than by SetUp, after the clips file holds what the panel should
  // find.
  void Make() {
    panel = new TfrAudioSpeedCurve(host, host, clips.get());
    panel->SetAlign(alClient);
  }
  // A stereo 44.1 kHz WAV of seconds.
  std::string Wav(const std::string& name, int64_t seconds) {
    // Samples are interleaved, two to a frame: 2 seconds make 2 * 44100 * 2 = 176400 values.
    std::vector<int16_t> v(size_t(seconds * 44100 * 2));
    // A square wave that changes sign every 40 values, that is every 20 frames, which gives about
    // 1100 Hz. As 40 is even, the left and right value of a frame always have the same sign.
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t((i / 40) % 2 ? 8000 : -8000);
    const std::string path = tmp.Path() + name;
    std::string error;
    EXPECT_TRUE(snd::EncodeAudio(path, "wav", v, 44100, 2, 0, error)) << error;
    return path;
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = tmp.Path() + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The titles as the clips file on disk holds them.
  std::vector<std::string> SavedTitles() {
    // Saves first and then reads the file into a second object, so the titles returned have made
    // the trip through the disk and do not come from the object in memory.
    clips->SAVE("\t");
    auto again = TXmlFile::CREATEFROMFILE<TClipsFile>(tmp.Path() + "kxv_my_clips.xml", false);
    std::vector<std::string> titles;
    for (int32_t i = 0; i < again->CLIPCOUNT(); ++i)
      titles.push_back(again->CLIPS()->GETCLIPDATA(i)->GETTITLE());
    return titles;
  }
  void Deliver() {
    // One round is not enough, because handling a message can post the next one: a drop uses one
    // round for its first half and a later one for its second.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  std::vector<int32_t> TakeMessages() {
    Deliver();
    std::vector<int32_t> out;
    // The swap empties the page's record, so a call returns just what was posted since the call
    // before. Tests also use it to throw away messages from their preparation.
    out.swap(host->Messages);
    return out;
  }
  TClipsFile* WithClips(int n) {
    // Clips are two seconds long and titled "Clip 0", "Clip 1" and so on, with files clip0.wav,
    // clip1.wav to match; the tests rely on both names.
    for (int i = 0; i < n; ++i)
      EXPECT_NE(clips->ADDCLIP(Wav("clip" + std::to_string(i) + ".wav", 2),
                               "Clip " + std::to_string(i), nullptr),
                nullptr);
    return clips.get();
  }

  // Freed through RELEASEFRAME in TearDown, not by delete.
  MessagePage* host = nullptr;
  TXmlFilePtr<TClipsFile> clips;
  // Null until Make. A test that deletes the panel early must set this to null again, or TearDown
  // would free it twice.
  TfrAudioSpeedCurve* panel = nullptr;
  std::vector<std::string> dialogs;
  int32_t answer = mrOk;
};

TEST_F(MediaTrainer, AFreshUserGetsTheDemoClipBackWithoutARewrite) {
  Make();
  ASSERT_EQ(clips->CLIPCOUNT(), 1);
  TAudioClip* demo = clips->CLIPS()->GETCLIPDATA(0);
  const std::string file = DemoFolder() + "speed_curve_demo.mp3";
  EXPECT_EQ(demo->VAL("filename"), file);
  EXPECT_EQ(demo->GETTITLE(), "Audio speed curve demo");
  // Twice the frame number 291942 at which the second pass of the built clip starts; GETTX(32)
  // below is twice 524790, the start of the third. The loop so covers the middle pass, and a demo
  // clip with other timing needs these numbers changed along with those in
  // TheBuiltDemoClipLoopsItsMiddlePass.
  EXPECT_EQ(demo->GETTX(31), 583884);
  EXPECT_EQ(demo->GETTX(32), 1049580);
  EXPECT_EQ(panel->MediaList->DG_MediaList->GETCOUNT(), 1);
  // Time and size are both taken, because a rewrite with the same content would leave the size
  // alone and show in the time.
  const auto written = fs::last_write_time(file);
  const auto size = fs::file_size(file);
  // Removing the only clip brings it back; the file stays as it was.
  panel->MediaList->LOAD(nullptr, 0);
  // The dialog answerer still replies mrOk here, so the removal is confirmed and the list becomes
  // empty for a moment before the demo returns.
  ASSERT_TRUE(panel->MediaList->REMOVECLIP(panel->MediaList->SELCLIP()));
  ASSERT_EQ(clips->CLIPCOUNT(), 1);
  EXPECT_EQ(clips->CLIPS()->GETCLIPDATA(0)->GETTITLE(), "Audio speed curve demo");
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_EQ(fs::file_size(file), size);
}

TEST_F(MediaTrainer, AListWithClipsGetsNoDemo) {
  WithClips(1);
  Make();
  // One clip in the file is enough to keep the demo away, and the existing entry is left as it
  // was.
  EXPECT_EQ(SavedTitles(), (std::vector<std::string>{"Clip 0"}));
}

TEST_F(MediaTrainer, AMissingDemoResourceAddsNothingWithOneWarning) {
  TResources* pack = RESOURCES;
  // RESOURCES is global, so it is null just while the constructor runs and is put back before
  // anything is checked.
  RESOURCES = nullptr;
  Make();
  RESOURCES = pack;
  EXPECT_EQ(clips->CLIPCOUNT(), 0);
  int warnings = 0;
  // Counts the matching lines instead of stopping at the first, so a warning given twice fails the
  // test too.
  for (const std::string& line : log->Lines())
    warnings += line.find("no demo clip") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

TEST_F(MediaTrainer, AddRenameMoveAndRemoveReachTheFile) {
  WithClips(2);
  Make();
  TMediaList* list = panel->MediaList;
  // Add through the dialog: the file is added and opened.
  const std::string added = Wav("take.wav", 2);
  // Returning true stands for a file chosen in the dialog; the chosen path goes back through
  // FileName.
  platform::SetOpenDialogAnswerer([&](TOpenDialog& d) {
    EXPECT_EQ(d.Title, "Add new audio/video file");
    EXPECT_EQ(d.Filter, MEDIALISTFILTER);
    d.FileName = added;
    return true;
  });
  list->ONBUTTONCLICK(list->BUTTON(mltAdd));
  // The title of the new entry is the file name without its folder and extension: take.wav becomes
  // "take".
  EXPECT_EQ(SavedTitles(), (std::vector<std::string>{"Clip 0", "Clip 1", "take"}));
  // Rows count from 0, so the new third clip is row 2 and is selected.
  EXPECT_EQ(list->DG_MediaList->GETII(), 2);
  EXPECT_TRUE(panel->ISCLIPOPEN(list->SELCLIP()));
  // The open clip cannot be opened again; the last row cannot go down.
  EXPECT_FALSE(list->BUTTON(mltOpen)->Enabled());
  EXPECT_FALSE(list->BUTTON(mltDown)->Enabled());
  EXPECT_TRUE(list->BUTTON(mltUp)->Enabled());
  list->ONBUTTONCLICK(list->BUTTON(mltUp));
  EXPECT_EQ(SavedTitles(), (std::vector<std::string>{"Clip 0", "take", "Clip 1"}));
  // The selection travels with the clip it was on, from row 2 to row 1, so a second click on Up
  // would move the same clip again.
  EXPECT_EQ(list->DG_MediaList->GETII(), 1);
  list->ONBUTTONCLICK(list->BUTTON(mltDown));
  EXPECT_EQ(SavedTitles(), (std::vector<std::string>{"Clip 0", "Clip 1", "take"}));
  // Selects row 0. "Clip 0" is not the open clip, so Open is allowed again, while Up is not
  // because nothing lies above.
  list->LOAD(nullptr, 0);
  EXPECT_TRUE(list->BUTTON(mltOpen)->Enabled());
  EXPECT_FALSE(list->BUTTON(mltUp)->Enabled());
  // Rename: the title keeps its comma in the menu.
  platform::SetInputAnswerer([](const std::string&, const std::string&, std::string& text) {
    text = "a, b";
    return true;
  });
  // The item carries nothing but the Tag, which is what tells the handler to rename. The list is
  // its owner and frees it.
  list->ONBUTTONCLICK([&] {
    auto* item = new TMenuItem(list);
    item->Tag = mltRename;
    return item;
  }());
  EXPECT_EQ(SavedTitles()[0], "a, b");
  std::vector<std::string> captions;
  // Returning null stands for a menu closed without a choice, so the captions are collected and no
  // command runs.
  platform::SetPopupChooser([&](TPopupMenu& menu) -> TMenuItem* {
    for (int32_t i = 0; i < menu.Items()->Count(); ++i)
      captions.push_back(menu.Items()->Items(i)->Caption());
    return nullptr;
  });
  list->ONBUTTONCLICK(list->BUTTON(mltMenu));
  EXPECT_EQ(captions, (std::vector<std::string>{"Show help page", "Show instrument",
                                                "Rename \"a, b\"", "Remove \"a, b\""}));
  // Remove: Cancel changes nothing, OK removes the entry and keeps the file.
  clips->CLIPS()->GETCLIPDATA(1)->SETTITLE("take 1, final.mp3");
  // Loads the list again after the title was set directly on the clip, and selects row 1, the
  // entry to be removed.
  list->LOAD(nullptr, 1);
  answer = mrCancel;
  EXPECT_FALSE(list->REMOVECLIP(list->SELCLIP()));
  EXPECT_EQ(SavedTitles().size(), 3u);
  // The record has run since SetUp, so a count of one also shows that adding, moving and renaming
  // raised no message dialog.
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].find("This will remove \"take 1, final.mp3\" from this list."),
            std::string::npos);
  answer = mrOk;
  EXPECT_TRUE(list->REMOVECLIP(list->SELCLIP()));
  EXPECT_EQ(SavedTitles(), (std::vector<std::string>{"a, b", "take"}));
  // This is the sound file behind the removed entry, whose title was changed above but whose file
  // name was not.
  EXPECT_TRUE(fs::exists(tmp.Path() + "clip1.wav"));
  // The selection stays at row 1, which now holds "take", the clip that moved up.
  EXPECT_EQ(list->DG_MediaList->GETII(), 1);
}

// The file chooser of Add names the kinds of file it offers in the
// interface language; their masks stay as they are.
TEST_F(MediaTrainer, TheChoosersKindsOfFileSpeakTheLanguage) {
  Make();
  REGISTERBUILTINTABLES();
  _S_LANGUAGE_SET("deu");
  TMediaList* list = panel->MediaList;
  std::string filter;
  platform::SetOpenDialogAnswerer([&](TOpenDialog& d) {
    // Returning false cancels the dialog, so the filter is captured and no clip is added.
    filter = d.Filter;
    return false;
  });
  list->ONBUTTONCLICK(list->BUTTON(mltAdd));
  platform::SetOpenDialogAnswerer(nullptr);
  // The language is global. It goes back before the checks, and the last one, which expects the
  // untranslated filter, depends on that.
  _S_LANGUAGE_SET("eng");
  std::string german = MEDIALISTFILTER;
  german.replace(0, std::string("Audio/Video Files").size(), "Audio-/Videodateien");
  // The position is searched for again because the first replacement made the string two
  // characters longer.
  german.replace(german.find("|All Files|"), std::string("|All Files|").size(), "|Alle Dateien|");
  EXPECT_EQ(filter, german);
  EXPECT_EQ(MEDIALISTFILTERTEXT(), MEDIALISTFILTER);
}

TEST_F(MediaTrainer, LargeAudioFilesNeedConsent) {
  Make();
  auto sized = [&](const std::string& name, int64_t bytes) {
    const std::string path = File(name, "");
    // Gives the empty file its size without writing any content. The limit lies at 24 MiB, 24 *
    // 1024 * 1024 = 25165824 bytes: that size asks, one byte less does not. A WAV of 100 MiB
    // passes without a question, and a missing file is refused without one.
    fs::resize_file(path, uintmax_t(bytes));
    return path;
  };
  struct Case {
    std::string path;
    int32_t answer;
    bool asks, tooBig;
  } cases[] = {
      {sized("big.mp3", 25165824), mrYes, true, false},
      {sized("big2.mp3", 25165824), mrNo, true, true},
      {sized("small.mp3", 25165823), mrNo, false, false},
      {sized("big.wav", 100 << 20), mrNo, false, false},
      {tmp.Path() + "missing.mp3", mrNo, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    dialogs.clear();
    // The small MP3 and the WAV have mrNo as their answer, so a question that should not come up
    // would also turn the result to too big.
    answer = c.answer;
    EXPECT_EQ(panel->WARNTOOBIG(c.path), c.tooBig);
    EXPECT_EQ(dialogs.size(), c.asks ? 1u : 0u);
  }
}

TEST_F(MediaTrainer, ADropOpensTheFirstFileInTwoHalves) {
  WithClips(1);
  Make();
  // A hidden panel ignores drops, so it has to be visible before the files arrive.
  panel->SetVisible(true);
  const std::string a = Wav("a.wav", 2), b = Wav("b.wav", 2);
  panel->ONDROPFILES(nullptr, {a, b, Wav("c.wav", 2)});
  // The first half: busy, and the message is up before anything is read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ISBUSY());
  EXPECT_EQ(panel->Loading, 1);
  EXPECT_EQ(panel->Editor->ModalMessage, "... LOADING ...");
  // Nothing is added in the first half, so the count still shows just the clip made by WithClips.
  EXPECT_EQ(clips->CLIPCOUNT(), 1);
  Deliver();
  EXPECT_FALSE(ISBUSY());
  EXPECT_EQ(panel->Loading, 0);
  EXPECT_EQ(SavedTitles(), (std::vector<std::string>{"Clip 0", "a"}));
  // No child named "~drop" may stay behind in the clips file once the drop is finished.
  EXPECT_TRUE(clips->FINDCHILD("~drop") == nullptr);
  // An undecodable file: the message, nothing added, the brackets closed.
  panel->ONDROPFILES(nullptr, {File("bad.mp3", "not a sound")});
  Deliver();
  EXPECT_FALSE(ISBUSY());
  EXPECT_EQ(panel->Loading, 0);
  EXPECT_EQ(clips->CLIPCOUNT(), 2);
  // Stops the test here if no message came, since back() on an empty vector is undefined.
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back(), "Sorry, I don't know how to read \"bad.mp3\"");
  // After the failed drop no row is selected.
  EXPECT_EQ(panel->MediaList->DG_MediaList->GETII(), -1);
}

TEST_F(MediaTrainer, TheDropAreaTakesFilesWhileThePanelShows) {
  WithClips(1);
  host->SetParent(form);
  Make();
  form->SetBounds(0, 0, 800, 600);
  form->Show();
  // Sends the drag-enter before the drop, the order in which Qt delivers them. The events point to
  // mime without owning it, so they must go through sendEvent, which returns after they are
  // handled; a posted event would outlive the data.
  auto dropOn = [&](const std::string& file) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->DropArea->Widget(), &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->DropArea->Widget(), &event);
    Deliver();
  };
  panel->SetVisible(false);
  // The drop area follows the panel's visibility in both directions: hidden it takes no files,
  // shown it does.
  EXPECT_FALSE(panel->DropArea->AllowDropFiles());
  dropOn(Wav("hidden.wav", 2));
  EXPECT_EQ(clips->CLIPCOUNT(), 1);
  panel->SetVisible(true);
  EXPECT_TRUE(panel->DropArea->AllowDropFiles());
  dropOn(Wav("shown.wav", 2));
  EXPECT_EQ(SavedTitles(), (std::vector<std::string>{"Clip 0", "shown"}));
}

TEST_F(MediaTrainer, DropsThatDoNothing) {
  WithClips(1);
  Make();
  panel->SetVisible(true);
  const std::string b = Wav("b.wav", 2);
  panel->ONDROPFILES(nullptr, {});
  panel->ONDROPFILES(nullptr, {tmp.Path() + "missing.wav"});
  panel->ONDROPFILES(nullptr, {"http://example.com/b.wav"});
  // Raises the busy count for one drop and lowers it again, so the cases after it are not refused
  // for the same reason.
  BUSY(1, "test");
  panel->ONDROPFILES(nullptr, {b});
  BUSY(-1, "test");
  panel->Loading = 1;
  panel->ONDROPFILES(nullptr, {b});
  // Cleared before the panel is hidden, so that visibility is the one thing that can refuse the
  // last drop.
  panel->Loading = 0;
  panel->SetVisible(false);
  panel->ONDROPFILES(nullptr, {b});
  Deliver();
  // Checked after the events have run, as an accepted drop would add its clip in a later round and
  // not within ONDROPFILES.
  EXPECT_EQ(clips->CLIPCOUNT(), 1);
  EXPECT_FALSE(ISBUSY());
}

TEST_F(MediaTrainer, APanelFreedBetweenTheHalvesLeavesNothingBusy) {
  WithClips(1);
  Make();
  panel->SetVisible(true);
  panel->ONDROPFILES(nullptr, {Wav("a.wav", 2)});
  QCoreApplication::processEvents();
  EXPECT_TRUE(ISBUSY());
  // The second half is still waiting in the event queue here. It must not run on the freed panel,
  // and the busy count raised by the first half must come down all the same.
  delete panel;
  panel = nullptr;
  Deliver();
  EXPECT_FALSE(ISBUSY());
}

TEST_F(MediaTrainer, CommandsOpenOnlyClipsOfTheList) {
  WithClips(2);
  Make();
  TAudioClip* second = clips->CLIPS()->GETCLIPDATA(1);
  // A second clips file gives a live clip that does not belong to the panel's list. The references
  // tried below are that clip, text that is no number, a number made up here, and an object that
  // is no clip.
  auto other = TXmlFile::CREATEFROMFILE<TClipsFile>(tmp.Path() + "other.xml", true);
  TAudioClip* foreign = other->ADDCLIP(Wav("f.wav", 2), "", nullptr);
  ASSERT_NE(foreign, nullptr);
  for (const std::string& ref :
       {OBJ2STR(foreign), std::string("abc"), std::string("999999999"), OBJ2STR(clips.get())}) {
    // The command counts as handled even when its reference is refused; the refusal shows in the
    // editor, which stays without a clip.
    EXPECT_TRUE(panel->ONCMD("asc:open=" + ref));
    EXPECT_EQ(panel->Editor->CLIP(), nullptr) << ref;
  }
  EXPECT_TRUE(panel->ONCMD("asc:open=" + OBJ2STR(second)));
  EXPECT_EQ(panel->Editor->CLIP(), second);
  EXPECT_FALSE(ISBUSY());
  // Help twice returns to the list.
  panel->SHOWHELPX(1);
  EXPECT_FALSE(panel->MediaList->Visible());
  EXPECT_TRUE(panel->ONCMD("asc:toggle_help"));
  EXPECT_TRUE(panel->ONCMD("asc:toggle_help"));
  EXPECT_TRUE(panel->MediaList->Visible());
  EXPECT_FALSE(panel->HV->Visible());
  // Other commands go to the central administrator.
  EXPECT_EQ(panel->ONCMD("cvn:x"), CVNADMIN->DOCMD("cvn:x"));
  // Remove through a reference, then the list.
  answer = mrOk;
  EXPECT_TRUE(panel->ONCMD("asc:remove=" + OBJ2STR(foreign)));
  // The reference to the foreign clip is refused although the dialog answer would allow it, so the
  // other file keeps its entry.
  EXPECT_EQ(other->CLIPCOUNT(), 1);
  EXPECT_TRUE(panel->ONCMD("asc:remove=" + OBJ2STR(second)));
  EXPECT_EQ(SavedTitles(), (std::vector<std::string>{"Clip 0"}));
  // The removed clip was the open one, so the editor has to let go of it.
  EXPECT_EQ(panel->Editor->CLIP(), nullptr);
}

TEST_F(MediaTrainer, TheShippedHelpPageLoads) {
  Make();
  panel->SHOWHELPX(1);
  EXPECT_TRUE(panel->HV->Visible());
  const std::string page = panel->HV->DocumentSource();
  EXPECT_EQ(page.find("Help N/A"), std::string::npos);
  // These are commands that ONCMD answers, so the page's links lead back into the panel.
  EXPECT_NE(page.find("asc:show_list"), std::string::npos);
  EXPECT_NE(page.find("asc:toggle_help"), std::string::npos);
}

TEST_F(MediaTrainer, TheCurvesEndTellsThePage) {
  Make();
  // Throws away what building the panel posted.
  TakeMessages();
  // A call with 3 and 1, in the middle of a run, posts nothing; the call with -1 and 0 below is
  // the end and posts 109 before 107.
  panel->SPEEDCURVECALLBACK(nullptr, 3, 1);
  EXPECT_TRUE(TakeMessages().empty());
  panel->SPEEDCURVECALLBACK(nullptr, -1, 0);
  EXPECT_EQ(TakeMessages(), (std::vector<int32_t>{109, 107}));
  // Stopping posts 109 when asked to or when something played.
  auto stopped = [](const std::vector<int32_t>& m) { return std::count(m.begin(), m.end(), 109); };
  // Nothing has played in this test, so the 109 comes from the argument alone, and STOP(false)
  // stays silent.
  panel->STOP(true);
  EXPECT_EQ(stopped(TakeMessages()), 1);
  panel->STOP(false);
  EXPECT_EQ(stopped(TakeMessages()), 0);
}

TEST_F(MediaTrainer, TheBuiltDemoClipLoopsItsMiddlePass) {
  ASSERT_NE(RESOURCES, nullptr);
  const std::string data = RESOURCES->GETSTRINGA("kxv/clips/speed_curve_demo.mp3");
  ASSERT_FALSE(data.empty());
  snd::TDecodedAudio audio;
  std::string reason;
  ASSERT_TRUE(snd::DecodeAudio(data.data(), data.size(), audio, reason)) << reason;
  EXPECT_EQ(audio.Rate, 44100);
  ASSERT_EQ(audio.Channels, 2);
  // Two values make a frame, so the frame count is half the length of Pcm.
  const int64_t frames = int64_t(audio.Pcm.size() / 2);
  EXPECT_NEAR(double(frames) / 44100, 18.0, 0.5);
  std::vector<float> stereo(audio.Pcm.size());
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = float(audio.Pcm[i]) / 32768.0f;
  // The first pass begins after silence; the later ones are found where
  // the first pass's opening matches best (the pass before still rings).
  // (The threshold follows the synthesiser's output gain: 0.001 at 0.2.)
  const std::vector<int64_t> onsets = cvntest::OnsetFrames(stereo, 0.015f, 2205);
  ASSERT_FALSE(onsets.empty());
  const int64_t first = onsets[0];
  // 59094 frames are 1.34 s at 44100 Hz, and 88 frames are about 2 ms, the tolerance used for the
  // three passes.
  EXPECT_LE(std::llabs(first - 59094), 88) << first;
  // Reads the left channel and gives silence outside the clip, so the comparison window may run
  // past either end.
  auto at = [&](int64_t frame) {
    return frame >= 0 && frame < frames ? stereo[size_t(2 * frame)] : 0.0f;
  };
  // The passes are 232848 frames or 5.28 s apart: 59094 + 232848 = 291942, and once more gives
  // 524790.
  for (int64_t pass : {int64_t(291942), int64_t(524790)}) {
    int64_t best = 0;
    // A sum of squares is never negative, so -1 marks that no shift has been tried yet.
    double bestError = -1;
    for (int64_t d = -400; d <= 400; ++d) {
      double error = 0;
      for (int64_t i = -100; i < 4000; ++i) {
        // The search is centred on the nominal start moved by the first pass's own deviation, so d
        // measures what is left of the error.
        const double diff = double(at(first + i)) - at(pass + (first - 59094) + d + i);
        error += diff * diff;
      }
      if (bestError < 0 || error < bestError) {
        bestError = error;
        best = d;
      }
    }
    // Puts the deviation back in: with first at 59100 and best at -4, the pass is measured 6 - 4 =
    // 2 frames late.
    const int64_t measured = pass + (first - 59094) + best;
    EXPECT_LE(std::llabs(measured - pass), 88) << pass << " " << measured;
  }
  EXPECT_LT(data.size(), 400u * 1024);
}

TEST_F(MediaTrainer, TheListsPicture) {
  WithClips(3);
  // Marks the third clip as video by its attribute, so its row can be painted without a video
  // file.
  clips->CLIPS()->GETCLIPDATA(2)->SETATTRIBUTE("av", "V");
  host->SetParent(form);
  Make();
  form->SetBounds(0, 0, 800, 600);
  form->Show();
  CLTHEMEINIT("bright");
  panel->SetVisible(true);
  // Opens row 1 while row 0 is selected further down, so the picture shows the open mark and the
  // selection on different rows.
  panel->Editor->LOADCLIP(clips->CLIPS()->GETCLIPDATA(1), false);
  TCvnDrawGrid* g = panel->MediaList->DG_MediaList;
  g->SetBounds(0, 0, 500, 200);
  g->APPLYTHEME(1);
  g->FIXCOLOR(true);
  panel->MediaList->LOAD(nullptr, 0);
  for (int i = 0; i < 15; ++i) platform::Application().ProcessMessages();
  QWidget* view = static_cast<QAbstractScrollArea*>(g->Widget())->viewport();
  // The first grab is dropped; it makes the view lay out and paint once before the picture that is
  // compared.
  view->grab();
  const QImage img = view->grab().toImage();
  ASSERT_FALSE(img.isNull());
  // The open clip's bullet, the titles, the lengths and the video mark.
  EXPECT_TRUE(cvntest::MatchesGolden(img, "tests/speedtraining/golden/media_list.png", {80, 0.03}));
}

TEST_F(MediaTrainer, AVideoClipShowsItsAreaAndComesBackFromTheList) {
  platform::TFakeVideoPlayer::TScript script;
  script.Duration = 20000;
  int64_t now = 0;
  // The factory refers to script and now, which live in this test, so it must be cleared before
  // they go out of scope.
  platform::SETVIDEOPLAYERFACTORY([&]() -> std::unique_ptr<platform::TVideoPlayer> {
    return std::make_unique<platform::TFakeVideoPlayer>(script, [&now]() { return now; });
  });
  WithClips(1);
  Make();
  panel->SetVisible(true);
  // The file holds no real video; the player from the factory plays the script and does not need
  // one.
  TAudioClip* video = clips->ADDCLIP(File("clip.mp4", "video"), "", panel->VideoPlayer);
  ASSERT_NE(video, nullptr);
  panel->Editor->LOADCLIP(video, false);
  ASSERT_TRUE(video->ISVIDEO());
  EXPECT_TRUE(panel->VideoArea->Visible());
  EXPECT_FALSE(panel->MediaList->Visible());
  EXPECT_TRUE(panel->HV->Visible());
  EXPECT_EQ(panel->HV->Align(), alBottom);
  EXPECT_EQ(panel->HV->Height(), 30);
  TakeMessages();
  EXPECT_TRUE(panel->ONCMD("asc:show_list"));
  const std::vector<int32_t> posted = TakeMessages();
  // Looks for 109 anywhere in the list, as other messages may come with it.
  EXPECT_NE(std::find(posted.begin(), posted.end(), 109), posted.end());
  EXPECT_FALSE(panel->VideoArea->Visible());
  EXPECT_TRUE(panel->MediaList->Visible());
  // The clip is still the open one, so a click on it in the list brings its picture area back.
  panel->ONLISTCLICK(video);
  EXPECT_TRUE(panel->VideoArea->Visible());
  EXPECT_FALSE(panel->MediaList->Visible());
  // The instrument item follows the fretboard's visibility.
  auto* axe = new TAxe(host);
  std::vector<std::string> captions;
  platform::SetPopupChooser([&](TPopupMenu& menu) -> TMenuItem* {
    // Item 1 is the instrument entry, the second in the menu. The three popups see no fretboard, a
    // visible one and a hidden one.
    captions.push_back(menu.Items()->Items(1)->Caption());
    return nullptr;
  });
  panel->MediaList->TOGGLEPOPUP();
  panel->SETAXE(axe);
  panel->MediaList->TOGGLEPOPUP();
  axe->SetVisible(false);
  panel->MediaList->TOGGLEPOPUP();
  EXPECT_EQ(captions,
            (std::vector<std::string>{"Show instrument", "Hide instrument", "Show instrument"}));
  // The panel goes here and not in TearDown, because its player still reads the local clock.
  delete panel;
  panel = nullptr;
  platform::SETVIDEOPLAYERFACTORY(nullptr);
}

TEST_F(MediaTrainer, TheFingeringFollowsThePlayTime) {
  WithClips(1);
  clips->CLIPS()->GETCLIPDATA(0)->SETTITLE("Three");
  Make();
  panel->SetVisible(true);
  TAudioClip* clip = clips->ADDCLIP(Wav("three.wav", 3), "", nullptr);
  ASSERT_NE(clip, nullptr);
  auto syncer = std::make_unique<TFingerSyncer>();
  syncer->Name = "finger_syncer";
  TPositionData first, second;
  first.MsEnd = 1000;
  first.Fingering1 = "P3.5";
  first.Fingering2 = "Fc";
  second.MsBegin = 1000;
  second.MsEnd = 2000;
  second.Fingering1 = "P2.7";
  second.Fingering2 = "Fc";
  syncer->Positions = {first, second};
  syncer->Length = 2000;
  // Ownership passes to the preset; syncer is empty from here on, and the clip finds the node
  // through FINGERSYNCER.
  clip->CURRENTPRESET()->ADDNODE(std::move(syncer));
  ASSERT_NE(clip->FINGERSYNCER(), nullptr);
  CVN_AXESTRINGS_INIT();
  auto guitar = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  guitar->DEFAULTGUITAR(22);
  guitar->FOCN("Setup > FretCount")->SETVALUE("22");
  auto* axe = new TAxe(host);
  axe->SetParent(host);
  axe->SetBounds(0, 0, 600, 200);
  axe->LOADINSTRUMENT(guitar.get());
  panel->SETAXE(axe);
  // GETMARK may give null, and a mark of kind 0 counts as none.
  auto marked = [&](int32_t string, int32_t fret) {
    const PMarkRec mark = axe->MarkInfo->GETMARK(string, fret);
    return mark && mark->Kind != 0;
  };
  panel->Editor->LOADCLIP(clip, false);
  ASSERT_TRUE(panel->Editor->START(cpmWhole, true));
  panel->UPDATEAXEMARKS(nullptr);
  EXPECT_TRUE(marked(3, 5));
  std::vector<float> block(size_t(2 * 44100));
  // Renders 44100 frames, one second of stereo in 88200 floats. That moves the play time to 1000
  // ms, where the first position ends and the second begins.
  snd::EngineRender(44100, block.data());
  EXPECT_GE(panel->Editor->MSECNOW(true), 1000);
  panel->UPDATEAXEMARKS(nullptr);
  EXPECT_FALSE(marked(3, 5));
  EXPECT_TRUE(marked(2, 7));
  // The timer's own event is back after the call.
  EXPECT_TRUE(bool(panel->Timer->OnTimer));
  panel->STOP(false);
  panel->UPDATEAXEMARKS(nullptr);
  EXPECT_FALSE(marked(2, 7));
  // The fretboard goes before CVN_AXESTRINGS_DONE and before the local guitar it was loaded from.
  delete axe;
  CVN_AXESTRINGS_DONE();
}

TEST(MediaTrainerHelp, AOneLinePageGivesTheMissingPage) {
  EXPECT_EQ(TfrAudioSpeedCurve::HELPPAGE({"<p>only</p>"}), TfrAudioSpeedCurve::HelpMissing);
  EXPECT_EQ(TfrAudioSpeedCurve::HELPPAGE({}), TfrAudioSpeedCurve::HelpMissing);
  // Two lines are the least that make a page; they are joined with a line break after each one,
  // the last included.
  EXPECT_EQ(TfrAudioSpeedCurve::HELPPAGE({"<p>a</p>", "<p>b</p>"}), "<p>a</p>\n<p>b</p>\n");
}

}  // namespace
