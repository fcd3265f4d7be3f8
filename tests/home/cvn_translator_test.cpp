// The translation editor on a fixture store: a course text with two help
// pages (one paragraph holding only tags) and the three built-in tables, a
// logged-in user with client id 12 and the language "ita". Keys are typed
// into the editors; the folder opener is recorded.
#include "home/cvn_translator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "data/appstrings.h"
#include "data/appstrings_tables.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/editor/editor_text.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_input.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/system/system_launch.h"
#include "shell/cvn_admin.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"
#include "ui/cvn_classes.h"

namespace hometest {
namespace {

// Each t attribute names a string by number, so t="11" reads s11. The Italian block holds only s1
// and s11. Every other string of the course therefore starts without a translation, which the
// editor tests rely on when they expect an empty field or no stored entry.
constexpr const char* kCourse = R"(<fx_course content="pages">
<pages>
<hp id="fx_a" t="1"><ps><x t="11"/><x t="12"/><x t="13"/></ps></hp>
<hp id="fx_b" t="2"><ps><x t="21"/></ps></hp>
</pages>
<strings>
<eng><s1>First page</s1><s2>Second page</s2><s11>Hello there</s11><s12><b><i></i></b></s12><s13>Play the note</s13><s21>Last words</s21></eng>
<ita><s1>Prima pagina</s1><s11>Ciao</s11></ita>
</strings>
</fx_course>)";

// Fixture for the translator page. SetUp fills the global string store, logs in, sets the language
// and opens the tab, so each test starts with rows already loaded. The helpers drive the page as a
// user would, through the grids and the editors' widgets. Entry and FilePath then look at the
// result in memory and on disk.
class Translator : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    platform::SetLauncher([this](const std::vector<std::string>& args) {
      launched.push_back(args.back());
      return true;
    });
    DIRBACKUP = tmp.Sub("data/backup");
    Start();
    form->SetBounds(0, 0, 1200, 800);
    form->Show();
    {
      // The lock covers only the clearing of the shared store and is released at the closing
      // brace, before the lookups, tables and course are added.
      std::unique_lock lock(THEAPPSTRINGS->Lock);
      THEAPPSTRINGS->Units.FREEALL();
      THEAPPSTRINGS->Lookups->CLEARDATA(false);
      THEAPPSTRINGS->SupportedLanguages = "eng,ita";
    }
    // The store's default group stays empty.
    THEAPPSTRINGS->ADDLOOKUP("[[Group]]", "");
    REGISTERBUILTINTABLES();
    TXmlFilePtr<TXmlFile> unit(new TXmlFile());
    unit->SETSOURCE(kCourse);
    ASSERT_TRUE(THEAPPSTRINGS->ADD(std::move(unit)));
    // This has to come before the tab is opened: the page decides from the login whether the
    // translation editor is enabled. The anonymous fixture skips it.
    if (!anonymous) Login();
    // The language is set before the page is created, so its own captions and the rows' texts come
    // up in Italian.
    THEAPPSTRINGS->SETLANGUAGECODE("ita");
    REGISTERTRANSLATOR();
    page = dynamic_cast<TCvnTtranslator*>(admin->OPENTAB("Translator", true));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page, CVNTTRANSLATOR);
  }
  void TearDown() override {
    // The backup folder and the launcher are process-wide and outlive the fixture. The launcher's
    // lambda holds this, so leaving it installed would let a later test call into a destroyed
    // object.
    AdminTest::TearDown();
    DIRBACKUP.clear();
    platform::SetLauncher(nullptr);
  }
  // Builds the reply of a successful login by hand and passes it to the admin form, so no server
  // is needed.
  void Login() {
    auto reply = TXMLNode::CREATE("q7api");
    for (auto [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"kn", "U1001"}, {"o", "login"}, {"result", "1"}, {"client_id", "12"}})
      reply->FOCN(name)->SETVALUE(value);
    ASSERT_TRUE(admin->LOGIN(reply.get()));
  }
  std::string FilePath() { return admin->DIRUSERTRANSLATIONS() + "translations_ita.sync"; }
  std::vector<std::string> Rows() {
    std::vector<std::string> names;
    for (TXMLNode* row : page->DATA()->Children()) names.push_back(row->Name);
    return names;
  }
  // Selects a module row by name, as a click does.
  void PickModule(const std::string& name) {
    // Leaves through the return as soon as the name matches. FAIL ends only this helper, so after
    // an unknown name the calling test still runs on with the old selection.
    for (int32_t i = 0; i < page->DATA()->Count(); ++i)
      if (page->DATA()->Items(i)->Name == name) return Click(page->DGModules, i);
    FAIL() << name;
  }
  void Click(TCvnDrawGrid* grid, int32_t row) {
    grid->SETII(row);
    // Selecting a row only takes full effect once queued messages have run, so up to 20 passes are
    // made. The loop ends early if a handler moves the grid to another row.
    for (int i = 0; i < 20 && grid->GETII() == row; ++i) platform::Application().ProcessMessages();
  }
  int32_t StringRow() { return page->DGStrings->GETII(); }
  // Ctrl is the default modifier because most of the page's keys are Ctrl combinations. The event
  // goes to the editor's widget, so it takes the same path as real typing.
  void Key(TTextEditor* editor, Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QTest::keyClick(editor->Widget(), key, mods);
  }
  TTranslationString* Entry(const std::string& english) {
    // With false the lookup does not create a missing entry, so a null result proves that nothing
    // was stored for that text. Passing true would add the entry.
    return admin->FUserTranslations->FINDTRANSLATION(english, false);
  }
  QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QImage Bar() {
    // Paints first, so the picture shows the current status and not that of an earlier paint.
    // Without a picture the result is a null image.
    page->PB->Paint();
    const QImage* picture = page->PB->Picture();
    return picture ? picture->convertToFormat(QImage::Format_RGB32) : QImage();
  }
  // Samples one pixel inside the status square, 8 pixels from the left at half the bar's height.
  QColor PBSquare() { return Bar().pixelColor(8, page->PB->Height() / 2); }

  bool anonymous = false;
  TCvnTtranslator* page = nullptr;
  std::vector<std::string> launched;
};

TEST_F(Translator, ModuleRowsAndStrings) {
  // The page's own texts are in the interface language (Italian here).
  EXPECT_EQ(page->TABCAPTION(), "Traduttore");
  EXPECT_EQ(page->DATA()->Items(0)->GETATTRIBUTE("t"), "Aiuto");
  // Later tests use these positions: row 0 is the help, rows 1 and 2 are the course pages, and
  // rows 3 to 6 are the tables in the order they were registered.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"help_page", "pages.fx_course.0", "pages.fx_course.1",
                                              "lookup.Common_strings", "lookup.Music_strings",
                                              "lookup.CVN_strings", "lookup.CVN_screen_strings"}));
  TXMLNode* first = page->DATA()->Items(1);
  EXPECT_EQ(first->GETATTRIBUTE("t"), "fx_course - First page");
  // The title and the paragraphs with text; the one of tags only is left out.
  std::vector<std::string> texts;
  for (TXMLNode* p : first->FINDCHILD("sub")->Children())
    texts.push_back(p->Name + ":" + p->GETATTRIBUTE("s") + ":" + p->GETATTRIBUTE("t"));
  EXPECT_EQ(texts,
            (std::vector<std::string>{"p:1:First page", "p:11:Hello there", "p:13:Play the note"}));
  TXMLNode* common = page->DATA()->Items(3)->FINDCHILD("sub");
  EXPECT_EQ(common->Count(), 117);
  EXPECT_EQ(TCvnTtranslator::ROWTEXT(common->Items(0)), "Yes");
  EXPECT_EQ(TCvnTtranslator::ROWTEXT(nullptr), "N/A");
  // The browser: the course text and the groups.
  EXPECT_GT(page->TV->Count(), 117 + 221 + 318);
  EXPECT_EQ(TTreeView::Caption(page->TV->TopItem(0)), "fx_course content=pages");
}

TEST_F(Translator, AnEmptyStoreListsTheHelpOnly) {
  {
    std::unique_lock lock(THEAPPSTRINGS->Lock);
    THEAPPSTRINGS->Units.FREEALL();
    THEAPPSTRINGS->Lookups->CLEARDATA(false);
  }
  // The rows on show were loaded in SetUp, so the page must be told to read the emptied store
  // again.
  page->LOADTV();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"help_page"}));
  EXPECT_EQ(page->TV->Count(), 0);
  EXPECT_FALSE(page->SETranslation->Enabled());
}

TEST_F(Translator, BuiltInTranslationsOfTheLanguage) {
  PickModule("lookup.Common_strings");
  EXPECT_EQ(page->SESource->Text(), "Yes");
  // The escaped bytes are the UTF-8 form of "Sì", the built-in Italian text for "Yes".
  EXPECT_EQ(page->SETranslation->Text(), "S\xC3\xAC");
  EXPECT_TRUE(page->SETranslation->Enabled());
  PickModule("pages.fx_course.0");
  Click(page->DGStrings, 1);
  EXPECT_EQ(page->SESource->Text(), "Hello there");
  EXPECT_EQ(page->SETranslation->Text(), "Ciao");
  // This row is "Play the note", which has no Italian text in the course, so the field is empty
  // although the row can be edited.
  Click(page->DGStrings, 2);
  EXPECT_EQ(page->SETranslation->Text(), "");
}

TEST_F(Translator, TreeCaptions) {
  auto node = TXMLNode::CREATE("n");
  // 19 letters and a character outside the basic plane: the pair is not cut.
  node->SETVALUE(std::string(19, 'a') + "\xF0\x9D\x84\x9E" + "zz");
  // The 19 letters and the two UTF-16 halves of the clef make 21 units. A cut after 20 would fall
  // between the halves, so the caption stops at 19 and drops the whole character.
  EXPECT_EQ(TCvnTtranslator::TREECAPTION(node.get()), "n = " + std::string(19, 'a'));
  node->SETVALUE("  short  ");
  EXPECT_EQ(TCvnTtranslator::TREECAPTION(node.get()), "n = short");
  node->SETATTRIBUTE("filename", "f.pxml");
  // A filename attribute takes the place of the value in the caption, even though the node still
  // holds "  short  ".
  EXPECT_EQ(TCvnTtranslator::TREECAPTION(node.get()), "n @ f.pxml");
  auto l = TXMLNode::CREATE("L");
  l->ADDNEWNODE("ita", "x");
  l->STemp = "Key text";
  EXPECT_EQ(TCvnTtranslator::TREECAPTION(l.get()), "Key text");
}

TEST_F(Translator, HelpModuleShowsHelpAndADisabledEditor) {
  // A table is picked first so that the editor is enabled and filled. The help row then has to
  // clear and disable it, and not merely leave it as it was at the start.
  PickModule("lookup.CVN_strings");
  PickModule("help_page");
  EXPECT_EQ(page->SESource->Text(), "Qui trovi l'aiuto");
  EXPECT_EQ(page->SETranslation->Text(), "");
  EXPECT_FALSE(page->SETranslation->Enabled());
  EXPECT_EQ(page->CURRENTROW(), nullptr);
  std::vector<std::string> lines;
  page->ONLOADHV(lines);
  EXPECT_EQ(lines,
            std::vector<std::string>{"Seleziona un modulo di testo per iniziare a tradurre"});
}

TEST_F(Translator, EditSavedBeforeTheNextStringLoads) {
  PickModule("pages.fx_course.1");
  ASSERT_EQ(page->SESource->Text(), "Second page");
  // Not modified: a move saves nothing.
  const std::string before = cvntest::ReadBytes(FilePath());
  // Moving away from an untouched field must not create an entry, or just browsing would fill the
  // user's file with empty ones.
  Click(page->DGStrings, 1);
  EXPECT_EQ(Entry("Second page"), nullptr);
  Click(page->DGStrings, 0);
  QTest::keyClicks(page->SETranslation->Widget(), "Seconda");
  // The row change itself triggers the save. The typed text has to be stored under "Second page"
  // before the source field changes to "Last words", otherwise it would land on the wrong string.
  Click(page->DGStrings, 1);
  EXPECT_EQ(page->SESource->Text(), "Last words");
  ASSERT_NE(Entry("Second page"), nullptr);
  EXPECT_EQ(Entry("Second page")->GETVALUE(), "Seconda");
  // Reads the file again from disk, so the check proves the edit was written and not only held in
  // memory.
  auto reread = TXmlFile::CREATEFROMFILE<TTranslationFile>(FilePath(), false);
  ASSERT_NE(reread->FINDTRANSLATION("Second page", false), nullptr);
  EXPECT_EQ(reread->FINDTRANSLATION("Second page", false)->GETVALUE(), "Seconda");
  EXPECT_NE(before, cvntest::ReadBytes(FilePath()));
}

TEST_F(Translator, StatusKeys) {
  PickModule("pages.fx_course.0");
  Click(page->DGStrings, 1);
  // No status yet: no square on the bar, only silver... and a white one.
  EXPECT_EQ(PBSquare(), QColor(255, 255, 255));
  Key(page->SETranslation, Qt::Key_2);
  EXPECT_EQ(StringRow(), 1);  // not moved
  EXPECT_EQ(Entry("Hello there")->GETSTATUS(), 2);
  EXPECT_EQ(PBSquare(), QColor(255, 255, 0));
  Key(page->SETranslation, Qt::Key_0);
  EXPECT_EQ(Entry("Hello there")->GETSTATUS(), 0);
  // Status 0 set by the user is not the same as no status: the ok attribute stays, and it is what
  // keeps an entry without text through the purge.
  EXPECT_TRUE(Entry("Hello there")->HASATTRIBUTE("ok"));
  // Ctrl-Enter: OK and the next row; on the last row it stays.
  Key(page->SETranslation, Qt::Key_Return);
  EXPECT_EQ(Entry("Hello there")->GETSTATUS(), 3);
  EXPECT_EQ(StringRow(), 2);
  Key(page->SETranslation, Qt::Key_Return);
  EXPECT_EQ(Entry("Play the note")->GETSTATUS(), 3);
  EXPECT_EQ(StringRow(), 2);
  // Ctrl-Shift-Enter goes back.
  Key(page->SETranslation, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(StringRow(), 1);
  // The stored file keeps the statuses.
  auto reread = TXmlFile::CREATEFROMFILE<TTranslationFile>(FilePath(), false);
  EXPECT_EQ(reread->FINDTRANSLATION("Play the note", false)->GETSTATUS(), 3);
}

TEST_F(Translator, ShortcutsOnlyWhileNeitherEditorHasTheFocus) {
  PickModule("pages.fx_course.0");
  Click(page->DGStrings, 1);
  // Disabling both editors takes the focus from them, which leaves the shortcut handler to act on
  // the keys itself.
  page->SETranslation->SetEnabled(false);
  page->SESource->SetEnabled(false);
  ASSERT_FALSE(page->SETranslation->Focused());
  EXPECT_TRUE(page->PROCESSSHORTCUT('2', ssCtrl));
  EXPECT_EQ(Entry("Hello there")->GETSTATUS(), 2);
  // Without Ctrl the digit is refused, so plain typing never sets a status.
  EXPECT_FALSE(page->PROCESSSHORTCUT('2', 0));
  EXPECT_TRUE(page->PROCESSSHORTCUT(VK_DOWN, ssCtrl));
  EXPECT_EQ(StringRow(), 2);
}

TEST_F(Translator, GridKeys) {
  PickModule("pages.fx_course.0");
  Key(page->SETranslation, Qt::Key_End);
  EXPECT_EQ(StringRow(), 2);
  EXPECT_EQ(page->SESource->Text(), "Play the note");
  Key(page->SESource, Qt::Key_Home);
  EXPECT_EQ(StringRow(), 0);
  Key(page->SETranslation, Qt::Key_Down);
  EXPECT_EQ(StringRow(), 1);
  // Ctrl-Shift-Down: the next module, whose stored row is restored.
  Key(page->SETranslation, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
  // Module row 2 is the second course page. Going back to row 1 below must bring back string row
  // 1, which was current when that module was left.
  EXPECT_EQ(page->DGModules->GETII(), 2);
  EXPECT_EQ(page->SESource->Text(), "Second page");
  Key(page->SETranslation, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(page->DGModules->GETII(), 1);
  EXPECT_EQ(StringRow(), 1);
  // On the first module row Ctrl-Shift-Up falls through to the strings.
  Key(page->SETranslation, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
  Key(page->SETranslation, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(page->DGModules->GETII(), 0);
  PickModule("pages.fx_course.0");
  // The module row is moved to 0 inside an update bracket, and no messages are pumped before the
  // key. The strings of the course page are therefore still listed, and the key has to move their
  // selection up from row 1 to 0.
  page->DGModules->BEGINUPDATE();
  page->DGModules->SETII(0);
  page->DGModules->ENDUPDATE();
  Key(page->SETranslation, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(page->DGModules->GETII(), 0);
  EXPECT_EQ(StringRow(), 0);
  // Ctrl-Shift-F opens the folder once and changes nothing else.
  Key(page->SETranslation, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(launched.size(), 1u);
  // The opener gets the folder without its trailing slash, so one is added for the comparison.
  EXPECT_EQ(launched[0] + "/", admin->DIRUSERTRANSLATIONS());
}

TEST_F(Translator, StoredSelectionsAreClamped) {
  TXMLNode* local = admin->FUserTranslations->FOCN("local");
  local->FOCN("sel1")->SETVALUE("99");
  // Each module keeps its string row under its own name plus ".sel2", while sel1 is the module row
  // shared by the whole page.
  local->ADDNEWNODE("lookup.CVN_screen_strings.sel2", "5000");
  page->LOADDG(true);
  EXPECT_EQ(page->DGModules->GETII(), 6);
  // The last row of the last table, the screens' texts.
  EXPECT_EQ(StringRow(), static_cast<int32_t>(BUILTINTABLE_SCREEN().Count) - 1);
  // The corrected row is also written back. With seven modules the stored 99 becomes 6, the last
  // index, and the -3 set next leads to row 0.
  EXPECT_EQ(local->FINDCHILD("sel1")->GETVALUE(), "6");
  local->FINDCHILD("sel1")->SETVALUE("-3");
  page->LOADDG(true);
  EXPECT_EQ(page->DGModules->GETII(), 0);
}

// Four entries cover the purge. The one without a checksum and the one with neither text nor
// status go, while "kept" stays for its status and "full" for its text, which leaves two. The
// entries are looked up again afterwards because the save reloads the list.
TEST_F(Translator, SaveTfPurgesReloadsAndBacksUp) {
  TTranslationFile* file = admin->FUserTranslations.get();
  TTranslationStrings* list = file->TRANSLATIONS();
  list->ADDNEWNODE("s", "no checksum");
  TXMLNode* keep = file->FINDTRANSLATION("kept", true);
  keep->SETATTRIBUTE("ok", "0");
  file->FINDTRANSLATION("dropped", true);
  TXMLNode* full = file->FINDTRANSLATION("full", true);
  full->SETVALUE("pieno");
  page->SAVETF();
  EXPECT_EQ(file->TRANSLATIONSCOUNT(), 2);
  EXPECT_NE(file->FINDTRANSLATION("kept", false), nullptr);
  EXPECT_EQ(file->FINDTRANSLATION("dropped", false), nullptr);
  const std::string saved = cvntest::ReadBytes(FilePath());
  auto reread = TXmlFile::CREATEFROMFILE<TTranslationFile>(FilePath(), false);
  EXPECT_EQ(reread->TRANSLATIONSCOUNT(), 2);
  EXPECT_EQ(reread->FINDTRANSLATION("full", false)->GETVALUE(), "pieno");
  // The hour's backup holds the same bytes.
  std::vector<std::string> backups;
  // Searches all subfolders, since the backup lies somewhere below DIRBACKUP, and filters by file
  // name so that other backups do not count.
  for (const auto& e : std::filesystem::recursive_directory_iterator(DIRBACKUP))
    if (e.is_regular_file() && e.path().filename() == "translations_ita.sync")
      backups.push_back(e.path().string());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(cvntest::ReadBytes(backups[0]), saved);
}

TEST_F(Translator, ReloadSyncKeepsAPendingEdit) {
  PickModule("pages.fx_course.1");
  Click(page->DGStrings, 1);
  ASSERT_EQ(page->SESource->Text(), "Last words");
  // The status makes an entry; the purge and the reload then replace it.
  Key(page->SETranslation, Qt::Key_1);
  // The text is typed without leaving the row, so at this point it exists only in the editor and
  // the reload could lose it.
  QTest::keyClicks(page->SETranslation->Widget(), "Ultime");
  admin->RELOADSYNC();
  EXPECT_TRUE(page->RELOADSYNC());
  TTranslationString* e = Entry("Last words");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GETVALUE(), "Ultime");
  // The pending text must be merged into the reloaded entry, not replace it, so the status set
  // before survives.
  EXPECT_EQ(e->GETSTATUS(), 1);
  // The stored selection came back.
  EXPECT_EQ(page->SESource->Text(), "Last words");
}

TEST_F(Translator, PictureOfTheStringGridAndBar) {
  PickModule("lookup.Common_strings");
  page->DGStrings->SetHeight(120);
  // Gives rows 0 to 3 the statuses 0 to 3, one each. Ctrl with a digit does not move the
  // selection, so each status lands on the row just clicked.
  for (int status : {0, 1, 2, 3}) {
    Click(page->DGStrings, status);
    Key(page->SETranslation, Qt::Key(Qt::Key_0 + status));
  }
  Click(page->DGStrings, 2);
  for (int i = 0; i < 5; ++i) platform::Application().ProcessMessages();
  const cvntest::ImageTolerance text{64, 0.05};
  EXPECT_TRUE(cvntest::MatchesGolden(Grab(page->DGStrings->Widget()),
                                     "tests/home/golden/translator_strings.png", text));
  EXPECT_TRUE(cvntest::MatchesGolden(Bar(), "tests/home/golden/translator_bar.png"));
}

class AnonymousTranslator : public Translator {
protected:
  void SetUp() override {
    // Must be set before the base SetUp runs, which reads the flag to decide about the login.
    anonymous = true;
    Translator::SetUp();
  }
};

TEST_F(AnonymousTranslator, EditsNothingAndWritesNoFile) {
  EXPECT_FALSE(TCvnTtranslator::CANEDIT());
  PickModule("lookup.Common_strings");
  EXPECT_EQ(page->SESource->Text(), "Yes");
  EXPECT_FALSE(page->SETranslation->Enabled());
  // Returning false tells the caller the key was not used. The same keys set a status for a
  // logged-in user.
  EXPECT_FALSE(page->PROCESSKEY(VK_RETURN, ssCtrl));
  EXPECT_FALSE(page->PROCESSKEY('2', ssCtrl));
  Key(page->SESource, Qt::Key_3);
  EXPECT_EQ(admin->FUserTranslations->TRANSLATIONSCOUNT(), 0);
  std::vector<std::string> lines;
  page->ONLOADHV(lines);
  ASSERT_FALSE(lines.empty());
  // The key help in the interface language too.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Ctrl-Giù = Successivo"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Ctrl-Dn = Go next"), lines.end());
  // In the interface language (the test's Italian).
  EXPECT_EQ(lines.back(), "<p>" + _S("Log in to save your translations.") + "</p>");
  // Guards the check before it: if the text had no translation, _S would return the English and
  // that comparison would pass without proving anything.
  EXPECT_NE(_S("Log in to save your translations."), "Log in to save your translations.");
  // Another string warns no more: the log says it once.
  PickModule("lookup.Common_strings");
  Click(page->DGStrings, 1);
  int warnings = 0;
  for (const std::string& line : log->Lines())
    warnings += line == "WARNING: Translator: translations are not saved without a logged-in user";
  EXPECT_EQ(warnings, 1);
  // Even an explicit save must leave no translations file anywhere below the data folder.
  page->SAVETF();
  bool any = false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(data))
    any = any || e.path().filename().string().starts_with("translations_");
  EXPECT_FALSE(any);
}

}  // namespace
}  // namespace hometest
