// The settings, about and mailbox pages of the home page: the document
// sources (goldens) with fake output devices, each setting stored and
// applied, the device switch on a fake output, bad commands and bad stored
// values, the escaping of device names and of the distributor's title.
#include "home/cvn_home_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "audio/appbass.h"
#include "data/appdistro.h"
#include "data/appstrings.h"
#include "data/cvn_vendor.h"
#include "foundation/apputils.h"
#include "foundation/appuuencode.h"
#include "foundation/appxmlfile.h"
#include "home/cvn_api.h"
#include "home/cvn_home.h"
#include "home/cvn_home_about.h"
#include "home/cvn_home_mailbox.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_graphics.h"
#include "platform/sound/sound.h"
#include "tests/support/picky_device.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_services.h"
#include "shell/cvn_userdata.h"
#include "tests/shell/admin_fixture.h"
#include "ui/cvn_hv.h"

#include "tests/home/golden_text.h"

namespace hometest {
namespace {

namespace snd = platform::sound;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The row of device number ("-" for the system's default).
std::string Row(const std::string& body, const std::string& number) {
  // The number's own cell leads to the row: from there the code looks back for "<tr" and forward
  // for "</tr>". A number that has no row gives an empty string, which makes a check for a
  // contained text fail but would let a check for a missing text pass.
  const std::string head = "<td><font color=black>" + number + "</font></td>";
  const size_t at = body.find(head);
  if (at == std::string::npos) return std::string();
  const size_t from = body.rfind("<tr", at);
  const size_t to = body.find("</tr>", at);
  return body.substr(from, to - from);
}

using TDevices = std::vector<snd::TDeviceInfo>;

using cvntest::PickyDevice;

// Fixture for the pages: it starts the application with the home services and module, puts the
// sound output on a fake device, and keeps one page open at a time. Tests send commands to that
// page, then compare its freshly built source, the stored options and the state of the output.
class HomePages : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    INSTALLHOMESERVICES();
    // Records the request and then carries it out with BASSSETDEVICE, so a test sees both the
    // number asked for and its effect on the fake output. It is set after INSTALLHOMESERVICES so
    // that this call cannot replace it.
    CVNSERVICES.SetSoundDevice = [this](int32_t device) {
      switched.push_back(device);
      return BASSSETDEVICE(device);
    };
    INSTALLHOMEMODULE();
    Start();
    APPSTARTING(false);
    form->SetBounds(0, 0, 1000, 800);
    form->Show();
  }
  void TearDown() override {
    // The page goes first, while the form and the administrator it works with still exist. The
    // opener captures this fixture, so it is taken out here, after the shutdown, and cannot be
    // called once the fixture is gone.
    if (page) RELEASEFRAME(page);
    page = nullptr;
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER(nullptr);
    AdminTest::TearDown();
  }

  // Opens the output on a fake device side with these devices.
  void OpenOutput(const TDevices& devices, int32_t refused = -100) {
    // An engine left from an earlier call is ended first, so that BASSOPEN below goes through the
    // new opener. The default for refused, -100, is a number these tests do not open.
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER([this, devices, refused](int32_t device) {
      auto output = std::make_unique<PickyDevice>();
      output->Devices = devices;
      output->Refused = refused;
      // The plain pointer is taken before the move hands the output to the engine. Each run of the
      // opener points fake at the newest output; after a shutdown it must not be used until the
      // next open.
      fake = output.get();
      return snd::EngineInitWithDevice(std::move(output), device);
    });
    BASSOPEN(-1);
    // An assertion in a helper leaves the helper, not the test: after a failure here the calling
    // test still goes on.
    ASSERT_TRUE(BASSRUNNING());
  }

  // Creates the frame on the form, shows it and notes it in page, which Body, Shown and TearDown
  // work on. A page opened before must be released first, or TearDown loses track of it.
  template <class T>
  T* Open() {
    auto* p = TCvnFrame::CREATE<T>(form);
    p->SetBounds(0, 0, 1000, 800);
    p->SHOW();
    page = p;
    return p;
  }

  // Asks the page to build its source anew from the present settings, so a change shows here at
  // once, without waiting for the posted re-render that Shown depends on.
  std::string Body() {
    std::vector<std::string> lines;
    page->ONLOADHV(lines);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    // The goldens do not follow the version number.
    const std::string version = GETVERSIONSTR("");
    // The test for an empty version keeps the loop finite: an empty string is found at each
    // position, so the replacing would not end.
    for (size_t at = text.find(version); !version.empty() && at != std::string::npos;
         at = text.find(version, at))
      text.replace(at, version.size(), "{version}");
    return text;
  }
  // The source the view holds now. After a command it is still the old one until Pump has handled
  // the posted re-render; with no view it is empty.
  std::string Shown() { return page->FHV ? page->FHV->DocumentSource() : std::string(); }

  // Counts the log lines that begin with WARNING; rfind with position 0 looks at the start of the
  // line alone. Tests compare the number before and after a command.
  size_t Warnings() {
    size_t n = 0;
    for (const std::string& l : log->Lines()) n += l.rfind("WARNING", 0) == 0;
    return n;
  }

  // The page opened last. A test that releases it without opening another sets this to null, or
  // TearDown would release it a second time.
  TCvnFrame* page = nullptr;
  PickyDevice* fake = nullptr;  // owned by the engine
  // The device numbers asked for, in order, in the engine's numbering: -1 is the system's default.
  std::vector<int32_t> switched;
};

// The page numbers these from 1: the card is 1 and the system's default, the headset is 2, and
// HDMI is 3 and disabled, having no flags. The first name holds the characters that matter in
// markup.
const TDevices kThree{{"Card <A> & \"B\"", "fake", snd::kDeviceEnabled | snd::kDeviceDefault},
                      {"USB headset", "fake", snd::kDeviceEnabled},
                      {"HDMI", "fake", 0}};

TEST_F(HomePages, SettingsSourceWithTwoEnabledDevicesAndOneDisabled) {
  OpenOutput(kThree);
  auto* settings = Open<TCvnHomeSettings>();
  EXPECT_EQ(CVN_SETTINGS, settings);
  const std::string body = Body();
  ExpectGoldenText("settings_devices.html", body);
  // No device is stored yet, so the row of the default is the selected one. Yellow marks the
  // selected row, white one that can be chosen, silver a disabled one.
  EXPECT_TRUE(Contains(Row(body, "-"), "bgcolor=\"yellow\""));
  EXPECT_TRUE(Contains(Row(body, "-"), "Selected"));
  EXPECT_TRUE(Contains(Row(body, "1"), "bgcolor=\"white\""));
  EXPECT_TRUE(Contains(Row(body, "2"), "bgcolor=\"white\""));
  EXPECT_TRUE(Contains(Row(body, "2"), "<a href=\"cmd:BassDevice=2\">Select</a>"));
  EXPECT_TRUE(Contains(Row(body, "3"), "bgcolor=\"silver\""));
  EXPECT_TRUE(Contains(Row(body, "3"), "<font color=gray>Disabled</font>"));
  // The device's name is text, never markup.
  EXPECT_TRUE(Contains(body, "Card &lt;A&gt; &amp; \"B\""));
  EXPECT_FALSE(Contains(body, "<A>"));
  EXPECT_TRUE(Contains(body, "Status: OK"));
  // What the view shows is the page.
  EXPECT_TRUE(Contains(Shown(), "<h2>CVN Settings</h2>"));
  // Releasing the page must clear CVN_SETTINGS as well, since other code reaches the page through
  // that global.
  RELEASEFRAME(page);
  page = nullptr;
  EXPECT_EQ(CVN_SETTINGS, nullptr);
}

TEST_F(HomePages, SettingsWithOnlyDisabledDevicesOrNone) {
  OpenOutput({{"HDMI", "fake", 0}, {"Line out", "fake", 0}});
  Open<TCvnHomeSettings>();
  std::string body = Body();
  ExpectGoldenText("settings_disabled.html", body);
  EXPECT_TRUE(Contains(body, "No active audio devices found!<br>You need to enable an audio device"));
  // Three for two devices: with no enabled device the row of the system's default is disabled too.
  EXPECT_EQ(Count(body, "bgcolor=\"silver\""), 3u);
  EXPECT_EQ(Count(body, "Disabled"), 3u);
  EXPECT_FALSE(Contains(body, "Selected"));
  EXPECT_FALSE(Contains(body, "cmd:BassDevice="));

  // The output is replaced under the open page. Body builds the source again, so the same page
  // must report the new, empty list.
  OpenOutput({});
  body = Body();
  EXPECT_TRUE(Contains(body, "No audio devices found.<br>You need to install a sound card."));
  EXPECT_FALSE(Contains(body, "<table"));
}

TEST_F(HomePages, SettingsWithoutSound) {
  appbass::SHUTDOWN();
  Open<TCvnHomeSettings>();
  EXPECT_TRUE(Contains(Body(), "Status: No audio! Check your computer audio settings."));
  // An output that fell back to "no sound" is no sound either.
  appbass::SHUTDOWN();
  appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitWithDevice(nullptr, 0); });
  BASSOPEN(-1);
  // This keeps the case apart from the first one: the engine does run here, so a page that asked
  // merely for a running engine would report a good status.
  ASSERT_TRUE(snd::EngineRunning());
  EXPECT_FALSE(BASSRUNNING());  // opened, but no sound reaches a device
  EXPECT_TRUE(Contains(Body(), "Status: No audio! Check your computer audio settings."));
}

// The page reaches what the home menu does not list, and chooses the
// language, the theme and the colour scheme by its links.
TEST_F(HomePages, SettingsLinksReachThePagesAndTheChoices) {
  OpenOutput(kThree);
  auto* settings = Open<TCvnHomeSettings>();
  const std::string body = Body();
  for (const char* link : {"home:instruments", "home:tuning", "home:drills", "cmd:translator",
                           "cmd:theme=dark", "cmd:color_scheme=3", "cmd:language=deu"})
    EXPECT_TRUE(Contains(body, std::string("href=\"") + link + "\"")) << link;
  EXPECT_TRUE(Contains(body, "<b>Bright</b>"));
  ASSERT_TRUE(settings->DOCMD("cmd:theme=dark"));
  EXPECT_EQ(CVNINIT->GETTHEME(), "dark");
  EXPECT_TRUE(Contains(Body(), "<b>Dark</b>"));
  EXPECT_TRUE(settings->DOCMD("home:nothing"));  // refused, logged, handled
  CVNINIT->SETTHEME("bright");
  CVNINIT->APPLYTHEME(false);
}

// An entry of the user's translation file (it comes from the account's
// other computers) for a text of the page carries no link into the page:
// the page shows the link's text, and nothing there can be clicked.
TEST_F(HomePages, ATranslatedTextShowsALinksTextNotTheLink) {
  OpenOutput(kThree);
  // The entry is filed under the SHA1 of the English text "More", a heading of the page. With the
  // link's tags dropped, that heading must come out as <h3>x</h3>.
  WriteData("users/u7/translations/translations_deu.sync",
            "<translations_deu><translations><s sha1=\"" + SHA1OFTEXT("More") +
                "\" ok=\"3\" EN=\"S\">[a href=\"cmd:login.unreg\"]x[/a]</s></translations>"
                "</translations_deu>");
  // The list is widened before the login and the language choice, so that "deu" is accepted, and
  // put back at the end.
  const std::string supported = THEAPPSTRINGS->SupportedLanguages;
  THEAPPSTRINGS->SupportedLanguages = "eng,deu";
  ASSERT_TRUE(admin->LOGIN(CVNINIT->FOCN("users>u7")));
  // The language the user chose, and its translation file.
  _S_LANGUAGE_SET("deu");
  ASSERT_EQ(THEAPPSTRINGS->GETLANGUAGECODE(), "deu");
  admin->LOADUSERTRANSLATIONS(false);
  ASSERT_NE(THEAPPSTRINGS->UserTranslations, nullptr);
  auto* settings = Open<TCvnHomeSettings>();
  Pump();
  const std::string shown = Shown();
  EXPECT_TRUE(Contains(shown, "<h3>x</h3>")) << shown;
  EXPECT_FALSE(Contains(shown, "login.unreg")) << shown;
  ASSERT_NE(settings->FHV, nullptr);
  // A rectangle with equal left and right edges has no width: the view knows no link by that text
  // or address.
  EXPECT_EQ(settings->FHV->LinkRect("x").Right, settings->FHV->LinkRect("x").Left);
  EXPECT_EQ(settings->FHV->LinkRect("cmd:login.unreg").Right,
            settings->FHV->LinkRect("cmd:login.unreg").Left);
  // The user is still logged in, so the command in the entry has not run.
  EXPECT_EQ(admin->USERKN(), "u7");
  _S_LANGUAGE_SET("eng");
  THEAPPSTRINGS->SupportedLanguages = supported;
}

TEST_F(HomePages, ChoosingADeviceStoresItAndSwitchesTheOutput) {
  OpenOutput(kThree);
  auto* settings = Open<TCvnHomeSettings>();
  ASSERT_TRUE(settings->DOCMD("cmd:BassDevice=2"));
  EXPECT_EQ(admin->GETBASSDEVICE(), 2);
  // The fallback 99 would come back if the option had not been written.
  EXPECT_EQ(CVNINIT->GETOPTIONDEFI("audio_out_device_out", 99), 2);
  EXPECT_EQ(switched, std::vector<int32_t>{2});
  EXPECT_EQ(fake->OpenedDevice, 2);
  EXPECT_EQ(snd::CurrentDevice(), 2);
  std::string body = Body();
  EXPECT_TRUE(Contains(Row(body, "2"), "bgcolor=\"yellow\""));
  EXPECT_TRUE(Contains(Row(body, "2"), "Selected"));
  EXPECT_TRUE(Contains(Row(body, "-"), "<a href=\"cmd:BassDevice=0\">Select</a>"));
  // The re-render is posted.
  Pump();
  EXPECT_TRUE(Contains(Row(Shown(), "2"), "bgcolor=\"yellow\""));
  // Back to the system's default: stored as 0, opened as -1.
  ASSERT_TRUE(settings->DOCMD("cmd:BassDevice=0"));
  EXPECT_EQ(admin->GETBASSDEVICE(), 0);
  // The page and the option differ for the default: 0 on the page and in GETBASSDEVICE is -1 in
  // the option and for the engine. Other numbers are the same on both sides, as 2 was above.
  EXPECT_EQ(CVNINIT->GETOPTIONDEFI("audio_out_device_out", 99), -1);
  EXPECT_EQ(switched.back(), -1);
  EXPECT_EQ(fake->OpenedDevice, -1);
  EXPECT_TRUE(BASSRUNNING());
}

TEST_F(HomePages, AFailedSwitchKeepsTheOldDevice) {
  OpenOutput(kThree, 2);
  auto* settings = Open<TCvnHomeSettings>();
  // The output was opened with -1, and the engine resolved that to device 1, the one flagged as
  // the default.
  ASSERT_EQ(snd::CurrentDevice(), 1);
  ASSERT_TRUE(settings->DOCMD("cmd:BassDevice=2"));
  // One entry: going back to the old device happens below the service and is not a second request.
  EXPECT_EQ(switched, std::vector<int32_t>{2});
  // The old device is open again.
  EXPECT_EQ(snd::CurrentDevice(), 1);
  // The way back uses the resolved number 1, not the -1 the output was first opened with.
  EXPECT_EQ(fake->OpenedDevice, 1);
  EXPECT_TRUE(snd::IsStarted());
  EXPECT_TRUE(BASSRUNNING());
  int errors = 0;
  for (const std::string& l : log->Lines()) errors += l.find("device 2 cannot be opened") != std::string::npos;
  EXPECT_EQ(errors, 1);
}

TEST_F(HomePages, BadCommandsChangeNothing) {
  OpenOutput(kThree);
  auto* settings = Open<TCvnHomeSettings>();
  admin->FUserSync->SETCOLORSCHEME(csBlackOnGray);
  // In turn: no number, not a number, trailing text, a negative one, the disabled device 3, 4 past
  // the end of the list, and a value beyond 32 bits; then the same kinds for the colour scheme.
  // Each is handled, so DOCMD returns true, but logs exactly one warning.
  for (const char* command : {"cmd:BassDevice=", "cmd:BassDevice=x", "cmd:BassDevice=1x",
                              "cmd:BassDevice=-1", "cmd:BassDevice=3", "cmd:BassDevice=4",
                              "cmd:BassDevice=99999999999", "cmd:color_scheme=",
                              "cmd:color_scheme=abc", "cmd:color_scheme=77"}) {
    const size_t warnings = Warnings();
    EXPECT_TRUE(settings->DOCMD(command)) << command;
    EXPECT_EQ(Warnings(), warnings + 1) << command;
  }
  EXPECT_EQ(admin->GETBASSDEVICE(), 0);
  EXPECT_TRUE(switched.empty());
  EXPECT_EQ(admin->FUserSync->GETCOLORSCHEME(), csBlackOnGray);
}

TEST_F(HomePages, ColourSchemeAndThemeAreStored) {
  auto* settings = Open<TCvnHomeSettings>();
  EXPECT_TRUE(settings->DOCMD("cmd:color_scheme=3"));
  EXPECT_EQ(admin->FUserSync->GETCOLORSCHEME(), csWhiteOnBlack);
  // The value is what follows the first "=", so a second one belongs to it. Names of themes are
  // not checked against a list here, but cut to 100 characters: 150 letters are stored as 100.
  EXPECT_TRUE(settings->DOCMD("cmd:theme=dark=x"));
  EXPECT_EQ(CVNINIT->GETTHEME(), "dark=x");
  EXPECT_TRUE(settings->DOCMD("cmd:theme=" + std::string(150, 'a')));
  EXPECT_EQ(CVNINIT->GETTHEME(), std::string(100, 'a'));
}

TEST_F(HomePages, AStoredDeviceOutsideTheListShowsTheDefault) {
  OpenOutput(kThree);
  // 12 lies past the three devices, so no row carries it and the page falls back to "-". The count
  // of one below shows that no other row is marked as well.
  CVNINIT->SETOPTIONI("bass_device", 12);
  Open<TCvnHomeSettings>();
  const std::string body = Body();
  EXPECT_TRUE(Contains(Row(body, "-"), "Selected"));
  EXPECT_EQ(Count(body, "Selected"), 1u);
}

TEST_F(HomePages, TextSizeLinksAndSteps) {
  auto* settings = Open<TCvnHomeSettings>();
  struct Case {
    int32_t size;
    bool smaller, larger;
  };
  // At 7 the page offers no smaller size and at 32 no larger one; between them it offers both.
  for (const Case& c : {Case{7, false, true}, Case{12, true, true}, Case{32, true, false}}) {
    CVNINIT->SETOPTIONI("font_size", c.size);
    const std::string body = Body();
    EXPECT_EQ(Contains(body, "<a href=\"font.dec\">Smaller</a>"), c.smaller) << c.size;
    EXPECT_EQ(Contains(body, "<a href=\"font.inc\">Larger</a>"), c.larger) << c.size;
    EXPECT_TRUE(Contains(body, " <nobr>Current size</nobr> ")) << c.size;
  }
  CVNINIT->SETOPTIONI("font_size", 12);
  // Emptied first, so that the message found below was posted by this font.inc and not by the
  // start.
  form->Posted.clear();
  EXPECT_TRUE(settings->DOCMD("font.inc"));
  EXPECT_EQ(admin->FONTSIZE(), 13);
  Pump();
  EXPECT_NE(std::find(form->Posted.begin(), form->Posted.end(), std::pair<int64_t, int64_t>(313, 2)),
            form->Posted.end());
  // Two steps down from 13 give 11. At the upper limit of 32 the command is still handled, but the
  // size stays.
  EXPECT_TRUE(settings->DOCMD("font.dec"));
  EXPECT_TRUE(settings->DOCMD("font.dec"));
  EXPECT_EQ(admin->FONTSIZE(), 11);
  CVNINIT->SETOPTIONI("font_size", 32);
  EXPECT_TRUE(settings->DOCMD("font.inc"));
  EXPECT_EQ(admin->FONTSIZE(), 32);
}

TEST_F(HomePages, SettingsReloadsAfterSynchronisingAndMailboxDoesNot) {
  auto* settings = Open<TCvnHomeSettings>();
  EXPECT_TRUE(settings->RELOADSYNC());
  EXPECT_TRUE(settings->DOCMD("maindump"));
  // Released by hand because Open overwrites page, and TearDown would then see the mailbox alone.
  RELEASEFRAME(page);
  auto* mailbox = Open<TCvnHomeMailbox>();
  EXPECT_FALSE(mailbox->RELOADSYNC());
}

TEST_F(HomePages, AboutWithoutBrandingEndsAfterTheSupportLine) {
  Open<TCvnHomeAbout>();
  EXPECT_NE(CVN_ABOUT, nullptr);
  const std::string body = Body();
  ExpectGoldenText("about_plain.html", body);
  const std::string support = std::string("<a href=\"mailto:") + CVN_SUPPORT_EMAIL + "\">" +
                              CVN_SUPPORT_EMAIL + "</a>\n";
  // Without this check the subtraction below would wrap round for a body shorter than the support
  // line. Comparing the tail shows that nothing follows that line.
  ASSERT_GE(body.size(), support.size());
  EXPECT_EQ(body.substr(body.size() - support.size()), support);
  EXPECT_TRUE(Contains(body, std::string("<a href=\"https://") + CVN_WEB_ADDRESS + "\">"));
}

// A bitmap of this size with nothing drawn on it, as PNG data turned into text, the form in which
// the distributor's file carries its logo.
std::string PngBase64(int32_t w, int32_t h) {
  TBitmap bmp;
  bmp.SetSize(w, h);
  TMemoryStream png(bmp.SaveToBytes("PNG"));
  return UUENCODE_STREAMTOSTRING(png);
}

TEST_F(HomePages, AboutWithBrandingTogglesTheTitleSwitch) {
  const std::string folder = tmp.Sub("distro");
  {
    // The block ends the file object's life before the distributor's data are loaded from the
    // saved file.
    TXmlFilePtr<TDistroData> file(new TDistroData());
    file->Name = "distro";
    file->FileName = folder + "app_distro.xml";
    file->SETATTRIBUTEINT("date", 45000);
    file->ADDNEWNODE("title", "Shop <&> Co");
    file->ADDNEWNODE("links", "https://shop.example Our shop");
    file->ADDNEWNODE("logo", PngBase64(40, 20));
    file->SAVE("\t");
  }
  delete DISTRO;
  CREATEDISTRO(nullptr, folder);
  ASSERT_NE(DISTRO->LOGO(), nullptr);
  auto* about = Open<TCvnHomeAbout>();
  // Set to a known value before the golden is compared, because the page prints the switch as YES
  // or NO.
  CVNINIT->SETDISTROINCAPTION(false);
  std::string body = Body();
  ExpectGoldenText("about_distro.html", body);
  EXPECT_TRUE(Contains(body, "<h2>Shop &lt;&amp;&gt; Co</h2>"));
  EXPECT_TRUE(Contains(body, "<nobr>Shop &lt;&amp;&gt; Co</nobr>"));
  EXPECT_FALSE(Contains(body, "Shop <&>"));
  EXPECT_TRUE(Contains(body, "<img src=distro_logo"));
  EXPECT_TRUE(Contains(body, "<a href=\"https://shop.example\">Our shop</a>"));
  EXPECT_TRUE(Contains(body, "<a href=\"about:distro_in_title\">NO</a>"));
  EXPECT_TRUE(about->DOCMD("about:distro_in_title"));
  EXPECT_TRUE(CVNINIT->GETDISTROINCAPTION());
  EXPECT_TRUE(Contains(Body(), "<a href=\"about:distro_in_title\">YES</a>"));
  EXPECT_TRUE(about->DOCMD("about:distro_in_title"));
  EXPECT_FALSE(CVNINIT->GETDISTROINCAPTION());
  EXPECT_TRUE(Contains(Body(), "<a href=\"about:distro_in_title\">NO</a>"));
  delete DISTRO;
}

TEST_F(HomePages, TheHomeModuleOpensTheThreePages) {
  TCvnHome* home = CVNHOME();
  ASSERT_NE(home, nullptr);
  // The module makes these pages itself, so the fixture's page stays null. The casts give null
  // both for a page that was not made and for one of another class.
  home->OPENMENUITEM(miSettings);
  EXPECT_NE(dynamic_cast<TCvnHomeSettings*>(home->PAGE(miSettings)), nullptr);
  home->OPENMENUITEM(miAbout);
  EXPECT_NE(dynamic_cast<TCvnHomeAbout*>(home->PAGE(miAbout)), nullptr);
  home->OPENMENUITEM(miMailbox);
  EXPECT_NE(dynamic_cast<TCvnHomeMailbox*>(home->PAGE(miMailbox)), nullptr);
}

}  // namespace
}  // namespace hometest
