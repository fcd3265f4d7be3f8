// The speed-trainer administrator's commands, drill loading, bar selection,
// demos and playback control, with a page that records its notifications
// and the recording synthesiser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/appbassaudioclip.h"
#include "audio/appspeedcurve.h"
#include "foundation/apputils.h"
#include "shell/cvn_admin.h"
#include "speedtraining/kxv_images.h"
#include "speedtraining/kxv_global.h"
#include "speedtraining/kxv_player.h"
#include "speedtraining/kxv_profile.h"
#include "speedtraining/kxv_tune.h"
#include "tests/speedtraining/kxv_admin_fixture.h"
#include "tests/support/temp_dir.h"
#include "ui/appcolors.h"

namespace {

using Subs = std::vector<int32_t>;

// Drives the speed-trainer administrator through its commands, keys, transport calls and player
// callbacks, and checks what each one leaves behind. The main evidence is the list of notification
// numbers, compared in order, next to the loaded tune in THETUNE, the page nodes under TEMP and
// the warnings in the log. TakeSubs hands over the notifications gathered so far and empties the
// list, so tests call it after their preparation and again after the step they measure. THETUNE
// and the colour theme are global, so a test has to load the drill or view it depends on and put a
// changed theme back.
class KxvCommands : public kxvtest::KxvAdminTest {
protected:
  // Only writes the view into the data. SETGV also loads what the view needs and notifies, so
  // tests use this one to choose a view without those effects.
  void View(TKxvView view) { kxv->GETDATA()->FOCN("active_view")->SETIVALUE(view); }
  // Counts lines that begin with the prefix, not those that merely contain it. The log keeps
  // growing through a test, so callers mostly compare counts from before and after.
  int Warnings() const {
    int n = 0;
    for (const std::string& line : log->Lines()) n += line.rfind("WARNING: ", 0) == 0;
    return n;
  }
  // Gives null when the page was never opened. Drill pages are named "Drill" plus the id, the solo
  // page "Solo".
  TXMLNode* Temp(const std::string& name) { return kxv->GETDATA()->TEMP()->FINDCHILD(name); }
};

// The number before the semicolon is the drill's id and the text after it becomes the page title.
const char* const kDrill3102 = "kxv:drills.Drill:3102;1.1 String by string";

TEST_F(KxvCommands, CommandTable) {
  // An empty before or check is skipped. The subs must match exactly, in order and number, so an
  // additional notification fails the case too.
  struct Case {
    const char* name;
    std::function<void()> before;
    std::string command;
    bool handled;
    Subs subs;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"drill",
       [&] { View(gvDrills); },
       kDrill3102,
       true,
       {120, 104, 107},
       [&] {
         EXPECT_EQ(kxv->fCurrentDrill, 3102);
         EXPECT_EQ(THETUNE->TuneID, 3102);
         EXPECT_GT(THETUNE->BarCount, 0);
         EXPECT_EQ(kxv->GETLASTDRILL(), 3102);
         // -1 means that no bar is being played.
         EXPECT_EQ(kxv->fCurrentBar, -1);
         TXMLNode* node = Temp("Drill3102");
         ASSERT_NE(node, nullptr);
         EXPECT_EQ(node->VAL("title"), "1.1 String by string");
         EXPECT_EQ(node->VAL("html"), "<h2>1.1 String by string</h2>" + THETUNE->Description);
         EXPECT_EQ(node->VAL("score"), THETUNE->SCOREHTMLTABLE(false, true));
         EXPECT_EQ(node->VAL("tune"), THETUNE->TUNEINFO(true));
         // The command is kept twice: "~last_cmd" is transient and stays out of the file, while
         // "last_drills_cmd" is stored and is what the drills view replays later.
         EXPECT_EQ(kxv->GETDATA()->VAL("~last_cmd"), kDrill3102);
         EXPECT_EQ(kxv->GETDATA()->VAL("last_drills_cmd"), kDrill3102);
         EXPECT_TRUE(kxv->fCurveData->UseCurve);
         // Stored on the disk, the transient nodes left out.
         const std::string cfg = cvntest::ReadBytes(UserFile("courses/kxvadmin.cfg"));
         EXPECT_NE(cfg.find("1.1 String by string"), std::string::npos);
         EXPECT_EQ(cfg.find("~"), std::string::npos);
       }},
      {"drills home",
       [&] {
         View(gvDrills);
         kxv->ONCMD(kDrill3102);
         TakeSubs();
       },
       "kxv:drills_home",
       true,
       {102, 120, 103, 107},
       [&] {
         EXPECT_EQ(kxv->fCurrentDrill, 0);
         // The stored command has to go as well, or the next visit to the view would replay it and
         // leave the catalogue.
         EXPECT_EQ(kxv->GETDATA()->FINDCHILD("last_drills_cmd"), nullptr);
       }},
      {"drills home in the catalogue",
       [&] { View(gvDrills); },
       "kxv:drills_home",
       true,
       {},
       nullptr},
      {"fingering toggle",
       nullptr,
       "kxv:toggle_drill_fingering",
       true,
       {121},
       [&] { EXPECT_FALSE(kxv->GETDRILLFINGERING()); }},
      {"two toggles",
       nullptr,
       "kxv:toggle_solo_fingering,profile_fingering",
       true,
       {121},
       [&] {
         // One command switches both names after the comma-separated list is split, with a single
         // notification, and leaves the drill fingering alone.
         EXPECT_FALSE(kxv->GETSOLOFINGERING());
         EXPECT_FALSE(kxv->GETPROFILEFINGERING());
         EXPECT_TRUE(kxv->GETDRILLFINGERING());
       }},
      {"shift root",
       [&] {
         View(gvDrills);
         kxv->ONCMD(kDrill3102);
         // Starts from 4 so that the command's 0 is a real change.
         kxv->SETSHIFTROOT(4);
         TakeSubs();
       },
       "kxv:toggle_shift_root=0",
       true,
       {121},
       [&] {
         EXPECT_EQ(kxv->GETSHIFTROOT(), 0);
         // The shift is kept for each drill, with the id in the key, and goes to the synchronised
         // data rather than to the settings.
         EXPECT_EQ(kxv->GETDATASYNC()->VAL("shift_root_3102"), "0");
         EXPECT_EQ(kxv->RESOLVESHIFTROOT().rfind(" <b>OFF</b>", 0), 0u);
       }},
      {"shift auto",
       [&] {
         View(gvDrills);
         kxv->ONCMD(kDrill3102);
         TakeSubs();
       },
       "kxv:toggle_shift_auto=3",
       true,
       {121},
       [&] { EXPECT_EQ(kxv->GETSHIFTAUTO(), 3); }},
      {"shift not a number",
       [&] {
         View(gvDrills);
         kxv->ONCMD(kDrill3102);
         kxv->SETSHIFTROOT(4);
         TakeSubs();
       },
       "kxv:toggle_shift_root=four",
       true,
       {},
       [&] { EXPECT_EQ(kxv->GETSHIFTROOT(), 4); }},
      {"random new",
       [&] {
         View(gvDrills);
         kxv->ONCMD("kxv:drills.Drill:3601;6.1 Linear phrases");
         TakeSubs();
       },
       "kxv:random_new",
       true,
       {109, 120, 104, 107},
       [&] {
         EXPECT_EQ(kxv->fCurrentDrill, 3601);
         // The new content comes without a new command, so the drill keeps its id, its title and
         // the command recorded for it.
         EXPECT_EQ(kxv->GETDATA()->VAL("~last_cmd"), "kxv:drills.Drill:3601;6.1 Linear phrases");
         TXMLNode* node = Temp("Drill3601");
         ASSERT_NE(node, nullptr);
         EXPECT_EQ(node->VAL("title"), "6.1 Linear phrases");
         EXPECT_EQ(node->VAL("tune"), THETUNE->TUNEINFO(true));
       }},
      {"random new without a drill", nullptr, "kxv:random_new", false, {109}, nullptr},
      {"demo reset", nullptr, "kxv:demo_reset", true, {127}, nullptr},
      {"demo start in the course view", nullptr, "kxv:demo_sc_start", true, {112}, nullptr},
      {"missing clip",
       nullptr,
       "kxv:clip=x",
       true,
       {},
       [&] { EXPECT_EQ(kxv->fShortClip, nullptr); }},
      {"drill id not a number",
       [&] { View(gvDrills); },
       "kxv:drills.Drill:x;y",
       true,
       {},
       [&] {
         // A refused id must leave no trace: a recorded command would be replayed at the next
         // visit and fail again.
         EXPECT_EQ(kxv->fCurrentDrill, 0);
         EXPECT_EQ(kxv->GETDATA()->FINDCHILD("last_drills_cmd"), nullptr);
         EXPECT_EQ(kxv->GETDATA()->FINDCHILD("~last_cmd"), nullptr);
         EXPECT_EQ(kxv->GETLASTDRILL(), 0);
       }},
      {"drill id out of range",
       [&] { View(gvDrills); },
       "kxv:drills.Drill:0;zero",
       true,
       {},
       [&] { EXPECT_EQ(kxv->fCurrentDrill, 0); }},
      {"drill id with a sign",
       [&] { View(gvDrills); },
       "kxv:drills.Drill:+3102;x",
       true,
       {},
       [&] { EXPECT_EQ(kxv->fCurrentDrill, 0); }},
      {"the base's command",
       nullptr,
       "cvn:page_fill=wide",
       true,
       {},
       [&] { EXPECT_EQ(kxv->OPTIONGETS("page_fill"), "wide"); }},
      {"nobody's command", nullptr, "kxv:no_such_thing", false, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins with a new administrator and no stored files. The files are removed between
    // closing and opening; otherwise a drill or a toggle stored by one case would be read by the
    // next.
    Close();
    std::remove(UserFile("courses/kxvadmin.cfg").c_str());
    std::remove(UserFile("courses/kxvadmin.sync").c_str());
    Open();
    if (c.before) c.before();
    TakeSubs();
    const int warningsBefore = Warnings();
    EXPECT_EQ(kxv->ONCMD(c.command), c.handled);
    EXPECT_EQ(TakeSubs(), c.subs);
    // The case names take part in the check: the expected warning is chosen by name, so renaming a
    // "drill id" or "shift" case changes what is expected of it.
    const std::string name = c.name;
    // One warning for a refused value; the player warns of an empty
    // exercise.
    const bool warns = name == "shift not a number" || name.starts_with("drill id") ||
                       name == "demo start in the course view";
    EXPECT_EQ(Warnings() - warningsBefore, warns ? 1 : 0) << log->Text();
    if (c.check) c.check();
  }
}

TEST_F(KxvCommands, MarkersWithCommandsRunThem) {
  // Only the marker text with the "kxv:" prefix is run as a command. The second call has none, so
  // 127 arrives once, not twice.
  kxv->ONSYNTH(nullptr, 0, 0, 0, "kxv:demo_reset");
  kxv->ONSYNTH(nullptr, 0, 0, 0, "demo_reset");
  EXPECT_EQ(TakeSubs(), Subs{127});
}

TEST_F(KxvCommands, StoredDrillCommandIsReplayedOnlyWhenItIsOne) {
  View(gvDrills);
  kxv->fCurrentDrill = 3103;
  // The stored text comes from a file and could hold any command. Only a drill command is
  // replayed; anything else is dropped with a warning, and the tune stays as it was.
  kxv->GETDATA()->FOCN("last_drills_cmd")->SETVALUE("cvn:open_tab=Home");
  const int32_t before = THETUNE->TuneID;
  std::vector<std::string> lines;
  kxv->ONLOADHV("", lines);
  EXPECT_EQ(THETUNE->TuneID, before);
  EXPECT_EQ(kxv->GETDATA()->FINDCHILD("last_drills_cmd"), nullptr);
  EXPECT_EQ(Warnings(), 1);
  EXPECT_EQ(cvntest::ReadBytes(UserFile("courses/kxvadmin.cfg")).find("open_tab"),
            std::string::npos);

  kxv->GETDATA()->FOCN("last_drills_cmd")->SETVALUE("kxv:drills.Drill:3103;1.3 Chromatic");
  // SETGV replays the stored command on entering the view, which loads the tune and builds its
  // page node.
  kxv->SETGV(gvDrills);
  EXPECT_EQ(THETUNE->TuneID, 3103);
  EXPECT_EQ(Temp("Drill3103")->VAL("title"), "1.3 Chromatic");
  // A drill opened before keeps what it showed.
  kxv->ONCMD("kxv:drills.Drill:3103;another title");
  EXPECT_EQ(Temp("Drill3103")->VAL("title"), "1.3 Chromatic");
}

// The drill's score takes the rows the page's room has space for: the text
// beside the score where it leaves room for one, else below it; the page
// may step one layout down (a word too long for the column beside), and a
// new drill starts again from the most fitting one.
TEST_F(KxvCommands, TheDrillPageFollowsTheRoomOfThePage) {
  kxv->SETGV(gvDrills);
  ASSERT_TRUE(kxv->ONCMD(kDrill3102));
  // The widths below are worked out for rows of four bars, so the test stops here if the drill has
  // another line size.
  ASSERT_EQ(THETUNE->LineSize, 4);
  // The smallest room that fits the full table, the gap and the narrowest allowed text column; one
  // pixel is not spare.
  const int32_t whole = kxv_images::SCORETABLEWIDTH(*THETUNE, 4) + kScoreTextGap + kScoreTextLeast;
  const auto body = [&] {
    std::vector<std::string> lines;
    kxv->ONLOADHV("", lines);
    return lines;
  };
  TXMLNode* drill = Temp("Drill3102");
  ASSERT_NE(drill, nullptr);
  // Room for the whole rows and the text beside them.
  kxv->SETSCOREROOM(whole);
  EXPECT_FALSE(kxv->SETSCOREROOM(whole)) << "the same room changes nothing";
  std::vector<std::string> lines = body();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "<table cellspacing=0 cellpadding=0><tr valign=top>");
  EXPECT_EQ(lines[1], "<td>" + THETUNE->SCOREHTMLTABLE(false, true, 4) + "</td>");
  EXPECT_EQ(lines[3].rfind("<td><h2>1.1 String by string</h2>", 0), 0u) << lines[3];
  EXPECT_EQ(kxv->SCOREROWBARS(), 4);
  // One layout down: half rows, the text still beside them.
  ASSERT_TRUE(kxv->NARROWERSCORE());
  lines = body();
  EXPECT_EQ(lines[1], "<td>" + THETUNE->SCOREHTMLTABLE(false, true, 2) + "</td>");
  EXPECT_EQ(kxv->SCOREROWBARS(), 2);
  // Room for one bar only: one a row, the text below the score.
  EXPECT_TRUE(kxv->SETSCOREROOM(kxv_images::SCORETABLEWIDTH(*THETUNE, 1)));
  lines = body();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], THETUNE->SCOREHTMLTABLE(false, true, 1));
  EXPECT_EQ(lines[1].rfind("<h2>1.1 String by string</h2>", 0), 0u) << lines[1];
  // The chosen layout is also recorded on the score node, as the bars in a row and whether the
  // text is below.
  EXPECT_EQ(drill->FINDNODE("score", false)->GETATTRIBUTEINT("rows"), 1);
  EXPECT_EQ(drill->FINDNODE("score", false)->GETATTRIBUTEINT("below"), 1);
  EXPECT_FALSE(kxv->NARROWERSCORE()) << "one bar a row with the text below is the last layout";
  // Room again, a step down, then another drill: the most fitting layout.
  kxv->SETSCOREROOM(whole);
  ASSERT_TRUE(kxv->NARROWERSCORE());
  // Opening another drill clears the steps down, although the room itself has not changed.
  ASSERT_TRUE(kxv->ONCMD("kxv:drills.Drill:3104;1.2 Diagonal"));
  EXPECT_EQ(kxv->fScoreNarrower, 0);
}

// Drill pages opened in one theme take the other theme's score after a
// change: the drill loaded now at once, one opened before when it is
// opened again, the solo's too; the page texts stay.
TEST_F(KxvCommands, ADrillsScoreFollowsAChangeOfTheme) {
  // The theme is global and a failed ASSERT leaves the test early. The destructor puts the bright
  // theme back on every way out, so later tests do not run in the dark one.
  struct Restore {
    ~Restore() {
      CLTHEMEINIT("bright");
      INITTHEME();
    }
  } restore;
  CLTHEMEINIT("bright");
  INITTHEME();
  kxv->SETGV(gvSolo);
  View(gvDrills);
  // 3103 is opened first and 3102 second, so 3102 is the loaded drill and 3103 merely has a page
  // when the theme changes.
  kxv->ONCMD("kxv:drills.Drill:3103;1.3 Chromatic");
  kxv->ONCMD(kDrill3102);
  const std::string brightScore = Temp("Drill3102")->VAL("score");
  ASSERT_EQ(brightScore.find("Dark;"), std::string::npos);
  const std::string html = Temp("Drill3103")->VAL("html");

  CLTHEMEINIT("dark");
  INITTHEME();
  // The new colours must be set up first, since the score of the loaded tune is built again here
  // from the current theme.
  kxv->RETHEMEDRILLPAGES();
  EXPECT_EQ(Temp("Drill3102")->VAL("score"), THETUNE->SCOREHTMLTABLE(false, true));
  EXPECT_NE(Temp("Drill3102")->VAL("score").find("Dark;"), std::string::npos);
  EXPECT_NE(Temp("Drill3102")->VAL("score").find("TCOLOR_24x4:"), std::string::npos)
      << "no dark padding";
  std::vector<std::string> lines;
  kxv->ONLOADHV("", lines);
  std::string page;
  for (const std::string& line : lines) page += line;
  // The page is checked as well as the node, because a layout built earlier could still hold the
  // old table.
  EXPECT_EQ(page.find(brightScore), std::string::npos) << "the page shows the bright score";

  kxv->ONCMD("kxv:drills.Drill:3103;1.3 Chromatic");
  EXPECT_EQ(THETUNE->TuneID, 3103);
  // Opening the drill again builds its score in the current theme, but the title and description
  // texts are the ones made before.
  EXPECT_EQ(Temp("Drill3103")->VAL("score"), THETUNE->SCOREHTMLTABLE(false, true));
  EXPECT_EQ(Temp("Drill3103")->VAL("html"), html);

  kxv->SETGV(gvSolo);
  CLTHEMEINIT("bright");
  INITTHEME();
  kxv->RETHEMEDRILLPAGES();
  EXPECT_EQ(Temp("Solo")->VAL("score").find("Dark;"), std::string::npos);
  EXPECT_FALSE(Temp("Solo")->VAL("score").empty());
  // The score of a drill that is not loaded is emptied, because THETUNE holds another tune; it is
  // built when the drill is opened again.
  EXPECT_EQ(Temp("Drill3103")->VAL("score"), "") << "a drill not loaded now keeps its dark score";
}

TEST_F(KxvCommands, BarSelection) {
  // A selection of 0..99 means the whole tune. Moves keep the width and stop at the edges: 3..5
  // moved by -8 gives 0..2, and 95..98 moved by 4 gives 96..99. A selection touching 0 or 99 does
  // not move further that way. Clicking the same edge again releases it, so left=4 on 4..99 gives
  // 0..99. An edge set past the other one releases the other: left=30 on 10..20 gives 30..99.
  struct Case {
    int32_t from, to;
    std::string command;
    int32_t newFrom, newTo;
    bool warned = false;
  } cases[] = {
      {0, 99, "kxv:bar_click_OFF", 0, 99},       {0, 99, "kxv:bar_click_@2", 0, 99},
      {0, 99, "kxv:bar_click_@-2", 0, 99},       {3, 5, "kxv:bar_click_OFF", 0, 99},
      {3, 5, "kxv:bar_click_@-8", 0, 2},         {3, 5, "kxv:bar_click_@8", 11, 13},
      {3, 5, "kxv:bar_click_@-2", 1, 3},         {95, 98, "kxv:bar_click_@4", 96, 99},
      {0, 10, "kxv:bar_click_@-2", 0, 10},       {20, 99, "kxv:bar_click_@2", 20, 99},
      {0, 99, "kxv:bar_click_left=4", 4, 99},    {4, 99, "kxv:bar_click_left=4", 0, 99},
      {4, 99, "kxv:bar_click_right=2", 0, 2},    {4, 8, "kxv:bar_click_right=8", 4, 99},
      {10, 20, "kxv:bar_click_left=30", 30, 99}, {0, 99, "kxv:bar_click_left=x", 0, 99, true},
      {3, 5, "kxv:bar_click_@x", 3, 5, true},    {3, 5, "kxv:bar_click_@", 3, 5, true},
  };
  kxv->SETGV(gvSolo);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " " + c.command);
    kxv->SETFBBARFROM(c.from);
    kxv->SETFBBARTO(c.to);
    // The two setters alone do not reach the tune; this call hands the range over. Its
    // notifications are discarded before the command is run.
    kxv->UPDATEFBSELECTION();
    TakeSubs();
    const std::string scoreBefore = kxv->TEMPDRILLNODE()->VAL("score");
    const int warnings = Warnings();
    EXPECT_TRUE(kxv->ONCMD(c.command));
    EXPECT_EQ(kxv->GETFBBARFROM(), c.newFrom);
    EXPECT_EQ(kxv->GETFBBARTO(), c.newTo);
    EXPECT_EQ(THETUNE->BarFrom, c.newFrom);
    EXPECT_EQ(THETUNE->BarTo, c.newTo);
    EXPECT_EQ(Warnings(), warnings + (c.warned ? 1 : 0));
    const bool changed = c.newFrom != c.from || c.newTo != c.to;
    // A command that leaves the range as it was must send nothing, also when it was refused.
    EXPECT_EQ(TakeSubs(), changed ? (Subs{109, 125, 121}) : Subs());
  }
}

TEST_F(KxvCommands, StartStopAndEscape) {
  // Nothing plays: STOP answers false and still notifies.
  EXPECT_FALSE(kxv->STOP());
  EXPECT_EQ(TakeSubs(), Subs{109});
  // Escape in the catalogue with nothing playing.
  View(gvDrills);
  EXPECT_FALSE(kxv->ONESCAPE());
  EXPECT_EQ(TakeSubs(), Subs{109});

  kxv->ONCMD(kDrill3102);
  TakeSubs();
  // Metronome mode with a limit of one pass gives a short run at a fixed 120 BPM.
  kxv->fCurveData->UseCurve = false;
  kxv->fCurveData->PlainMM = 120;
  kxv->fCurveData->LoopsPerPoint = 1;
  kxv->fCurveData->PlainLoopLimit = 1;
  ASSERT_TRUE(kxv->START());
  EXPECT_EQ(TakeSubs(), (Subs{112, 107, 123}));
  EXPECT_TRUE(kxv->ISPLAYING());
  EXPECT_FALSE(fake->Events().empty());
  // A second start is refused while it plays.
  EXPECT_FALSE(kxv->START());
  EXPECT_EQ(TakeSubs(), Subs{112});
  // The bar callbacks reach the administrator, then the page.
  std::vector<std::string> seen;
  kxv->OnPageCallbacks = [&seen](const std::string& text) {
    seen.push_back(text);
    return true;
  };
  fake->RunToEnd(3);
  ASSERT_FALSE(seen.empty());
  // Escape stops the player first.
  EXPECT_TRUE(kxv->ONESCAPE());
  // Only the last entry is checked, since the bars played before have sent notifications of their
  // own.
  EXPECT_EQ(TakeSubs().back(), 109);
  EXPECT_FALSE(kxv->ISPLAYING());
  EXPECT_EQ(kxv->fCurrentBar, -1);
  EXPECT_EQ(kxv->fCurrentDrill, 3102);
  // Escape again goes home from the drill.
  EXPECT_TRUE(kxv->ONESCAPE());
  EXPECT_EQ(TakeSubs(), (Subs{109, 102, 120, 103, 107}));
  EXPECT_EQ(kxv->fCurrentDrill, 0);
}

TEST_F(KxvCommands, ARunThatEndsByItselfNotifiesTheStop) {
  kxv->SETGV(gvSolo);
  // From bar 0 to bar 0 selects a single bar, which keeps the run short.
  kxv->SETFBBARFROM(0);
  kxv->SETFBBARTO(0);
  kxv->UPDATEFBSELECTION();
  kxv->fCurveData->UseCurve = false;
  kxv->fCurveData->PlainMM = 120;
  kxv->fCurveData->LoopsPerPoint = 1;
  kxv->fCurveData->PlainLoopLimit = 1;
  ASSERT_TRUE(kxv->START());
  TakeSubs();
  fake->RunToEnd();
  EXPECT_FALSE(kxv->ISPLAYING());
  const Subs subs = TakeSubs();
  ASSERT_FALSE(subs.empty());
  EXPECT_EQ(subs.back(), 109);
  // The stop must be notified exactly once. Without this count a run that reports its end twice
  // would pass.
  EXPECT_EQ(std::count(subs.begin(), subs.end(), 109), 1);
  EXPECT_EQ(kxv->fCurrentBar, -1);
}

TEST_F(KxvCommands, KeysOutsideTheProfile) {
  View(gvDrills);
  EXPECT_FALSE(kxv->ONSPACE());
  EXPECT_FALSE(kxv->ONENTER());
  kxv->ONCMD(kDrill3102);
  TakeSubs();
  bool handled = false;
  // The result comes back through the reference: true after leaving the drill, false when the
  // catalogue is already shown and the caller has to go back itself.
  kxv->ONBACK(handled);
  EXPECT_TRUE(handled);  // back from the drill to the catalogue
  EXPECT_EQ(kxv->fCurrentDrill, 0);
  EXPECT_EQ(TakeSubs(), (Subs{109, 102, 120, 103, 107}));
  kxv->ONBACK(handled);
  EXPECT_FALSE(handled);
}

TEST_F(KxvCommands, StartRefusedAndMedia) {
  View(gvDrills);
  kxv->ONCMD(kDrill3102);
  std::vector<std::string> none;
  // Loading an empty list under the same id leaves the drill current but without notes, so START
  // has nothing to play.
  THETUNE->STRINGLISTTODATA(none, 3102);
  TakeSubs();
  EXPECT_FALSE(kxv->START());
  EXPECT_EQ(TakeSubs(), Subs{112});
  EXPECT_FALSE(kxv->ISPLAYING());

  View(gvMedia);
  kxv->SETVOLAUDIO(33);
  // Zeroed so that the check below shows START copying the audio volume, which it does even though
  // no clip is there to play.
  kxv->fCurveData->AudioVol100 = 0;
  TakeSubs();
  EXPECT_FALSE(kxv->START());
  EXPECT_EQ(TakeSubs(), (Subs{112, 110, 107}));
  EXPECT_EQ(kxv->fCurveData->AudioVol100, 33);
}

TEST_F(KxvCommands, PerPassAnswers) {
  struct Case {
    bool curve;
    int32_t loops, limit;
    bool hold;
    int32_t loop;
    int32_t tempo;
    bool advance, finished;
  } cases[] = {
      {true, 2, 0, false, 3, 60, true, false},   {true, 2, 0, false, 2, 60, false, false},
      {true, 2, 0, true, 3, 60, false, false},   {false, 1, 1, false, 2, 90, false, true},
      {false, 1, 1, false, 1, 90, false, false}, {false, 1, 0, false, 9, 90, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.loop));
    kxv->fCurveData->UseCurve = c.curve;
    kxv->fCurveData->LoopsPerPoint = c.loops;
    kxv->fCurveData->PlainLoopLimit = c.limit;
    kxv->fCurveData->Hold = c.hold;
    // Differs from the curve's 60, so the tempo shows which mode supplied it.
    kxv->fCurveData->PlainMM = 90;
    // Preset to values the call has to overwrite; an output left untouched would be noticed.
    int32_t tempo = -1;
    bool advance = true, finished = true;
    kxv->PLAYINFO(c.loop, tempo, advance, finished);
    EXPECT_EQ(tempo, c.tempo);
    EXPECT_EQ(advance, c.advance);
    EXPECT_EQ(finished, c.finished);
  }
}

TEST_F(KxvCommands, PlayerCallbacks) {
  struct Case {
    std::string text;
    int32_t bar, span;
    Subs subs;
  } cases[] = {
      {"1:bar=7", 7, 0, {123}},    {"1:bar=12x", 12, 0, {123}}, {"1:cue=0.3", 12, 0, {124}},
      {"1:cue=2.4", 12, 3, {124}}, {"1:cue=x", 12, 3, {}},      {"1:beat=2", 12, 3, {}},
  };
  EXPECT_FALSE(kxv->CALLBACKS("1:pull"));  // no page handler
  std::vector<std::string> seen;
  kxv->OnPageCallbacks = [&seen](const std::string& text) {
    seen.push_back(text);
    // Refuses one text, to show that CALLBACKS returns the page's answer and not one of its own.
    return text != "1:beat=2";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TakeSubs();
    EXPECT_EQ(kxv->CALLBACKS(c.text), c.text != "1:beat=2");
    EXPECT_EQ(kxv->fCurrentBar, c.bar);
    EXPECT_EQ(kxv->fCueSpan, c.span);
    EXPECT_EQ(TakeSubs(), c.subs);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), c.text);
  }
}

TEST_F(KxvCommands, ProgressDemoLengths) {
  // Up to 120 BPM the demo has 24 notes, then two more for each started 20 BPM: 161 is in the
  // third such step, so 24 + 3 x 2 = 30.
  struct Case {
    int32_t tempo, lines;
  } cases[] = {{60, 24},  {120, 24}, {121, 26}, {140, 26},
               {141, 28}, {161, 30}, {180, 30}, {181, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempo);
    // Both fields get values left over from an earlier run, so that loading can be seen to reset
    // them.
    kxv->fCurrentBar = 5;
    kxv->fCueSpan = 2;
    kxv->LOADPROGRESSDEMO(c.tempo);
    EXPECT_EQ(THETUNE->TuneID, 3505);
    EXPECT_EQ(THETUNE->NoteCount, c.lines);
    // "# FADE-OUT" before the last 8 notes.
    EXPECT_EQ(THETUNE->FadeStart, c.lines - 8 + 1);
    EXPECT_EQ(kxv->fCurrentBar, -1);
    EXPECT_EQ(kxv->fCueSpan, 0);
  }
  // The progress screen's click: one pass at the node's tempo.
  TXMLNode node;
  node.SETATTRIBUTE("c5m1", "150");
  kxv->PLAYPROGRESSDEMO(&node);
  EXPECT_EQ(THETUNE->NoteCount, 28);
  EXPECT_TRUE(kxv->fPlayer->Playing);
  // Stopped first, so that a player running afterwards could only have been started by the call
  // with no node.
  kxv->STOP();
  kxv->PLAYPROGRESSDEMO(nullptr);
  EXPECT_FALSE(kxv->fPlayer->Playing);
}

TEST_F(KxvCommands, SpeedCurveDemoAndSolo) {
  // Switched off first, so that the demo must turn the curve on itself.
  kxv->fCurveData->UseCurve = false;
  kxv->LOADSPEEDCURVEDEMO();
  EXPECT_EQ(THETUNE->TuneID, 1011);
  EXPECT_TRUE(kxv->fCurveData->UseCurve);
  // Set without UPDATEFBSELECTION: entering the solo view has to load its tune and apply the
  // stored range to it.
  kxv->SETFBBARFROM(2);
  kxv->SETFBBARTO(3);
  TakeSubs();
  kxv->SETGV(gvSolo);
  EXPECT_EQ(THETUNE->TuneID, 4000);
  EXPECT_EQ(THETUNE->BarFrom, 2);
  EXPECT_EQ(THETUNE->BarTo, 3);
  EXPECT_EQ(TakeSubs(), Subs{125});
}

// A mono 16-bit WAV of frames silent frames at 44,100 Hz.
std::string silentWav(uint32_t frames) {
  // Writes the low byte first, as WAV needs: 44100 is 0xAC44, so four bytes give 44 AC 00 00.
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
  };
  const uint32_t bytes = frames * 2;
  // The size in the RIFF header leaves out its own first eight bytes, so it is 36 plus the data.
  // 88200 is the bytes in a second, 44100 frames of two bytes.
  return "RIFF" + le(36 + bytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) +
         le(88200, 4) + le(2, 2) + le(16, 2) + "data" + le(bytes, 4) + std::string(bytes, '\0');
}

TEST_F(KxvCommands, MediaPlayRuleNeedsMoreThanASecond) {
  View(gvMedia);
  EXPECT_FALSE(kxv->CANPLAY());
  // 88200 frames are two seconds, which leaves room to set the work area just below and just above
  // the limit.
  const std::string path = tmp.Write("clip.wav", silentWav(88200));
  TAudioClip* clip = kxv->fClips->ADDCLIP(path, "", nullptr);
  ASSERT_NE(clip, nullptr);
  kxv->fClips->SETSELECTEDCLIP(clip);
  // The work area's first end that reaches 1000 ms, then 1001 ms.
  clip->SETTX(31, 0);
  // Searches by halves for the smallest end whose length reaches ms. This relies on the length
  // never shrinking as the end moves right, and on the answer lying within the clip's 88200
  // frames.
  auto reach = [clip](int64_t ms) {
    int64_t low = 1, high = 88200;
    while (low < high) {
      const int64_t mid = (low + high) / 2;
      clip->SETTX(32, mid);
      if (clip->MSECCLIPLEN() >= ms)
        high = mid;
      else
        low = mid + 1;
    }
    // Sets the end once more, because the last one tried may have been a frame too short.
    clip->SETTX(32, low);
  };
  reach(1000);
  // Confirms that the search met the exact millisecond; otherwise the check of the limit would
  // prove nothing.
  ASSERT_EQ(clip->MSECCLIPLEN(), 1000);
  EXPECT_FALSE(kxv->CANPLAY());
  reach(1001);
  ASSERT_EQ(clip->MSECCLIPLEN(), 1001);
  EXPECT_TRUE(kxv->CANPLAY());
  View(gvSolo);
  EXPECT_FALSE(kxv->ISPLAYING());
}

}  // namespace
