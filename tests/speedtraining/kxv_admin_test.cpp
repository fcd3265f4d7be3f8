// The speed-trainer administrator: its options and how they are saved, the
// shift rows, the fingering filter, the views' HTML, the Play rule, the
// timer, creation and destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/appspeedcurve.h"
#include "foundation/apputils.h"
#include "instruments/cvn_axe.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "shell/appnavigation.h"
#include "shell/cvn_admin.h"
#include "speedtraining/cvn_kxv_settings.h"
#include "speedtraining/kxv_player.h"
#include "speedtraining/kxv_profile.h"
#include "speedtraining/kxv_tune.h"
#include "tests/speedtraining/kxv_admin_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using kxvtest::KxvAdminTest;

// Counts matches that may overlap, because the search resumes one character after each hit: "aa"
// in "aaa" gives 2. The part must not be empty, since an empty one matches at every position and
// gives the length plus one.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

using KxvAdmin = KxvAdminTest;

TEST_F(KxvAdmin, CreationSetsTheGlobalsAndTheObjects) {
  EXPECT_EQ(KXVADMIN, kxv);
  ASSERT_NE(THETUNE, nullptr);
  EXPECT_EQ(THETUNE->Owner(), kxv);
  ASSERT_NE(kxv->fPlayer, nullptr);
  EXPECT_EQ(kxv->fPlayer->Tune, THETUNE);
  EXPECT_EQ(kxv->fPlayer->CurveData, kxv->fCurveData);
  EXPECT_EQ(kxv->fPlayer->Synth, fake->Synth());
  EXPECT_EQ(kxv->fPlayer->Host, kxv);
  ASSERT_NE(kxv->fProfile, nullptr);
  EXPECT_EQ(kxv->fProfile->Player, kxv->fPlayer);
  EXPECT_EQ(kxv->fProfile->Tune, THETUNE);
  ASSERT_NE(kxv->fTimer, nullptr);
  EXPECT_EQ(kxv->fTimer->Interval(), 100u);
  EXPECT_EQ(kxv->fCurrentBar, -1);
  EXPECT_EQ(kxv->fCurrentDrill, 0);
  // A second page does not make a second administrator.
  INITKXVADMIN(page);
  EXPECT_EQ(KXVADMIN, kxv);
  // The clip list is made in the user's local folder.
  EXPECT_EQ(kxv->CLIPSFILENAME(), admin->DIRUSERLOCAL() + "kxv_my_clips.xml");
  EXPECT_TRUE(FILEEXISTS_W(kxv->CLIPSFILENAME()));
  // The page owns the administrator, which in turn owns the tune, so releasing the page takes both
  // away and has to leave both globals null. The fixture's kxv is null from here on as well.
  Close();
  EXPECT_EQ(KXVADMIN, nullptr);
  EXPECT_EQ(THETUNE, nullptr);
}

TEST_F(KxvAdmin, FreshUserReadsTheDefaults) {
  // The argument picks one of two files and is not simply the extension: "xml" gives the local
  // options in kxvadmin.cfg, "sync" the synchronised ones in kxvadmin.sync.
  EXPECT_EQ(kxv->DATAFILENAME("xml"), UserFile("courses/kxvadmin.cfg"));
  EXPECT_EQ(kxv->DATAFILENAME("sync"), UserFile("courses/kxvadmin.sync"));
  EXPECT_EQ(kxv->GETGV(), gvCourse);
  EXPECT_EQ(kxv->GETVOLLEAD(), 80);
  EXPECT_EQ(kxv->GETVOLMM(), 50);
  EXPECT_EQ(kxv->GETVOLAUDIO(), 55);
  EXPECT_EQ(kxv->GETAXEPATCH(), 25);
  EXPECT_EQ(kxv->GETMMNOTE(), 76);
  EXPECT_EQ(kxv->GETFBBARFROM(), 0);
  EXPECT_EQ(kxv->GETFBBARTO(), 99);
  EXPECT_EQ(kxv->GETLASTDRILL(), 0);
  EXPECT_TRUE(kxv->GETFBSTAFF());
  EXPECT_TRUE(kxv->GETFBTAB());
  EXPECT_TRUE(kxv->GETDRILLFINGERING());
  EXPECT_FALSE(kxv->MEDIATRAINERHIDEAXE());
  // With no drill open the per-drill shifts read 0 and are not written.
  EXPECT_EQ(kxv->GETSHIFTROOT(), 0);
  kxv->SETSHIFTROOT(5);
  kxv->SETSHIFTAUTO(3);
  EXPECT_EQ(kxv->GETSHIFTROOT(), 0);
  EXPECT_EQ(kxv->GETDATASYNC()->GETSOURCE().find("shift_"), std::string::npos);
  EXPECT_FALSE(FILEEXISTS_W(UserFile("courses/kxvadmin.sync")));
}

// A number outside the range goes to the nearest limit, so 150 reads 100 and -3 reads 0. Text that
// is not wholly a number gives the default: "loud" reads 55, an empty value 80, and "3x" reads 0
// and not 3. For fb_to the upper limit and the default are both 99.
TEST_F(KxvAdmin, StoredValuesOutsideTheirRangeOrUnreadable) {
  struct Case {
    const char* key;
    const char* stored;
    // A plain function, not a member pointer: some getters are virtual
    // overrides of a second base, whose member pointers the undefined-
    // behaviour sanitizer misreads as misaligned objects.
    int32_t (*get)(TkxvAdmin&);
    int32_t expected;
  } cases[] = {
      {"vol_audio", "150", [](TkxvAdmin& k) { return k.GETVOLAUDIO(); }, 100},
      {"vol_audio", "-3", [](TkxvAdmin& k) { return k.GETVOLAUDIO(); }, 0},
      {"vol_audio", "loud", [](TkxvAdmin& k) { return k.GETVOLAUDIO(); }, 55},
      {"vol_lead", "", [](TkxvAdmin& k) { return k.GETVOLLEAD(); }, 80},
      {"fb_from", "-4", [](TkxvAdmin& k) { return k.GETFBBARFROM(); }, 0},
      {"fb_to", "250", [](TkxvAdmin& k) { return k.GETFBBARTO(); }, 99},
      {"fb_to", "x", [](TkxvAdmin& k) { return k.GETFBBARTO(); }, 99},
      {"last_drill", "3x", [](TkxvAdmin& k) { return k.GETLASTDRILL(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
    // The file is replaced between closing and opening: Close flushes the old administrator's
    // options, which could overwrite text written earlier, and Open makes a new one that reads the
    // file. Each write truncates it, so no key is left from the previous case.
    Close();
    WriteUserFile("courses/kxvadmin.cfg", std::string("<app_data_local><") + c.key + ">" +
                                              c.stored + "</" + c.key + "></app_data_local>");
    Open();
    EXPECT_EQ(c.get(*kxv), c.expected);
  }
  // An unknown view reads the course view.
  Close();
  WriteUserFile("courses/kxvadmin.cfg",
                "<app_data_local><active_view>7</active_view></app_data_local>");
  Open();
  EXPECT_EQ(kxv->GETGV(), gvCourse);
}

TEST_F(KxvAdmin, VolumesAreSavedLaterOtherOptionsAtOnce) {
  int64_t clock = 1000000;
  SETTICKCOUNTSOURCE([&clock] { return clock; });
  const std::string cfg = UserFile("courses/kxvadmin.cfg");
  const std::string sync = UserFile("courses/kxvadmin.sync");
  kxv->SETVOLLEAD(30);
  EXPECT_EQ(kxv->GETVOLLEAD(), 30);
  EXPECT_EQ(cvntest::ReadBytes(cfg).find("vol_lead"), std::string::npos);
  clock += 399 * 1000;
  kxv->SETVOLMM(140);  // clamped
  EXPECT_EQ(kxv->GETVOLMM(), 100);
  EXPECT_EQ(cvntest::ReadBytes(cfg).find("vol_lead"), std::string::npos);
  // This makes 400000 units since the first volume change. The save comes with the next volume
  // setter, although only 1000 units have passed since SETVOLMM, so a later change does not
  // restart the wait. Both earlier values go into the file together.
  clock += 1000;
  kxv->SETVOLAUDIO(-5);
  EXPECT_EQ(kxv->fCurveData->AudioVol100, 0);
  const std::string saved = cvntest::ReadBytes(cfg);
  EXPECT_NE(saved.find("<vol_lead>30</vol_lead>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<vol_mm>100</vol_mm>"), std::string::npos) << saved;
  // The synchronised options reach the disk at once, with a tab indent.
  kxv->SETAXEPATCH(30);
  EXPECT_NE(cvntest::ReadBytes(sync).find("\t<patch>30</patch>"), std::string::npos)
      << cvntest::ReadBytes(sync);
  EXPECT_EQ(kxv->GETAXEPATCH(), 30);
  // So do the view, the last drill and the bar selection.
  kxv->SETLASTDRILL(3102);
  kxv->SETFBBARFROM(3);
  EXPECT_NE(cvntest::ReadBytes(cfg).find("<fb_from>3</fb_from>"), std::string::npos);
  EXPECT_NE(cvntest::ReadBytes(cfg).find("<last_drill>3102</last_drill>"), std::string::npos);
  // Must come before the end of the test: the source refers to the local variable clock, and
  // TearDown still closes the administrator afterwards. The checks above are all EXPECT, so a
  // failed one does not skip this line.
  SETTICKCOUNTSOURCE(nullptr);
}

// The settings frame on the administrator itself: what it shows comes from
// the user's synchronised options and a change reaches the file at once; a
// test sound goes to the synthesiser.
TEST_F(KxvAdmin, TheSettingsFrameWorksOnTheAdministrator) {
  const std::string sync = UserFile("courses/kxvadmin.sync");
  kxv->SETTUNINGSEMITONES(-2);
  kxv->SETTUNINGCENTS(15);
  TForm form;
  form.SetBounds(0, 0, 520, 500);
  auto* frame = new TfrKxvSettings(&form);
  frame->SetParent(&form);
  frame->SetBounds(0, 0, 500, 383);
  frame->Host = kxv;
  auto* axe = new TAxe(&form);
  const std::string before = cvntest::ReadBytes(sync);
  frame->LOAD(axe);
  EXPECT_EQ(frame->tbSemitones->Position(), -2);
  // 15 cents stands at position 3, since one slider step is 5 cents; semitones map one to one.
  EXPECT_EQ(frame->tbCents->Position(), 3);
  EXPECT_EQ(cvntest::ReadBytes(sync), before);  // showing saves nothing
  frame->tbSemitones->SetPosition(1);
  EXPECT_EQ(kxv->GETTUNINGSEMITONES(), 1);
  EXPECT_NE(cvntest::ReadBytes(sync).find("<semitones>1</semitones>"), std::string::npos)
      << cvntest::ReadBytes(sync);
  // At concert pitch the standard-tuning button leaves the file as it is.
  frame->tbSemitones->SetPosition(0);
  frame->tbCents->SetPosition(0);
  const std::string standard = cvntest::ReadBytes(sync);
  frame->btnStandardTuning->Click();
  EXPECT_EQ(cvntest::ReadBytes(sync), standard);
  EXPECT_EQ(kxv->GETTUNINGSEMITONES(), 0);
  EXPECT_EQ(kxv->GETTUNINGCENTS(), 0);
  const size_t batches = fake->Batches.size() + fake->Delivered.size();
  kxv->PLAYSAMPLEMM();
  // Lets queued messages run before the counts are compared. The loop is bounded, so a missing
  // sound fails the test and does not hang it.
  for (int i = 0; i < 20; ++i) platform::Application().ProcessMessages();
  EXPECT_GT(fake->Batches.size() + fake->Delivered.size(), batches);
}

TEST_F(KxvAdmin, ShiftRowsAndTheirValues) {
  // Set directly instead of opening a drill, because shifts are kept under the current drill's
  // number and are not written while it is 0.
  kxv->fCurrentDrill = 3102;
  const std::string zero = kxv->RESOLVESHIFTROOT();
  // rfind with position 0 tests how the text begins. The row has 13 choices, OFF and +1 to +12,
  // and the current one is no link, which leaves 12 links. At 0 that is OFF, in bold but without
  // the yellow background.
  EXPECT_EQ(zero.rfind(" <b>OFF</b>", 0), 0u) << zero;
  EXPECT_EQ(count(zero, "<a href=\"kxv:toggle_shift_root="), 12u);
  EXPECT_NE(zero.find(" <a href=\"kxv:toggle_shift_root=12\">&nbsp;+12&nbsp;</a>"),
            std::string::npos);
  EXPECT_EQ(zero.find("yellow"), std::string::npos);

  kxv->SETSHIFTAUTO(5);
  EXPECT_EQ(kxv->fPlayer->ShiftAuto, 5);
  const std::string five = kxv->RESOLVESHIFTAUTO();
  EXPECT_NE(five.find(" <b><span style=\"background-color:yellow;\">&nbsp;+5&nbsp;</span></b>"),
            std::string::npos)
      << five;
  // At 5 the places have changed: OFF is now a link with value 0 and +5 is not, so the number of
  // links is still 12.
  EXPECT_EQ(five.rfind(" <a href=\"kxv:toggle_shift_auto=0\">OFF</a>", 0), 0u) << five;
  EXPECT_EQ(count(five, "<a href="), 12u);
  EXPECT_EQ(kxv->GETRESOLVECALC("TranspAuto"), five);
  // Written shifts stay within 0..12, per drill.
  kxv->SETSHIFTROOT(40);
  EXPECT_EQ(kxv->GETSHIFTROOT(), 12);
  kxv->fCurrentDrill = 3103;
  EXPECT_EQ(kxv->GETSHIFTROOT(), 0);
}

TEST_F(KxvAdmin, FingeringFilterByView) {
  // Of the two bracketed parts the filter takes out [F1S=6,F1F=5] and leaves [z], giving "xy[z]".
  // Text without a closed pair comes back as it was, as with "a]b[c" and "[open".
  const std::string marks = "x[F1S=6,F1F=5]y[z]";
  struct Case {
    TKxvView view;
    const char* option;
    std::string in, out;
  } cases[] = {
      {gvDrills, "drill_fingering", marks, "xy[z]"},
      {gvProfile, "profile_fingering", marks, "xy[z]"},
      {gvSolo, "solo_fingering", marks, "xy[z]"},
      {gvDrills, "drill_fingering", "a]b[c", "a]b[c"},
      {gvDrills, "drill_fingering", "no marks", "no marks"},
      {gvDrills, "drill_fingering", "[open", "[open"},
      {gvMedia, "drill_fingering", marks, marks},
      {gvCourse, "drill_fingering", marks, marks},
  };
  // All three options are off for the whole table, so the unchanged text in the media and course
  // views shows that the filter does not act there.
  kxv->GETDATASYNC()->FOCN("drill_fingering")->SETVALUE("0");
  kxv->GETDATASYNC()->FOCN("profile_fingering")->SETVALUE("0");
  kxv->GETDATASYNC()->FOCN("solo_fingering")->SETVALUE("0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + " in " + std::to_string(int(c.view)));
    kxv->GETDATA()->FOCN("active_view")->SETIVALUE(c.view);
    EXPECT_EQ(kxv->VALIDATEAXEMARKS(c.in), c.out);
  }
  // With the option on the marks pass.
  kxv->GETDATA()->FOCN("active_view")->SETIVALUE(gvDrills);
  kxv->SETDRILLFINGERING(true);
  EXPECT_EQ(kxv->VALIDATEAXEMARKS(marks), marks);
  EXPECT_EQ(kxv->GETRESOLVECALC("DrillFingeringYesNo"), "YES");
}

TEST_F(KxvAdmin, DrillsCatalogueMarksTheLastDrillOnce) {
  kxv->GETDATA()->FOCN("active_view")->SETIVALUE(gvDrills);
  kxv->SETLASTDRILL(3102);
  std::vector<std::string> lines;
  kxv->ONLOADHV("", lines);
  const std::string html = joined(lines);
  EXPECT_EQ(count(html, "&bull;"), 1u);
  const size_t bullet = html.find("&bull;");
  // Searches backwards from the bullet to the nearest drill link before it. The 22 characters
  // compared take in the semicolon, so the whole number has to match and not just its first
  // digits.
  const size_t link = html.rfind("kxv:drills.Drill:", bullet);
  ASSERT_NE(link, std::string::npos);
  EXPECT_EQ(html.substr(link, 22), "kxv:drills.Drill:3102;");
}

TEST_F(KxvAdmin, SoloBodyAndPlaceholders) {
  kxv->SETGV(gvSolo);
  EXPECT_EQ(THETUNE->TuneID, 4000);
  std::vector<std::string> lines;
  kxv->ONLOADHV("", lines);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "<table cellspacing=0 cellpadding=0><tr valign=top>");
  const std::string score = kxv->TEMPDRILLNODE()->VAL("score");
  EXPECT_FALSE(score.empty());
  EXPECT_EQ(lines[1], "<td>" + score + "</td>");
  EXPECT_EQ(lines[4], "<li>Click a bar = start loop ON/OFF");
  EXPECT_EQ(lines[8], "<li>F10 = loop OFF");
  EXPECT_EQ(lines[9], "</td></tr></table>");
  EXPECT_EQ(lines[10], score);
  EXPECT_EQ(kxv->TEMPDRILLNODE(), kxv->GETDATA()->TEMP()->FINDCHILD("Solo"));
  // The solo's score has staff and tablature.
  EXPECT_EQ(score, THETUNE->SCOREHTMLTABLE(true, true));

  EXPECT_EQ(kxv->GETRESOLVECALC("kxv_version_number"), "3.0");
  EXPECT_EQ(kxv->GETRESOLVECALC("demo_bar"), THETUNE->IMGTAG(0, true, true));
  EXPECT_EQ(kxv->GETRESOLVECALC("TranspRoot"), kxv->RESOLVESHIFTROOT());
  // Placeholders in the body are resolved.
  kxv->GETDATA()->FOCN("active_view")->SETIVALUE(gvMyPage);
  lines.clear();
  kxv->ONLOADHV("", lines);
  EXPECT_EQ(lines, std::vector<std::string>{"Render my page"});
  kxv->GETDATA()->FOCN("active_view")->SETIVALUE(gvMedia);
  lines.clear();
  kxv->ONLOADHV("", lines);
  EXPECT_TRUE(lines.empty());
}

TEST_F(KxvAdmin, ProfileViewNotifiesFirst) {
  kxv->GETDATA()->FOCN("active_view")->SETIVALUE(gvProfile);
  // Drops the notifications recorded so far, so the front entry below is the first one that
  // ONLOADHV causes.
  TakeSubs();
  std::vector<std::string> lines;
  kxv->ONLOADHV("", lines);
  const std::vector<int32_t> subs = TakeSubs();
  ASSERT_FALSE(subs.empty());
  EXPECT_EQ(subs.front(), 101);
  EXPECT_FALSE(lines.empty());
}

TEST_F(KxvAdmin, PlayRule) {
  EXPECT_FALSE(kxv->CANPLAY());  // gvCourse
  kxv->GETDATA()->FOCN("active_view")->SETIVALUE(gvProfile);
  EXPECT_FALSE(kxv->CANPLAY());
  kxv->GETDATA()->FOCN("active_view")->SETIVALUE(gvDrills);
  EXPECT_FALSE(kxv->CANPLAY());  // the catalogue
  // The catalogue alone was refused; opening drill 3102 through its link is what makes Play
  // possible.
  ASSERT_TRUE(kxv->ONCMD("kxv:drills.Drill:3102;1.1 String by string"));
  EXPECT_TRUE(kxv->CANPLAY());
  // An exercise without bars cannot be played.
  std::vector<std::string> none;
  // Gives the tune an empty line list under the same drill number, so the refusal that follows
  // comes from the missing bars.
  THETUNE->STRINGLISTTODATA(none, 3102);
  EXPECT_FALSE(kxv->CANPLAY());
  kxv->SETGV(gvSolo);
  EXPECT_TRUE(kxv->CANPLAY());
  ASSERT_TRUE(kxv->START());
  EXPECT_FALSE(kxv->CANPLAY());
  kxv->STOP();
  EXPECT_TRUE(kxv->CANPLAY());
}

TEST_F(KxvAdmin, TimerRunsThePageTick) {
  // Called directly, so the test does not wait for the timer. The page already owns the
  // administrator, yet nothing ticks: the call goes to the page in CVNKXV, which is still null.
  kxv->ONTIMER(nullptr);
  EXPECT_EQ(page->Ticks, 0);
  CVNKXV = page;
  kxv->ONTIMER(nullptr);
  kxv->ONTIMER(nullptr);
  EXPECT_EQ(page->Ticks, 2);
  CVNKXV = nullptr;
}

TEST_F(KxvAdmin, NavigationEntries) {
  kxv->CREATENAVIGATION();
  TNavigationNode* root = kxv->fNavigation->ROOT();
  EXPECT_EQ(root->VAL("bar_text"), "Z X H");
  // ASSERT, as the loop reads four entries. Both arrays are matched to them by position, so the
  // order is checked too.
  ASSERT_EQ(root->GETSUBCOUNT(), 4);
  const char* codes[] = {"test", "yn", "range", "manual"};
  const char* captions[] = {"Standard Test", "Yes/No Trainer", "Range Trainer", "KXV Manual"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(root->GETSUBS(i)->CODE(), codes[i]);
    EXPECT_EQ(root->GETSUBS(i)->VAL("text"), captions[i]);
    EXPECT_EQ(root->GETSUBS(i)->VAL("bar_text"), captions[i]);
  }
  EXPECT_EQ(root->GETSUBS(0)->GETSUBCOUNT(), 1);
  EXPECT_EQ(root->GETSUBS(1)->GETSUBS(0)->CODE(), "yn_history");
  EXPECT_EQ(root->GETSUBS(2)->GETSUBCOUNT(), 0);
}

TEST_F(KxvAdmin, TrainerAxeToggleIsNotSaved) {
  const std::string cfg = UserFile("courses/kxvadmin.cfg");
  // The toggle flips the stored option outside the media view too. The getter also asks for that
  // view, so the same option reads false here and true once the view is changed.
  kxv->TOGGLETRAINERAXE();
  EXPECT_FALSE(kxv->MEDIATRAINERHIDEAXE());  // only in the media view
  kxv->GETDATA()->FOCN("active_view")->SETIVALUE(gvMedia);
  EXPECT_TRUE(kxv->MEDIATRAINERHIDEAXE());
  // The option changes in the data in memory; the toggle must not bring it to the file, unlike the
  // setters that save at once.
  EXPECT_EQ(cvntest::ReadBytes(cfg).find("media_trainer_hide_axe"), std::string::npos);
  kxv->TOGGLETRAINERAXE();
  EXPECT_FALSE(kxv->MEDIATRAINERHIDEAXE());
  EXPECT_EQ(kxv->GETDATA()->VAL("options > media_trainer_hide_axe"), "0");
}

}  // namespace
