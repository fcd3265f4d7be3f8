// The speed trainer's settings panel: loading the options into the
// controls, what a change stores, the labels, the string buttons and the
// test sounds, the focus release and the idle time, and the panel's picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "instruments/cvn_axe.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "speedtraining/cvn_kxv_settings.h"
#include "tests/support/image_compare.h"

namespace {

// The administrator's options in memory, with every write and sound recorded.
class RecordingHost : public IKxvSettingsHost {
public:
  std::map<std::string, int32_t> Options = {{"semitones", 0}, {"cents", 0}, {"view", 0},
                                            {"dots", 1},      {"patch", 25}, {"note", 76}};
  std::vector<std::string> Writes;
  std::vector<std::vector<int32_t>> Notes;
  int Lead = 0, Metronome = 0;

  // The map's operator[] adds an unknown key with value 0, so a misspelt key would read as 0
  // instead of failing.
  int32_t get(const std::string& k) { return Options[k]; }
  void set(const std::string& k, int32_t v) {
    // A write is recorded even when the value stays the same, so the size of Writes counts setter
    // calls, not changed options.
    Writes.push_back(k + "=" + std::to_string(v));
    Options[k] = v;
  }
  int32_t GETTUNINGSEMITONES() override { return get("semitones"); }
  void SETTUNINGSEMITONES(int32_t n) override { set("semitones", n); }
  int32_t GETTUNINGCENTS() override { return get("cents"); }
  void SETTUNINGCENTS(int32_t n) override { set("cents", n); }
  int32_t GETAXEVIEW() override { return get("view"); }
  void SETAXEVIEW(int32_t n) override { set("view", n); }
  int32_t GETAXEDOTS() override { return get("dots"); }
  void SETAXEDOTS(int32_t n) override { set("dots", n); }
  int32_t GETAXEPATCH() override { return get("patch"); }
  void SETAXEPATCH(int32_t n) override { set("patch", n); }
  int32_t GETMMNOTE() override { return get("note"); }
  void SETMMNOTE(int32_t n) override { set("note", n); }
  void PLAYTUNINGNOTE(int32_t note, int32_t semitones, int32_t cents) override {
    // The note and the tuning are kept apart, so a test can see that the panel passes the note
    // untransposed.
    Notes.push_back({note, semitones, cents});
  }
  void PLAYSAMPLELEAD() override { ++Lead; }
  void PLAYSAMPLEMM() override { ++Metronome; }
};

// The fixture joins the panel to the recording host and to a clock that moves only when a test
// adds to now. The panel and the axe get the form as owner and are not deleted here.
class KxvSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    SETTICKCOUNTSOURCE([this] { return now; });
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 520, 500);
    frame = new TfrKxvSettings(form.get());
    frame->SetParent(form.get());
    frame->SetBounds(0, 0, 500, 383);
    // The host must be in place before LOAD, which fills the controls from its options.
    frame->Host = &host;
    axe = new TAxe(form.get());
  }
  void TearDown() override {
    // The form is destroyed while the clock source still works, since that source reads a member
    // of this fixture.
    form.reset();
    SETTICKCOUNTSOURCE(nullptr);
  }
  void Load() {
    frame->LOAD(axe);
    // Clearing the record here lets each test count only the writes that come after loading.
    host.Writes.clear();
  }
  // The clock starts well above 0, because LastChange uses 0 once the focus has been released.
  int64_t now = 100000;
  RecordingHost host;
  std::unique_ptr<TForm> form;
  TfrKxvSettings* frame = nullptr;
  TAxe* axe = nullptr;
};

TEST_F(KxvSettingsTest, LoadShowsTheOptionsAndSavesNothing) {
  host.Options["cents"] = 25;
  host.Options["semitones"] = -3;
  host.Options["view"] = 2;
  Load();
  // One step of the slider is 5 cents, so 25 cents is position 5.
  EXPECT_EQ(frame->tbCents->Position(), 5);
  EXPECT_EQ(frame->tbSemitones->Position(), -3);
  EXPECT_EQ(frame->rgView->ItemIndex(), 2);
  EXPECT_EQ(frame->rgDots->ItemIndex(), 1);
  EXPECT_EQ(frame->cbInstruments->ItemCount(), 112);
  EXPECT_EQ(frame->cbInstruments->ItemIndex(), 25);
  EXPECT_EQ(frame->cbMetronome->ItemCount(), 47);
  // The metronome list starts at note 35, so note 76 is item 76 - 35 = 41, and its 47 items reach
  // up to note 81.
  EXPECT_EQ(frame->cbMetronome->ItemIndex(), 41);
  EXPECT_TRUE(host.Writes.empty());
  EXPECT_EQ(frame->lbSemitones->Caption(), "Tuning: -3");
  // TColor(255) is pure red, as red is the lowest byte; a tuning other than standard is shown in
  // it.
  EXPECT_EQ(frame->lbSemitones->Font().Color(), TColor(255));
  EXPECT_EQ(frame->lbCents->Caption(), "Fine-tune: +25 cent");
  EXPECT_EQ(axe->GETVIEW(), fvLefty);
}

// A language chosen later: every caption follows, the frames keep their
// blanks outside the translated word, and the choices stay unchanged and
// unsaved.
TEST_F(KxvSettingsTest, CaptionsFollowTheLanguageAndKeepTheChoices) {
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the "de" of "deu" would become part of it.
  auto rec = [](const std::string& text) { return "\x01" "deu\x02" + text + "\x03"; };
  _S_ADD_LOOKUP("Tuning", rec("Stimmung"));
  _S_ADD_LOOKUP("View{{noun}}", rec("Ansicht"));
  _S_ADD_LOOKUP("Dots", rec("Punkte"));
  _S_ADD_LOOKUP("Sound", rec("Klang"));
  _S_ADD_LOOKUP("Round", rec("Rund"));
  _S_ADD_LOOKUP("Left handed, above", rec("Linkshänder, oben"));
  _S_ADD_LOOKUP("Tuning:", rec("Stimmung:"));
  _S_ADD_LOOKUP("Guitar (steel)", rec("Gitarre (Stahl)"));
  _S_ADD_LOOKUP("High Wood Block", rec("Hohes Holzblock"));
  _S_SYSTEM_INIT(nullptr, nullptr, "", "en,de", 0);
  host.Options["view"] = 2;
  host.Options["dots"] = 0;
  Load();
  EXPECT_EQ(frame->gbTuning->Caption(), " Tuning ");
  _S_LANGUAGE_SET("deu");
  // The test calls CAPTIONS itself after the language is set, and that call puts the new texts
  // into the controls.
  frame->CAPTIONS();
  EXPECT_EQ(frame->gbTuning->Caption(), " Stimmung ");
  EXPECT_EQ(frame->rgView->Caption(), " Ansicht ");
  EXPECT_EQ(frame->rgDots->Caption(), " Punkte ");
  EXPECT_EQ(frame->gbSound->Caption(), "Klang");
  EXPECT_EQ(frame->rgView->Item(2), "Linkshänder, oben");
  EXPECT_EQ(frame->rgDots->Item(0), "Rund");
  // "Standard" has no entry among the lookups above, so it stays as it is beside the translated
  // "Stimmung:".
  EXPECT_EQ(frame->lbSemitones->Caption(), "Stimmung: Standard");
  EXPECT_EQ(frame->rgView->ItemIndex(), 2);
  EXPECT_EQ(frame->rgDots->ItemIndex(), 0);
  // The sound lists in German, their choices and numbers kept.
  ASSERT_EQ(frame->cbInstruments->ItemCount(), 112);
  EXPECT_EQ(frame->cbInstruments->ItemText(25), "Gitarre (Stahl)");
  // The item data holds the instrument's number apart from its text, so translating the list must
  // not disturb it.
  EXPECT_EQ(frame->cbInstruments->ItemData(25), 25);
  EXPECT_EQ(frame->cbInstruments->ItemIndex(), 25);
  ASSERT_EQ(frame->cbMetronome->ItemCount(), 47);
  EXPECT_EQ(frame->cbMetronome->ItemText(76 - 35), "Hohes Holzblock");
  EXPECT_EQ(frame->cbMetronome->ItemData(76 - 35), 76);
  EXPECT_EQ(frame->cbMetronome->ItemIndex(), 76 - 35);
  // The streamed message is evaluated only if the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(host.Writes.empty()) << host.Writes.front();
  delete THEAPPSTRINGS;
}

TEST_F(KxvSettingsTest, AChangeStoresTheMappedValues) {
  host.Options["cents"] = 25;
  Load();
  // Moving the slider is enough to trigger the save. Position 6 stores 30 cents, and this one
  // change writes all six options, hence the six writes below.
  frame->tbCents->SetPosition(6);
  EXPECT_EQ(host.Options["cents"], 30);
  EXPECT_EQ(frame->lbCents->Caption(), "Fine-tune: +30 cent");
  EXPECT_EQ(frame->lbCents->Font().Color(), TColor(255));
  EXPECT_EQ(host.Writes.size(), 6u);
  frame->tbSemitones->SetPosition(0);
  EXPECT_EQ(frame->lbSemitones->Caption(), "Tuning: Standard");
  EXPECT_EQ(frame->lbSemitones->Font().Color(), TColor(0));
  frame->cbMetronome->SetItemIndex(0);
  // The lists are applied by hand after SetItemIndex, whereas the radio group rgDots below stores
  // its new choice without such a call.
  frame->APPLYCHANGES(frame->cbMetronome);
  EXPECT_EQ(host.Options["note"], 35);
  frame->rgDots->SetItemIndex(3);
  EXPECT_EQ(host.Options["dots"], 3);
  frame->tbCents->SetPosition(-2);
  EXPECT_EQ(frame->lbCents->Caption(), "Fine-tune: -10 cent");
  frame->tbCents->SetPosition(0);
  EXPECT_EQ(frame->lbCents->Caption(), "Fine-tune: A4=440");
  // A list without a selection stores its first item.
  frame->cbInstruments->SetItemIndex(-1);
  frame->APPLYCHANGES(frame->cbInstruments);
  EXPECT_EQ(host.Options["patch"], 0);
}

TEST_F(KxvSettingsTest, StandardTuning) {
  Load();
  // The tuning is already standard, so the click moves nothing and writes nothing.
  frame->btnStandardTuning->Click();
  EXPECT_TRUE(host.Writes.empty());
  host.Options["semitones"] = 2;
  host.Options["cents"] = -15;
  Load();
  frame->btnStandardTuning->Click();
  EXPECT_EQ(host.Options["semitones"], 0);
  EXPECT_EQ(host.Options["cents"], 0);
  // Both sliders go back to 0, yet the options are saved once: six writes, not twelve.
  EXPECT_EQ(host.Writes.size(), 6u);
}

TEST_F(KxvSettingsTest, StringButtonsAndTestSounds) {
  host.Options["semitones"] = -2;
  host.Options["cents"] = 10;
  Load();
  ASSERT_EQ(frame->TuningButtons[3]->Caption(), "G");
  EXPECT_EQ(frame->TuningButtons[3]->Tag, 3);
  // The tag is the string's number and runs against the index: button 0 is string 6 and button 3
  // is string 3.
  EXPECT_EQ(frame->TuningButtons[0]->Tag, 6);
  frame->TuningButtons[3]->Click();
  frame->TuningButtons[0]->Click();
  ASSERT_EQ(host.Notes.size(), 2u);
  // MIDI note 55 is the open G string and 40 the low E. The tuning of -2 semitones and 10 cents
  // goes along as separate values.
  EXPECT_EQ(host.Notes[0], (std::vector<int32_t>{55, -2, 10}));
  EXPECT_EQ(host.Notes[1], (std::vector<int32_t>{40, -2, 10}));
  frame->btnTestInstr->Click();
  frame->btnTestMM->Click();
  EXPECT_EQ(host.Lead, 1);
  EXPECT_EQ(host.Metronome, 1);
  EXPECT_EQ(host.Writes.size(), 12u);  // each test saves the six options first
}

TEST_F(KxvSettingsTest, OutOfRangeOptionsShowClamped) {
  // Each value lies outside its control's range. For example, -80 cents would be position -16 and
  // stops at -10, and note 90 would be item 55 and stops at 46, the last one.
  host.Options = {{"semitones", 9}, {"cents", -80}, {"view", 7}, {"dots", -1}, {"patch", 120}, {"note", 90}};
  Load();
  EXPECT_EQ(frame->tbSemitones->Position(), 5);
  EXPECT_EQ(frame->tbCents->Position(), -10);
  EXPECT_EQ(frame->rgView->ItemIndex(), 3);
  EXPECT_EQ(frame->rgDots->ItemIndex(), 0);
  EXPECT_EQ(frame->cbInstruments->ItemIndex(), 111);
  EXPECT_EQ(frame->cbMetronome->ItemIndex(), 46);
  EXPECT_TRUE(host.Writes.empty());
  // Only the control is clamped; the stored option keeps its 9.
  EXPECT_EQ(host.Options["semitones"], 9);
}

TEST_F(KxvSettingsTest, FocusReleaseAndIdleTime) {
  form->Show();
  frame->SetVisible(true);
  Load();
  // Pending window events are handled first, so that the form is really shown before the focus is
  // asked for.
  platform::Application().ProcessMessages();
  frame->tbCents->Widget()->activateWindow();
  frame->tbCents->SetFocus();
  platform::Application().ProcessMessages();
  if (!frame->tbCents->Focused()) GTEST_SKIP() << "no keyboard focus without a window system";
  frame->tbCents->SetPosition(3);  // a change at 100000
  // The focus is released 5000 ms after the last change: at 4999 the slider still has it, and one
  // millisecond later it passes to pnlBtn.
  now += 4999;
  frame->TICK();
  platform::Application().ProcessMessages();
  EXPECT_TRUE(frame->tbCents->Focused());
  now += 1;
  frame->TICK();
  platform::Application().ProcessMessages();
  EXPECT_FALSE(frame->tbCents->Focused());
  EXPECT_TRUE(frame->pnlBtn->Focused());
  EXPECT_EQ(frame->LastChange, 0u);
}

TEST_F(KxvSettingsTest, InactiveAfterThirtySeconds) {
  Load();
  // Unlike the focus release, this limit is exclusive: exactly 30000 ms still counts as active and
  // 30001 does not. A click on a string button starts the time again.
  now += 30000;
  EXPECT_FALSE(frame->INACTIVE());
  now += 1;
  EXPECT_TRUE(frame->INACTIVE());
  frame->TuningButtons[1]->Click();
  EXPECT_FALSE(frame->INACTIVE());
}

TEST_F(KxvSettingsTest, PictureAtWidth500) {
  // Fixed text sizes keep the layout independent of the installed fonts. At size 8 a line is 12
  // high and ten bytes of text are 10 * (8 / 2 + 1) = 50 wide. They must be set before the panel
  // is laid out.
  platform::SetTextMeasurerForTests([](const std::string&, int32_t size, const std::string&) { return size + 4; });
  platform::SetTextWidthMeasurerForTests(
      [](const std::string&, int32_t size, const std::string& text) { return int32_t(text.size()) * (size / 2 + 1); });
  host.Options["semitones"] = -3;
  Load();
  frame->FITTOSIZE(nullptr);
  EXPECT_EQ(frame->Height(), frame->rgDots->Top() + frame->rgDots->Height() + 10);
  const int32_t t = frame->pnlTuning->Width();
  // The six buttons share the panel's width. Multiplying before dividing loses less to rounding:
  // for a width of 100 the last button starts at 83, not at 80.
  EXPECT_EQ(frame->TuningButtons[5]->Left(), t * 5 / 6);
  QImage picture(frame->Width(), frame->Height(), QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it is filled before the panel is rendered onto it.
  picture.fill(Qt::white);
  frame->Widget()->render(&picture);
  // The measurers are global, so they are removed as soon as the picture is taken.
  platform::SetTextMeasurerForTests(nullptr);
  platform::SetTextWidthMeasurerForTests(nullptr);
  EXPECT_EQ(picture.width(), 500);
  EXPECT_TRUE(cvntest::MatchesGolden(picture, "tests/speedtraining/golden/kxv_settings_500.png", {255, 0.08}));
}

}  // namespace
