/*
 * Fills the Translator page from the program's string store and writes the user's texts and
 * statuses to the translation file. LOADTV walks the store and builds row nodes under FData;
 * LOADDG lists them in the two grids through FModules and FStrings; LOADTEXT puts the selected row
 * into the editors. Rows keep handles to their store nodes, and a translation entry is found by
 * the row's English text. An edit stays in the translation box until SAVETEXT runs, so it must run
 * before the current row changes. Clicks and Ctrl keys both end in DG_CLICK, which keeps that
 * order.
 */
#include "home/cvn_translator.h"

#include "data/cvn_global.h"

#include <algorithm>
#include <cctype>
#include <shared_mutex>

#include "data/appstrings.h"
#include "data/cvn_backup.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/editor/editor_text.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_input.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_winctrls.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_raised.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

TCvnTtranslator* CVNTTRANSLATOR = nullptr;

namespace {

// A grid's updates suspended for the length of a scope.
class TGridUpdate {
public:
  // A null grid is accepted; both ends of the scope then do nothing.
  explicit TGridUpdate(TAppDrawGrid* grid) : grid_(grid) {
    if (grid_) grid_->BEGINUPDATE();
  }
  ~TGridUpdate() {
    if (grid_) grid_->ENDUPDATE();
  }
  // A copy would end the update twice for one begin.
  TGridUpdate(const TGridUpdate&) = delete;
  TGridUpdate& operator=(const TGridUpdate&) = delete;

private:
  TAppDrawGrid* grid_;
};

// Handle 0 stands for no node. The cast also gives nullptr when the handle names an object of
// another class.
TXMLNode* liveNode(uint64_t handle) {
  return handle ? dynamic_cast<TXMLNode*>(TObject::FromHandle(handle)) : nullptr;
}

// With 5 rows, 7 becomes 4 and -1 becomes 0. No rows give 0, tested first because std::clamp needs
// an upper bound that is not below the lower one.
int32_t clampRow(int32_t value, int32_t count) {
  if (count <= 0) return 0;
  return std::clamp(value, 0, count - 1);
}

bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Whether a text holds nothing but markup tags (and blanks).
bool onlyTags(const std::string& text) {
  // "<p><br></p>" gives true, "<p>Hi" gives false at the H. An empty text gives true as well, so
  // addHelpPage also leaves out paragraphs that have no English text.
  bool inTag = false;
  for (char c : text) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag && static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

// The first count UTF-16 units of a text, never ending inside a pair.
std::string firstUnits(const std::string& text, size_t count) {
  std::u16string wide = UTF8TOWIDE(text);
  if (wide.size() <= count) return text;
  size_t n = count;
  // A high surrogate in last place would lose its partner. With count 20 and a pair in units 20
  // and 21, the result has 19 units.
  if (n > 0 && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) --n;
  return WIDETOUTF8(std::u16string_view(wide).substr(0, n));
}

// Cuts control characters as well as spaces. The unsigned cast keeps UTF-8 bytes above 127 from
// comparing as negative and being cut.
std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

// The four steps share one signature so that PROCESSKEY can hand them to moveGrid. Each returns
// whether the row changed; First and Last give false when the grid is already there.
bool stepPrev(TCvnDrawGrid* g) { return g->GOPREV(); }
bool stepNext(TCvnDrawGrid* g) { return g->GONEXT(); }
bool stepFirst(TCvnDrawGrid* g) { return g->GETII() != 0 && g->GOFIRST(); }
bool stepLast(TCvnDrawGrid* g) { return g->GETII() != g->GETCOUNT() - 1 && g->GOLAST(); }

}  // namespace

TCvnTtranslator::TCvnTtranslator(TComponent* owner) : TCvnModule(owner) {}

TCvnTtranslator::~TCvnTtranslator() {
  // The global is cleared only while it names this page, so the end of one page cannot unset
  // another that has since taken its place.
  if (CVNTTRANSLATOR == this) CVNTTRANSLATOR = nullptr;
}

std::string TCvnTtranslator::TABCAPTION() { return _S("Translator"); }

// ------------------------------------------------------------ creation

void TCvnTtranslator::ONCREATE() {
  TCvnModule::ONCREATE();
  TRaised tag(Tag);
  const uint64_t self = Handle();
  // The event handlers keep the page's handle instead of this and look the page up at each call,
  // so an event arriving after the page has gone does nothing.
  auto page = [self]() { return dynamic_cast<TCvnTtranslator*>(TObject::FromHandle(self)); };

  pnlTop = new TPanel(this);
  pnlTop->SetParent(this);
  pnlTop->SetAlign(alTop);
  pnlTop->SetHeight(4);
  pnlLeft = new TPanel(this);
  pnlLeft->SetParent(this);
  pnlLeft->SetAlign(alLeft);
  pnlRight = new TPanel(this);
  pnlRight->SetParent(this);
  pnlRight->SetAlign(alRight);
  pnlClient = new TPanel(this);
  pnlClient->SetParent(this);
  pnlClient->SetAlign(alClient);

  auto makeGrid = [&](TAlign align) {
    auto* grid = new TCvnDrawGrid(this);
    grid->SizeMode = 3;
    // A text wider than the list: smaller, then in lines, the rows as tall
    // as the most lines need.
    grid->FitText = 2;
    grid->SetParent(pnlLeft);
    grid->SetAlign(align);
    grid->OnItemClick = [page](TAppDrawGrid* sender) {
      if (TCvnTtranslator* p = page()) {
        TOwnCall call(p);
        p->DG_CLICK(sender);
      }
    };
    grid->OnItemDraw = [page](TAppDrawGrid* sender) {
      if (TCvnTtranslator* p = page()) p->DG_DRAW(sender);
    };
    // The grids follow the theme, as every list grid of the pages does.
    grid->APPLYTHEME(1);
    grid->FIXCOLOR(false);
    // ONDESTROY takes the grids out again with false; a grid added here must also be in its list.
    ADDTHEMEDOBJECT(grid, true);
    return grid;
  };
  DGModules = makeGrid(alTop);
  // A first height; layout replaces it as soon as the left panel has a height.
  DGModules->SetHeight(std::max(40, Height() / 5));
  DGStrings = makeGrid(alClient);

  // The key help, the source, the status bar, the translation.
  CREATEMYHV();
  if (FHV) {
    FHV->SetParent(pnlClient);
    FHV->SetAlign(alTop);
    }
  // Both editors use this one handler, so the Ctrl keys work the same from the source and from the
  // translation.
  auto keys = [page](TObject* sender, uint16_t key, TShiftState shift, bool& handled) {
    if (TCvnTtranslator* p = page()) p->SEKEYDOWN(sender, key, shift, handled);
  };
  SESource = new TTextEditor(this);
  SESource->SetParent(pnlClient);
  SESource->SetAlign(alTop);
  SESource->OnKeyDown = keys;
  PB = new TPaintBox(this);
  PB->SetParent(pnlClient);
  PB->SetHeight(18);
  // Placed with the editors by the panel's alignment.
  PB->TControl::SetAlign(alTop);
  PB->OnPaint = [page](TObject*) {
    if (TCvnTtranslator* p = page()) p->PBPAINT();
  };
  SETranslation = new TTextEditor(this);
  SETranslation->SetParent(pnlClient);
  SETranslation->SetAlign(alClient);
  SETranslation->OnKeyDown = keys;

  lblAppStrings = new TLabel(this);
  lblAppStrings->SetParent(pnlRight);
  lblAppStrings->SetAlign(alTop);
  lblAppStrings->SetCaption("AppStrings");
  TV = new TTreeView(this);
  TV->SetParent(pnlRight);
  TV->SetAlign(alClient);

  FData = TXMLNode::CREATE("data");
  if (CVNADMIN) CVNADMIN->DIRUSERTRANSLATIONS();
  CVNTTRANSLATOR = this;
  layout();
}

// The order matters: the grids point to FModules and FStrings, and these hold plain pointers into
// FData. The lists are emptied and the grids detached before FData is freed. DG_CLICK tests FData
// and ignores a click that comes later.
void TCvnTtranslator::ONDESTROY() {
  for (TCvnDrawGrid* grid : {DGModules, DGStrings})
    if (grid) ADDTHEMEDOBJECT(grid, false);
  FModules.clear();
  FStrings.clear();
  if (DGModules) DGModules->LOAD(nullptr, -1);
  if (DGStrings) DGStrings->LOAD(nullptr, -1);
  FData.reset();
  if (CVNTTRANSLATOR == this) CVNTTRANSLATOR = nullptr;
  TCvnModule::ONDESTROY();
}

int32_t TCvnTtranslator::LISTSWIDTH() {
  // The module names whole in the module list's font, after the rows'
  // indent of 5 and beside the list's frame and scroll bar.
  TCanvas probe;
  // TextWidth depends on the font, so the probe must measure with the one the list draws in.
  probe.Font = DGModules->Font();
  int32_t widest = 0;
  for (TObject* o : FModules)
    if (auto* row = dynamic_cast<TXMLNode*>(o)) widest = std::max(widest, probe.TextWidth(ROWTEXT(row)));
  const int32_t frame = std::max(0, DGModules->Width() - DGModules->ClientWidth());
  // Indent, text, a gap of 4, then the frame, counted as at least 20 so that there is room when no
  // scroll bar is showing. A widest name of 180 with a frame of 17 gives 5 + 180 + 4 + 20 = 209.
  return widest > 0 ? 5 + widest + 4 + std::max(frame, 20) : 0;
}

void TCvnTtranslator::layout() {
  // A resize that comes before ONCREATE has made the panels is ignored.
  if (!pnlLeft) return;
  // The lists take a quarter of the page, or what the module names need up
  // to a third of it; a longer name, and a longer text in the strings'
  // list, is drawn smaller and in lines.
  const int32_t quarter = Width() / 4;
  // On a page 1200 wide the bounds are 300 and 400: a need of 209 gives 300, 350 stays 350, and
  // 500 gives 400. The inner max keeps the bounds in the order std::clamp requires.
  pnlLeft->SetWidth(std::clamp(LISTSWIDTH(), quarter, std::max(quarter, Width() / 3)));
  pnlRight->SetWidth(quarter);
  const int32_t leftHeight = pnlLeft->Height();
  // The division comes first and drops the remainder: 655 / 13 * 5 is 250. The strings' list fills
  // what is left.
  if (leftHeight > 0) DGModules->SetHeight(leftHeight / 13 * 5);
  // A middle panel 660 high gives the key help and the source 200 each; after the status bar's 18,
  // the translation keeps 242.
  const int32_t third = pnlClient->Height() / 3 - 20;
  if (third > 0) {
    if (FHV) FHV->SetHeight(third);
    SESource->SetHeight(third);
  }
}

void TCvnTtranslator::ONRESIZED() {
  TCvnModule::ONRESIZED();
  layout();
}

// ------------------------------------------------------------ life

void TCvnTtranslator::ONACTIVATE() {
  TCvnModule::ONACTIVATE();
  // The file is reloaded before the lists are built, because LOADTV saves a pending edit into it
  // and LOADDG reads the stored selections from it.
  if (CVNADMIN) CVNADMIN->LOADUSERTRANSLATIONS(true);
  LOADTV();
  LOADDG(true);
}

void TCvnTtranslator::ONDEACTIVATE() {
  SAVETEXT();
  TCvnModule::ONDEACTIVATE();
}

bool TCvnTtranslator::RELOADSYNC() {
  TCvnModule::RELOADSYNC();
  ONACTIVATE();
  return true;
}

// ------------------------------------------------------------ the file

TTranslationFile* TCvnTtranslator::FILE() {
  return CVNADMIN && CVNADMIN->FUserTranslations ? CVNADMIN->FUserTranslations.get() : nullptr;
}

// FILE() gives nullptr without an administrator, so the later tests can use CVNADMIN directly. The
// file must lie in the folder itself: with "/u/tr/", "/u/tr/de.xml" passes and "/u/tr/old/de.xml"
// does not. The folder has to end in a slash, or the separator itself would be found and the file
// refused.
bool TCvnTtranslator::CANEDIT() {
  TTranslationFile* file = FILE();
  if (!file || !CVNADMIN->REGISTERED() || file->FileName.empty()) return false;
  const std::string folder = CVNADMIN->DIRUSERTRANSLATIONS();
  return !folder.empty() && file->FileName.starts_with(folder) &&
         file->FileName.find('/', folder.size()) == std::string::npos;
}

void TCvnTtranslator::SAVETF() {
  TTranslationFile* file = FILE();
  if (!file || !CANEDIT()) return;
  // The purge can delete a blank entry, even the current one. An entry pointer taken before SAVETF
  // must not be used after it; get it again from CURRENTENTRY.
  file->PURGE();
  file->SAVE("\t");
  BACKUP(file);
}

TXMLNode* TCvnTtranslator::local() {
  TTranslationFile* file = FILE();
  return file ? file->FOCN("local") : nullptr;
}

// Selections are kept in the translation file's "local" node: "sel1" for the module and the module
// row's name plus ".sel2" for its string. A missing or unreadable value counts as row 0.
int32_t TCvnTtranslator::storedSelection(const std::string& name) {
  TXMLNode* l = local();
  TXMLNode* n = l ? l->FINDCHILD(name) : nullptr;
  return n ? static_cast<int32_t>(STRTOINT64(n->GETVALUE(), 0)) : 0;
}

// Changes the node in memory only; the caller has to call SAVETF for the selection to reach the
// disk.
void TCvnTtranslator::storeSelection(const std::string& name, int32_t value) {
  TXMLNode* l = local();
  if (!l) return;
  TXMLNode* n = l->FINDCHILD(name);
  if (!n) n = l->ADDNEWNODE(name);
  if (n) n->SETVALUE(std::to_string(value));
}

TXMLNode* TCvnTtranslator::CURRENTROW() const { return liveNode(FRow); }

// The cached handle is tried first, then the file is searched by FRowText. A request to create is
// honoured only when CANEDIT allows it, so the result can be nullptr even with create set. A
// failed search leaves FEntry at 0 and the next call searches again.
TTranslationString* TCvnTtranslator::CURRENTENTRY(bool create) {
  if (!CURRENTROW()) return nullptr;
  if (auto* entry = dynamic_cast<TTranslationString*>(liveNode(FEntry))) return entry;
  TTranslationFile* file = FILE();
  if (!file) return nullptr;
  TTranslationString* entry = file->FINDTRANSLATION(FRowText, create && CANEDIT());
  FEntry = entry ? entry->Handle() : 0;
  return entry;
}

// ------------------------------------------------------------ rows

std::string TCvnTtranslator::ROWTEXT(TXMLNode* row) {
  if (!row) return "N/A";
  // The row's own "t", copied from the same key by addGroup, stands in when the source node is
  // gone.
  if (row->Name == "L") {
    TXMLNode* source = SOURCEOF(row);
    return source ? source->STemp : row->GETATTRIBUTE("t");
  }
  const std::string t = row->GETATTRIBUTE("t");
  return t.empty() ? row->Name : t;
}

TXMLNode* TCvnTtranslator::SOURCEOF(TXMLNode* row) {
  // The Tag holds a handle, not a pointer, so a row that outlives its store node yields nullptr
  // here.
  return row ? liveNode(static_cast<uint64_t>(row->Tag)) : nullptr;
}

std::string TCvnTtranslator::ENGLISHTEXT(TXMLNode* node) {
  if (!node) return std::string();
  const std::string t = node->GETATTRIBUTE("t");
  if (t.empty()) return std::string();
  // For "t" = 12 this looks for strings > eng > s12, starting at the node itself. An empty text
  // does not end the climb; the nearest ancestor with a non-empty one wins.
  for (TXMLNode* n = node; n; n = n->Parent) {
    TXMLNode* strings = n->FINDCHILD("strings");
    TXMLNode* eng = strings ? strings->FINDCHILD("eng") : nullptr;
    TXMLNode* s = eng ? eng->FINDCHILD("s" + t) : nullptr;
    if (s && !s->GETVALUE().empty()) return s->GETVALUE();
  }
  return std::string();
}

std::string TCvnTtranslator::BUILTINTRANSLATION(TXMLNode* source, const std::string& language) {
  if (!source || language.empty()) return std::string();
  if (source->Name == "L") {
    // An "L" node has its translations as children named by language code. An empty one falls
    // through to the lookup by "t".
    TXMLNode* t = source->FINDCHILD(language);
    if (t && !t->GETVALUE().empty()) return t->GETVALUE();
  }
  const std::string t = source->GETATTRIBUTE("t");
  if (t.empty()) return std::string();
  for (TXMLNode* n = source->Parent; n; n = n->Parent) {
    TXMLNode* strings = n->FINDCHILD("strings");
    if (!strings) continue;
    TXMLNode* lang = strings->FINDCHILD(language);
    TXMLNode* s = lang ? lang->FINDCHILD("s" + t) : nullptr;
    // Unlike ENGLISHTEXT, the climb stops at the first ancestor that has a "strings" node, even if
    // the language or the text is missing there.
    return s ? s->GETVALUE() : std::string();
  }
  return std::string();
}

std::string TCvnTtranslator::TREECAPTION(TXMLNode* node) {
  if (!node) return std::string();
  // The first case that fits wins: file name, value cut to 20 units, an "L" node's key, then the
  // name with up to 11 attributes, such as "hp t=5".
  if (node->HASATTRIBUTE("filename")) return node->Name + " @ " + node->GETATTRIBUTE("filename");
  if (!node->GETVALUE().empty())
    return node->Name + " = " + trimmed(firstUnits(node->GETVALUE(), 20));
  if (node->Name == "L" && !node->STemp.empty()) return node->STemp;
  std::string caption = node->Name;
  const int32_t count = std::min(node->ATTRIBUTECOUNT(), 11);
  for (int32_t i = 0; i < count; ++i)
    caption += " " + node->ATTRIBUTENAME(i) + "=" + node->ATTRIBUTEVALUE(i);
  return caption;
}

TColor TCvnTtranslator::STATUSCOLOR(TTranslationStatus status) {
  // The numbers are the digits PROCESSKEY accepts with Ctrl, and 3 is also what Ctrl-Enter sets.
  // Status 0 takes the default.
  switch (status) {
    case 1: return 0x0000FF;
    case 2: return 0x00FFFF;
    case 3: return 0x00FF00;
    default: return 0xFFFFFF;
  }
}

// ------------------------------------------------------------ lists

void TCvnTtranslator::addTree(TXMLNode* node, void* parentItem) {
  auto* parent = static_cast<TTreeNode*>(parentItem);
  TTreeNode* item = nullptr;
  // A top node without children gets no tree item, while deeper leaves do. A missing item thus
  // goes with an empty child loop, and no child ends up as a root.
  if (parent || node->Count() > 0) item = TV->Add(parent, TREECAPTION(node));
  // The same walk that fills the browser also collects the help pages as module rows.
  if (node->Name == "hp" && node->Parent && node->Parent->Name == "pages") addHelpPage(node);
  for (TXMLNode* child : node->Children()) addTree(child, item);
}

void TCvnTtranslator::addHelpPage(TXMLNode* hp) {
  TXMLNode* ps = hp->FINDCHILD("ps");
  TXMLNode* unit = hp->Parent ? hp->Parent->Parent : nullptr;
  if (!ps || ps->Count() == 0 || !unit) return;
  const std::string title = ENGLISHTEXT(hp);
  // The name is also the key of the stored selection: "pages.Intro.2" keeps its string row under
  // "pages.Intro.2.sel2". It must therefore differ from page to page and stay the same from one
  // load to the next.
  TXMLNode* row = FData->ADDNEWNODE("pages." + unit->Name + "." + std::to_string(hp->MYINDEX()));
  row->SETATTRIBUTE("t", unit->Name + " - " + title);
  TXMLNode* sub = row->ADDNEWNODE("sub");
  auto addString = [sub](TXMLNode* source, const std::string& english) {
    TXMLNode* p = sub->ADDNEWNODE("p", source->GETVALUE());
    p->SETATTRIBUTE("s", source->GETATTRIBUTE("t"));
    // This text is what the translation is looked up by in the file; the Tag below leads back to
    // the store node for the built-in translation.
    p->SETATTRIBUTE("t", english);
    p->Tag = static_cast<int64_t>(source->Handle());
  };
  addString(hp, title);
  for (TXMLNode* para : ps->Children()) {
    const std::string english = ENGLISHTEXT(para);
    if (onlyTags(english)) continue;
    addString(para, english);
  }
}

void TCvnTtranslator::addGroup(TXMLNode* group) {
  TXMLNode* row = FData->ADDNEWNODE("lookup." + group->Name);
  row->Tag = static_cast<int64_t>(group->Handle());
  row->SETATTRIBUTE("t", group->Name);
  TXMLNode* sub = row->ADDNEWNODE("sub");
  for (TXMLNode* entry : group->Children()) {
    TXMLNode* s = sub->ADDNEWNODE(entry->Name, entry->STemp);
    s->SETATTRIBUTE("t", entry->STemp);
    s->Tag = static_cast<int64_t>(entry->Handle());
  }
}

void TCvnTtranslator::LOADTV() {
  TOwnCall call(this);
  TRaised tag(Tag);
  TGridUpdate modules(DGModules);
  TGridUpdate strings(DGStrings);
  // Must come before FData is cleared: SAVETEXT gives up when the current row's node no longer
  // lives, and the edit would be lost.
  SAVETEXT();
  FModules.clear();
  FStrings.clear();
  // The grids take the emptied lists before CLEARDATA, so neither keeps a pointer to a row about
  // to be deleted.
  DGModules->LOAD(&FModules, -1);
  DGStrings->LOAD(&FStrings, -1);
  FRow = FEntry = 0;
  FData->CLEARDATA(false);
  // This row has no "sub" node, so selecting it empties the strings' list and LOADTEXT shows the
  // help text.
  FData->ADDNEWNODE("help_page")->SETATTRIBUTE("t", _S("Help"));
  TV->BeginUpdate();
  TV->Clear();
  if (THEAPPSTRINGS) {
    std::shared_lock lock(THEAPPSTRINGS->Lock);
    for (TXMLNode* unit : THEAPPSTRINGS->Units.Children())
      if (unit->Tag == 1 || unit->Tag == 2) addTree(unit, nullptr);
    if (THEAPPSTRINGS->Lookups)
      for (TXMLNode* group : THEAPPSTRINGS->Lookups->Children()) {
        addTree(group, nullptr);
        // An empty group has nothing to translate.
        if (group->Count() > 0) addGroup(group);
      }
  }
  TV->EndUpdate();
  TV->ClearSelection();
  LOADDG(true);
}

// With reload the module list is rebuilt from FData; without it only the strings of the selected
// module are listed anew, which is enough after a click on a module.
void TCvnTtranslator::LOADDG(bool reload) {
  TOwnCall call(this);
  bool changed = false;
  if (reload) {
    FModules.clear();
    for (TXMLNode* row : FData->Children()) FModules.push_back(row);
    const int32_t stored = storedSelection("sel1");
    const int32_t sel1 = clampRow(stored, static_cast<int32_t>(FModules.size()));
    // A stored row 9 with 6 modules becomes 5. Only such a correction makes the file be written
    // below; an unchanged selection costs no save.
    changed = changed || sel1 != stored;
    storeSelection("sel1", sel1);
    TGridUpdate update(DGModules);
    DGModules->LOAD(&FModules, FModules.empty() ? -1 : sel1);
  }
  TXMLNode* module = DGModules->GETSELXML();
  FStrings.clear();
  if (TXMLNode* sub = module ? module->FINDCHILD("sub") : nullptr)
    for (TXMLNode* s : sub->Children()) FStrings.push_back(s);
  if (module) {
    const std::string key = module->Name + ".sel2";
    const int32_t stored = storedSelection(key);
    const int32_t sel2 = clampRow(stored, static_cast<int32_t>(FStrings.size()));
    changed = changed || sel2 != stored;
    storeSelection(key, sel2);
    TGridUpdate update(DGStrings);
    DGStrings->LOAD(&FStrings, FStrings.empty() ? -1 : sel2);
  } else {
    TGridUpdate update(DGStrings);
    DGStrings->LOAD(&FStrings, -1);
  }
  // Saved before LOADTEXT, which may create an entry that is still blank and that the purge would
  // remove at once.
  if (changed) SAVETF();
  // The module names, and with them the width the lists need, change only on a reload.
  if (reload) layout();
  LOADTEXT();
}

// ------------------------------------------------------------ texts

void TCvnTtranslator::LOADTEXT() {
  TOwnCall call(this);
  TXMLNode* row = DGStrings->INRANGE() ? DGStrings->GETSELXML() : nullptr;
  FRow = row ? row->Handle() : 0;
  FEntry = 0;
  FRowText = row ? row->GETATTRIBUTE("t") : std::string();
  SETranslation->SuspendChange();
  const bool editable = CANEDIT();
  SESource->SetEnabled(row != nullptr);
  SETranslation->SetEnabled(row != nullptr && editable);
  // FWarned keeps this to one warning for the life of the page, however many rows are visited.
  if (row && !editable && !FWarned) {
    FWarned = true;
    _WARNING("Translator: translations are not saved without a logged-in user");
  }
  if (row) {
    TTranslationString* entry = CURRENTENTRY(true);
    SESource->SetText(FRowText);
    // The user's own text comes first; the built-in translation is shown only when that is empty.
    std::string text = entry ? entry->GETVALUE() : std::string();
    if (text.empty())
      text = BUILTINTRANSLATION(SOURCEOF(row), THEAPPSTRINGS ? THEAPPSTRINGS->GETLANGUAGECODE() : "");
    SETranslation->SetText(text);
    SETranslation->TrySetFocus();
  } else {
    SESource->SetText(_S("Help here"));
    SETranslation->SetText("");
  }
  // SAVETEXT acts only on a modified box. Clearing the flag after the text is set keeps a built-in
  // translation that was merely displayed from being stored as the user's own.
  SETranslation->SetModified(false);
  SETranslation->ResumeChange();
  PB->Invalidate();
  LOADHV();
}

void TCvnTtranslator::SAVETEXT() {
  if (!SETranslation || !CURRENTROW() || !SETranslation->Modified() || !CANEDIT()) return;
  TTranslationString* entry = CURRENTENTRY(true);
  if (!entry) return;
  const std::string text = TRIMCR(SETranslation->Text());
  // An unchanged text keeps its timestamp and causes no file write.
  if (text == entry->GETVALUE()) return;
  SETranslation->SetModified(false);
  entry->SETVALUE(text);
  entry->SETTIMESTAMP("now");
  SAVETF();
}

// ------------------------------------------------------------ grids

void TCvnTtranslator::DG_CLICK(TObject* grid) {
  auto* g = dynamic_cast<TCvnDrawGrid*>(grid);
  // Clicks raised while a grid is being loaded are ignored, since handling them would load the
  // lists again from within the load.
  if (!g || g->ISUPDATING() || !FData) return;
  TOwnCall call(this);
  // The grid already stands on the new row, but FRow still names the old one, so the edit goes to
  // the row being left.
  SAVETEXT();
  if (g == DGModules) {
    storeSelection("sel1", std::max(0, g->GETII()));
    SAVETF();
    LOADDG(false);
  } else if (g == DGStrings) {
    if (TXMLNode* module = DGModules->GETSELXML()) storeSelection(module->Name + ".sel2", std::max(0, g->GETII()));
    SAVETF();
    LOADTEXT();
  }
}

void TCvnTtranslator::DG_DRAW(TObject* grid) {
  auto* g = dynamic_cast<TCvnDrawGrid*>(grid);
  if (!g) return;
  g->DRAWBACKGROUND(clDefault);
  int32_t x = 5;
  if (g == DGStrings && g->DrawXML) {
    TTranslationFile* file = FILE();
    // Looked up without creating, so that drawing never adds entries to the file.
    TTranslationString* entry = file ? file->FINDTRANSLATION(g->DrawXML->GETATTRIBUTE("t"), false) : nullptr;
    if (entry && entry->GETSTATUS() != 0) {
      TRect r = g->DrawRect;
      r.Left += 3;
      r.Top += 3;
      r.Bottom -= 3;
      // A square as wide as it is high: in a row 24 high it is 18 wide, from 3 to 21, and the text
      // starts at 26 instead of 5.
      r.Right = r.Left + (r.Bottom - r.Top);
      g->DRAWR(r, STATUSCOLOR(entry->GETSTATUS()), 0x000000);
      x = r.Right - g->DrawRect.Left + 5;
    }
  }
  g->DRAWTEXT(ROWTEXT(g->DrawXML), x, clDefault, 0);
}

void TCvnTtranslator::PBPAINT() {
  TCanvas& c = PB->Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = 0xC0C0C0;
  c.FillRect(TRect{0, 0, PB->Width(), PB->Height()});
  // A row's entry may have been purged while blank: its status is then 0.
  if (!CURRENTROW()) return;
  TTranslationString* entry = CURRENTENTRY(false);
  TRect r{3, 3, 0, PB->Height() - 3};
  // At the bar's height of 18 the square runs from 3 to 15 both ways.
  r.Right = r.Left + (r.Bottom - r.Top);
  c.Brush.Color = STATUSCOLOR(entry ? entry->GETSTATUS() : 0);
  c.Pen.Style = psSolid;
  c.Pen.Color = 0x000000;
  c.Pen.Width = 1;
  c.Rectangle(r);
}

// ------------------------------------------------------------ keys

bool TCvnTtranslator::moveGrid(TCvnDrawGrid* grid, bool (*step)(TCvnDrawGrid*)) {
  bool moved = false;
  {
    // The update must end before DG_CLICK is called, because DG_CLICK returns at once for a grid
    // that is still updating. Hence the inner scope.
    TGridUpdate update(grid);
    moved = step(grid);
  }
  if (moved) DG_CLICK(grid);
  return moved;
}

void TCvnTtranslator::setStatus(TTranslationStatus status) {
  TTranslationString* entry = CURRENTENTRY(true);
  if (!entry) return;
  entry->SETSTATUS(status);
  SAVETF();
  // The status shows in two places, the bar and the mark in the strings' list, so both are
  // repainted.
  PB->Invalidate();
  DGStrings->Invalidate();
}

bool TCvnTtranslator::PROCESSKEY(uint16_t key, TShiftState shift) {
  TOwnCall call(this);
  const bool withShift = (shift & ssShift) != 0;
  // A key is used up only when the row really moved; at the end of the list the tests go on.
  if (key == VK_UP && withShift && moveGrid(DGModules, stepPrev)) return true;
  if (key == VK_DOWN && withShift && moveGrid(DGModules, stepNext)) return true;
  if (key == 'F' && withShift && CVNADMIN) EXPLOREFOLDER_W(CVNADMIN->DIRUSERTRANSLATIONS(), "", true, false);
  if (key == VK_END && moveGrid(DGStrings, stepLast)) return true;
  if (key == VK_HOME && moveGrid(DGStrings, stepFirst)) return true;
  if (key == VK_UP && moveGrid(DGStrings, stepPrev)) return true;
  if (key == VK_DOWN && moveGrid(DGStrings, stepNext)) return true;
  const bool editable = CANEDIT();
  if (key == VK_RETURN) {
    if (!editable || !CURRENTENTRY(true)) return false;
    // The status is set first, as moveGrid makes another row current. The move then saves the
    // edited text of the row being left; on the last row nothing moves and the text stays pending
    // in the box.
    setStatus(3);
    moveGrid(DGStrings, withShift ? stepPrev : stepNext);
    return true;
  }
  if (key >= '0' && key <= '3') {
    if (!editable || !CURRENTENTRY(true)) return false;
    setStatus(key - '0');
    return true;
  }
  return false;
}

void TCvnTtranslator::SEKEYDOWN(TObject*, uint16_t key, TShiftState shift, bool& handled) {
  // Without Ctrl, handled is left alone and the key goes on to the editor as ordinary typing.
  if (shift & ssCtrl) handled = PROCESSKEY(key, shift);
}

bool TCvnTtranslator::PROCESSSHORTCUT(uint16_t key, TShiftState shift) {
  if (!(shift & ssCtrl) || !CURRENTROW()) return false;
  // A focused editor already passes its keys through SEKEYDOWN. Handling them here too would make
  // one Ctrl-Down move two rows.
  if (SESource->Focused() || SETranslation->Focused()) return false;
  return PROCESSKEY(key, shift);
}

// ------------------------------------------------------------ the key help

void TCvnTtranslator::ONLOADHV(std::vector<std::string>& lines) {
  if (!CURRENTROW()) {
    lines.push_back(_S("Select a text module to get started with translations"));
    return;
  }
  for (const std::string& line :
       {std::string("<table><tr valign=top><td>"), std::string("<nobr>"),
        _S("Ctrl-Up = Go previous"), std::string("<br>"), _S("Ctrl-Dn = Go next"),
        std::string("<br>"), _S("Ctrl-Enter = Mark OK and go next"), std::string("<br>"),
        _S("Ctrl-Shift-Enter = Mark OK and go previous"), std::string("</nobr>"),
        std::string("</td><td>"), std::string("<nobr>"), std::string("</nobr>"),
        std::string("</td></tr></table>")})
    lines.push_back(line);
  // Uses the same test by which LOADTEXT disables the translation box, so the notice explains why
  // nothing can be typed.
  if (!CANEDIT()) lines.push_back("<p>" + _S("Log in to save your translations.") + "</p>");
}

// ------------------------------------------------------------ registration

void REGISTERTRANSLATOR() { REGISTERMODULECLASS<TCvnTtranslator>("Translator"); }
