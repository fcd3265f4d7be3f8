// Link commands, the key hooks and their page dispatch, page shortcuts and
// the course "about" text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <filesystem>
#include <set>

#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_input.h"
#include "platform/gui/gui_screen.h"
#include "platform/system/system_launch.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_menu.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "shell/cvn_tabs.h"
#include "tests/shell/admin_fixture.h"

namespace shelltest {
namespace {

// A page that records its key hooks and takes the keys it is told to.
class KeyPage : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
  using TCvnFrame::DOCMD;
  std::string Id;
  std::set<std::string> Takes;  // hook names answered true
  // The log shared by the pages, owned by the test; null records nothing.
  std::vector<std::string>* Calls = nullptr;
  int Reloads = 0;
  std::vector<std::string> Commands;

  // Notes the hook before answering, so the log also shows pages that were asked and declined. Key
  // 27 pressed on page a gives "a.down27".
  bool rec(const std::string& hook) {
    if (Calls) Calls->push_back(Id + "." + hook);
    return Takes.count(hook) > 0;
  }
  bool ONKEY(uint16_t key, bool up) override {
    return rec(std::string(up ? "up" : "down") + std::to_string(key));
  }
  // A hook named in Takes answers at once; otherwise the base class runs, so the page keeps its
  // real behaviour for this and the next two hooks.
  bool ONBACK() override { return rec("back") || TCvnFrame::ONBACK(); }
  bool ONESCAPE() override { return rec("esc") || TCvnFrame::ONESCAPE(); }
  bool ONSPACE() override { return rec("space") || TCvnFrame::ONSPACE(); }
  bool ONSPACEUP(int64_t ms) override { return rec("spaceup" + std::to_string(ms)); }
  bool PROCESSSHORTCUT(uint16_t key, TShiftState) override {
    return rec("shortcut" + std::to_string(key));
  }
  void LOADHV() override { ++Reloads; }
  bool DOCMD(const std::string& name, const std::string& value) override {
    // Keeps name and value joined by a colon, then lets the base decide, so the log also holds
    // commands the base does not know.
    Commands.push_back(name + ":" + value);
    return TCvnFrame::DOCMD(name, value);
  }
};

class KeysTest : public AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    // Keeps the last argument, the path or address to open, and reports success.
    platform::SetLauncher([this](const std::vector<std::string>& args) {
      launched.push_back(args.back());
      return true;
    });
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      dialogs.push_back(d.Text());
      // Stays false once any dialog was not plain text.
      plain = plain && d.PlainText();
      return mrOk;
    });
  }
  void TearDown() override {
    // The pages sit on the main form, so they are released before the base TearDown deletes it.
    for (KeyPage* p : pages) RELEASEFRAME(p);
    pages.clear();
    platform::SetLauncher(nullptr);
    platform::SetDialogAnswerer(nullptr);
    platform::SetKeyboardShiftSource(nullptr);
    // A test's clock reads a local variable of that test, so it must not stay installed.
    SETTICKCOUNTSOURCE(nullptr);
    AdminTest::TearDown();
  }
  // Three pages on the shown window: a and b showing, c hidden.
  void ThreePages() {
    Start();
    form->SetVisible(true);
    for (const char* id : {"a", "b", "c"}) {
      KeyPage* p = TCvnFrame::CREATE<KeyPage>(form);
      p->Id = id;
      p->Calls = &hooks;
      if (std::string(id) != "c") p->SHOW();
      pages.push_back(p);
    }
    // Drops what creating and showing the pages recorded, so each test sees only its own keys.
    hooks.clear();
  }
  std::vector<std::string> hooks;
  std::vector<KeyPage*> pages;
  std::vector<std::string> launched;
  std::vector<std::string> dialogs;
  bool plain = true;
};

TEST_F(KeysTest, FirstShowingPageThatTakesTheKeyWins) {
  ThreePages();
  pages[1]->Takes = {"esc"};
  pages[2]->Takes = {"down27", "esc"};
  EXPECT_TRUE(admin->ONKEY(VK_ESCAPE, false));
  // Each page is asked for the raw key and then for its Escape hook before the next page gets a
  // turn. Page c would take both but is hidden, so it is never asked.
  EXPECT_EQ(hooks, (std::vector<std::string>{"a.down27", "a.esc", "b.down27", "b.esc"}));
  hooks.clear();
  EXPECT_FALSE(admin->ONKEY(VK_ESCAPE, true));  // a release has no hook of its own
  EXPECT_EQ(hooks, (std::vector<std::string>{"a.up27", "b.up27"}));
  hooks.clear();
  pages[1]->Takes.clear();
  EXPECT_FALSE(admin->ONKEY(VK_ESCAPE, false));
  // Nobody takes the key: two hooks on each of the two showing pages.
  EXPECT_EQ(hooks.size(), 4u);
}

TEST_F(KeysTest, EscapeStopsAPlayingPage) {
  ThreePages();
  // No entry in Takes here: it is the base's own Escape handling that stops the page and takes the
  // key. The second press finds nothing to stop.
  pages[0]->START();
  EXPECT_TRUE(admin->ONKEY(VK_ESCAPE, false));
  EXPECT_FALSE(pages[0]->PLAYING());
  EXPECT_FALSE(admin->ONKEY(VK_ESCAPE, false));  // stopped: the key passes on
}

TEST_F(KeysTest, SpaceHoldTimeThroughTheWindowsKeys) {
  ThreePages();
  int64_t now = 1000;
  SETTICKCOUNTSOURCE([&now] { return now; });
  form->Widget()->activateWindow();
  QApplication::setActiveWindow(form->Widget());
  QTest::keyPress(form->Widget(), Qt::Key_Space);
  now = 1200;
  // The last argument marks an automatic repeat, as a held key sends. It must not restart the
  // measurement.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(form->Widget(), &repeat);
  now = 1350;
  QTest::keyRelease(form->Widget(), Qt::Key_Space);
  std::vector<std::string> spaces;
  for (const auto& h : hooks)
    if (h.starts_with("a.space")) spaces.push_back(h);
  ASSERT_FALSE(spaces.empty());
  EXPECT_EQ(spaces.front(), "a.space");
  // Counted from the first press: 1350 - 1000 = 350. Counting from the repeat would give 150.
  EXPECT_EQ(spaces.back(), "a.spaceup350");
}

TEST_F(KeysTest, TakenKeyIsConsumedBeforeTheControls) {
  ThreePages();
  pages[0]->Takes = {"down13"};
  form->Widget()->activateWindow();
  QApplication::setActiveWindow(form->Widget());
  // VK_RETURN is 13, the "down13" that page a takes. With Takes empty, the next key passes on to
  // the controls.
  EXPECT_TRUE(platform::Application().RunKeyHooks(VK_RETURN, 0));
  pages[0]->Takes.clear();
  EXPECT_FALSE(platform::Application().RunKeyHooks('Q', 0));
}

TEST_F(KeysTest, GlobalShortcuts) {
  ThreePages();
  int64_t index = 0;
  int64_t closeAnswer = 0;
  std::vector<int32_t> codes;
  // Plays the main window: 312 answers with the tab index, 310 with whether the close request was
  // met, and everything else with 1. The codes are kept in order.
  admin->FOnUpdateUI = [&](int32_t code, int64_t value, TObject* object) -> int64_t {
    codes.push_back(code);
    if (code == 312) return index;
    if (code == 310) return closeAnswer;
    return 1;
  };
  bool handled = false;
  admin->FORMSHORTCUT('W', ssCtrl, handled);
  // The request was made, but its answer 0 leaves the shortcut unhandled.
  EXPECT_FALSE(handled);
  EXPECT_EQ(codes.back(), 310);
  closeAnswer = 1;
  admin->FORMSHORTCUT('W', ssCtrl, handled);
  EXPECT_TRUE(handled);
  handled = false;
  admin->FORMSHORTCUT('H', ssCtrl | ssShift, handled);  // home tab already
  EXPECT_FALSE(handled);
  index = 2;
  codes.clear();
  admin->FORMSHORTCUT('H', ssCtrl | ssShift, handled);
  EXPECT_TRUE(handled);
  // The index is asked for first, and only an index other than 0 leads to the second request, 305.
  EXPECT_EQ(codes, (std::vector<int32_t>{312, 305}));
  handled = false;
  admin->FORMSHORTCUT('H', ssCtrl, handled);  // Ctrl alone
  EXPECT_FALSE(handled);
  std::vector<std::string> items;
  CVNSERVICES.OpenHomeMenuItem = [&](const std::string& item) { items.push_back(item); };
  for (uint16_t k : {'C', 'D', 'T'}) admin->FORMSHORTCUT(k, ssCtrl | ssShift, handled);
  // Opening a home menu item leaves handled as it was, unlike the two shortcuts above.
  EXPECT_FALSE(handled);
  EXPECT_EQ(items, (std::vector<std::string>{"courses", "drills", "tuning"}));
  // A page's shortcut comes first and ends the walk.
  pages[1]->Takes = {"shortcut87"};
  // 'W' is key 87, the shortcut page b takes. The empty list below shows that the close request
  // 310 was not made.
  codes.clear();
  admin->FORMSHORTCUT('W', ssCtrl, handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(codes.empty());
}

TEST_F(KeysTest, ScreenshotOfTheClientArea) {
  ThreePages();
  // The window and the pages that fill it, red.
  form->SetColor(0x0000FF);
  for (KeyPage* p : pages) p->SetColor(0x0000FF);
  form->SetBounds(0, 0, 160, 120);
  QApplication::processEvents();
  const int32_t top = form->ClientTop();
  ASSERT_GT(top, 0);  // the menu bar is not part of the shot
  TDateTime at = 0;
  ASSERT_TRUE(TRYENCODEDATETIME(2024, 3, 15, 10, 15, 0, 0, at));
  // A standing clock puts both shots into the same second, so the second one needs the "_2" name.
  SETNOWSOURCE([at] { return at; });
  const std::string first = DIRSCREENSHOTS() + "2024-03-15-10-15-00.png";
  const std::string second = DIRSCREENSHOTS() + "2024-03-15-10-15-00_2.png";
  // A shot left by an earlier run would shift the numbering.
  std::filesystem::remove(first);
  std::filesystem::remove(second);
  bool handled = false;
  admin->FORMSHORTCUT('S', ssCtrl, handled);  // Ctrl alone: nothing
  EXPECT_TRUE(launched.empty());
  admin->FORMSHORTCUT('S', ssCtrl | ssShift, handled);
  admin->FORMSHORTCUT('S', ssCtrl | ssShift, handled);
  // Put back before the ASSERT below can end the test early; TearDown does not reset this clock.
  SETNOWSOURCE(nullptr);
  EXPECT_FALSE(handled);
  EXPECT_EQ(launched, (std::vector<std::string>{first, second}));
  TBitmap shot;
  ASSERT_TRUE(shot.LoadFromFile(first));
  EXPECT_EQ(shot.Width(), 160);
  // The window is 120 high, and the menu bar's part of that is left out.
  EXPECT_EQ(shot.Height(), 120 - top);
  // The control colour 0x0000FF keeps red in its low byte, while the image keeps red in the high
  // byte of RGB, hence 0xFF0000. The mask drops the alpha byte.
  EXPECT_EQ(shot.Image().pixel(80, 60) & 0xFFFFFF, 0xFF0000u);
  EXPECT_TRUE(FILEEXISTS_W(second));
  std::filesystem::remove(first);
  std::filesystem::remove(second);
}

TEST_F(KeysTest, PageShortcuts) {
  ThreePages();
  KeyPage* a = pages[0];
  a->LOADSHORTCUTS({"<p><shortcut key=\"Space\" href=\"cmd:LoadHV\"> text",
                    "<shortcut key=\"x\" href=\"cmd:one\"><shortcut key=\"y\" href=\"cmd:two\">",
                    "<shortcut key=\"X\" href=\"cmd:three\">", "<shortcut key=\"z\">",
                    "<shortcut href=\"cmd:four\" key=\"q\""});
  // Each string gives at most its first shortcut, so "y" is absent. Keys are stored in lower case,
  // and the second "x" is added behind the first rather than replacing it. The last two strings
  // add nothing.
  EXPECT_EQ(a->FShortcuts, "[space=cmd:LoadHV][x=cmd:one][x=cmd:three]");
  EXPECT_TRUE(admin->ONKEY(VK_SPACE, false));
  EXPECT_EQ(a->Reloads, 1);
  EXPECT_FALSE(a->HTMLSHORTCUT("X"));  // the target is run; the base does not know it
  ASSERT_FALSE(a->Commands.empty());
  // The lookup ignores case, and of the two entries for "x" the first one wins.
  EXPECT_EQ(a->Commands.back(), "cmd:one");
  EXPECT_FALSE(a->HTMLSHORTCUT("y"));
  KeyPage* c = pages[2];
  c->LOADSHORTCUTS({"<shortcut key=\"space\" href=\"cmd:LoadHV\">"});
  // The same shortcut worked on page a; page c is not showing, so its shortcut does not run.
  EXPECT_FALSE(c->HTMLSHORTCUT("space"));
  EXPECT_EQ(c->Reloads, 0);
  EXPECT_FALSE(a->DOCMD("nothing"));
}

TEST_F(KeysTest, CommandTable) {
  ThreePages();
  // A tab opened with Shift held stays in the background.
  platform::SetKeyboardShiftSource([] { return TShiftState{ssShift}; });
  EXPECT_TRUE(admin->DOCMD("cvn:open_tab=KXV"));
  // Released at once, so that the commands below do not run as if Shift were held.
  platform::SetKeyboardShiftSource(nullptr);
  auto* kxv = dynamic_cast<TTabInfo*>(admin->USERTABS()->FINDNODE("KXV", false));
  ASSERT_NE(kxv, nullptr);
  EXPECT_NE(FINDFRAME(kxv), nullptr);
  EXPECT_NE(admin->CURRENTTAB()->Name, "KXV");
  EXPECT_TRUE(admin->DOCMD("cvn:open_tab=../x"));  // refused id: nothing opens
  EXPECT_EQ(admin->USERTABS()->FINDNODE("../x", false), nullptr);

  // Back: Backspace taken, Escape never tried.
  pages[0]->Takes = {"back"};
  hooks.clear();
  EXPECT_TRUE(admin->DOCMD("cvn:back"));
  EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "a.esc"), 0);

  // Languages.
  const auto posted303 = [this] {
    return std::count(form->Posted.begin(), form->Posted.end(), std::pair<int64_t, int64_t>{303, 0});
  };
  // The command itself is known, so it answers true even though the language is refused and stays
  // as it was.
  EXPECT_TRUE(admin->DOCMD("cmd:language=zzz"));
  EXPECT_NE(admin->GETLANG3(), "zzz");
  // Posted messages arrive only when they are processed; without this the count of 0 would prove
  // nothing.
  Pump();
  EXPECT_EQ(posted303(), 0);
  EXPECT_TRUE(admin->DOCMD("cmd:language=deu"));
  // One command stores the language in three places: the synchronised user settings, the local
  // user's and the program's own.
  EXPECT_EQ(admin->FUserSync->VAL("options > language", ""), "deu");
  EXPECT_EQ(CVNINIT->USER()->VAL("language", ""), "deu");
  EXPECT_EQ(CVNINIT->VAL("options > language", ""), "deu");
  Pump();
  EXPECT_EQ(posted303(), 1);

  // Folders: only inside the program's folders.
  FORCEDIRECTORIES_W(data + "logs");
  EXPECT_TRUE(admin->DOCMD("explore_dir:" + data + "logs"));
  ASSERT_EQ(launched.size(), 1u);
  // A refused path still answers true, so only the unchanged launch count below shows that nothing
  // was opened.
  EXPECT_TRUE(admin->DOCMD("explore_dir:/etc"));
  std::filesystem::create_directory_symlink("/etc", data + "etc");
  // The path begins with the data folder but leads out of it through the link, so comparing the
  // text of the path would not be enough.
  EXPECT_TRUE(admin->DOCMD("explore_dir:" + data + "etc"));
  EXPECT_TRUE(admin->DOCMD("explore_file:" + data + "etc/passwd"));
  EXPECT_EQ(launched.size(), 1u);
  EXPECT_TRUE(admin->DOCMD("https://x.example/a"));
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched.back(), "https://x.example/a");
  // Schemes in any case, and mail links, reach the opener too.
  EXPECT_TRUE(admin->DOCMD("HTTPS://x.example/b"));
  ASSERT_EQ(launched.size(), 3u);
  EXPECT_EQ(launched.back(), "HTTPS://x.example/b");
  EXPECT_TRUE(admin->DOCMD("mailto:help@x.example?attach=/etc/passwd&subject=Hi"));
  ASSERT_EQ(launched.size(), 4u);
  // The attach field is dropped, the address and the subject stay.
  EXPECT_EQ(launched.back(), "mailto:help@x.example?subject=Hi");

  // Clipboard and messages: plain text.
  EXPECT_TRUE(admin->DOCMD("cvn:clipboard=a<b>"));
  EXPECT_EQ(platform::ClipboardText(), "a<b>");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0], "I copied into the clipboard:\r\ra<b>");
  // Covers every dialog so far: shown as markup, "<b>" would vanish from the message.
  EXPECT_TRUE(plain);
  EXPECT_TRUE(admin->DOCMD("cvn:get_account"));
  EXPECT_EQ(dialogs.back(), "Open home page, go to account");

  // The anonymous login.
  EXPECT_TRUE(admin->DOCMD("cmd:login.x"));
  EXPECT_TRUE(admin->DOCMD("cmd:login.unreg"));
  EXPECT_FALSE(admin->REGISTERED());
  // Unlike a refused value, an unknown command answers false, with or without the "cmd:" prefix.
  EXPECT_FALSE(admin->DOCMD("cmd:nothing"));
  EXPECT_FALSE(admin->DOCMD("nothing"));
}

TEST_F(KeysTest, AboutTextAndTemplateNames) {
  Start();
  const std::string about = admin->GETABOUTCOURSE("KXV");
  // A find limited to position 0, so this checks how the text begins.
  EXPECT_EQ(about.rfind("<p>Version: 3.0", 0), 0u);
  EXPECT_NE(about.find("Last opened: &ndash;"), std::string::npos);
  EXPECT_NE(about.find("cvn:open_tab=KXV"), std::string::npos);
  EXPECT_EQ(admin->ONCALC("about_kxv"), about);
  // An unknown name gives one space, not an empty string.
  EXPECT_EQ(admin->ONCALC("x"), " ");
  // The course id must not reach the HTML as markup.
  EXPECT_EQ(admin->GETABOUTCOURSE("<b>").find("<b>"), std::string::npos);
  // The dash stands only while no time is stored for the course.
  admin->SETEVENTTIME("KXV", NOW());
  EXPECT_EQ(admin->GETABOUTCOURSE("KXV").find("Last opened: &ndash;"), std::string::npos);
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// Flattens a menu into one line per item, tag and caption, with the children right behind their
// parent. Each level of recursion puts two more spaces in front, so Quit below File becomes "  51
// Quit". An item without children gives an empty list, which ends the recursion.
std::vector<std::string> Tree(TMenuItem* item) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < item->Count(); ++i) {
    TMenuItem* c = item->Items(i);
    out.push_back(std::to_string(c->Tag) + " " + c->Caption());
    for (const std::string& s : Tree(c)) out.push_back("  " + s);
  }
  return out;
}

TEST_F(KeysTest, MainMenu) {
  Start();
  ASSERT_NE(MAINMENU, nullptr);
  // The "0 -" line is a separator, which has no tag of its own.
  EXPECT_EQ(Tree(MAINMENU->Items()),
            (std::vector<std::string>{"50 File", "  51 Quit", "60 Courses", "  62 List", "  0 -",
                                      "  65 Nimbrel", "  63 Pelmora", "800 Help ", "  803 About CVN"}));
  EXPECT_EQ(MENUCAPTION(302), "Export...");
  EXPECT_EQ(MENUCAPTION(900), "\xEF\xA3\xBF");
  // A tag without a caption falls back to its number.
  EXPECT_EQ(MENUCAPTION(7), "Menu 7");
  EXPECT_EQ(MENUITEMBYTAG(51)->Data, admin);
  EXPECT_GT(form->ClientTop(), 0);  // the bar takes the window's top

  // Items the tree does not hold still answer by tag.
  TMenuItem help(nullptr), export_(nullptr);
  help.Tag = 804;
  export_.Tag = 302;
  MENUITEMBYTAG(800)->Add(&help);
  MENUITEMBYTAG(800)->Add(&export_);
  // Changing the setting also updates the menu items: 804 shows it as a tick, and 302 is disabled
  // along the way.
  admin->SETINSTANTHELP(true);
  EXPECT_TRUE(help.Checked());
  EXPECT_FALSE(export_.Enabled());
  // The click acts by the item's tag and flips the setting just turned on.
  admin->MENUCLICK(&help);
  EXPECT_FALSE(admin->GETINSTANTHELP());
  EXPECT_FALSE(help.Checked());

  MENUITEMBYTAG(63)->Click();
  // Clicking the course's item opened its tab and made it the current one; the check keeps the
  // next line from reading through null.
  ASSERT_NE(admin->CURRENTTAB(), nullptr);
  EXPECT_EQ(admin->CURRENTTAB()->Name, "KXV");
  MENUITEMBYTAG(803)->Click();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0], "Corvalen\r\rVersion " + GETVERSIONSTR(""));
}

}  // namespace
}  // namespace shelltest
