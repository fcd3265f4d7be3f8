// The translation editor: a module page on which the user translates the
// program's texts into the current interface language. On the left the
// text modules (the help pages of the course texts and the string groups of
// the built-in tables) and the strings of the selected one; in the middle
// the key help, the English source, a status bar and the translation; on the
// right a read-only browser of the whole string store.
//
// The translations go to the user's translation file of the central
// administrator; only a file inside the logged-in user's translations
// folder is edited and saved (the anonymous user sees the texts, but the
// translation box stays disabled). The current string row and its entry are
// held by handle: the file is purged at every save and reloaded on
// activation and after a synchronisation, and a pending edit finds its
// entry again by the row's English text.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/apptranslations.h"
#include "platform/gui/gui_mouse.h"
#include "shell/cvn_modules.h"

class TCvnDrawGrid;
class TLabel;
class TPaintBox;
class TPanel;
class TTextEditor;
class TTreeView;
class TXMLNode;

class TCvnTtranslator : public TCvnModule {
public:
  explicit TCvnTtranslator(TComponent* owner);
  ~TCvnTtranslator() override;

  // ---- controls
  TPanel* pnlTop = nullptr;
  TPanel* pnlLeft = nullptr;
  TPanel* pnlClient = nullptr;
  TPanel* pnlRight = nullptr;
  TCvnDrawGrid* DGModules = nullptr;
  TCvnDrawGrid* DGStrings = nullptr;
  TTextEditor* SESource = nullptr;
  TTextEditor* SETranslation = nullptr;
  TPaintBox* PB = nullptr;
  TLabel* lblAppStrings = nullptr;
  TTreeView* TV = nullptr;

  // ---- the page's operations
  void ONCREATE() override;
  void ONACTIVATE() override;
  void ONDEACTIVATE() override;
  void ONDESTROY() override;
  bool RELOADSYNC() override;
  void ONRESIZED() override;
  std::string TABCAPTION() override;
  void LOADTV();
  void LOADDG(bool reload);
  void LOADTEXT();
  void SAVETEXT();
  // Purge, save tab-indented and back up the translation file; nothing for a
  // file the page may not edit.
  void SAVETF();
  bool PROCESSKEY(uint16_t key, TShiftState shift);
  bool PROCESSSHORTCUT(uint16_t key, TShiftState shift) override;
  void SEKEYDOWN(TObject* sender, uint16_t key, TShiftState shift, bool& handled);
  void DG_CLICK(TObject* grid) override;
  void DG_DRAW(TObject* grid) override;
  void PBPAINT();
  void ONLOADHV(std::vector<std::string>& lines) override;

  // ---- what the page shows
  // The module list "data".
  TXMLNode* DATA() const { return FData.get(); }
  // The selected string row and its entry while both live (the entry found
  // again by the row's text, and made when create, when its handle died).
  TXMLNode* CURRENTROW() const;
  TTranslationString* CURRENTENTRY(bool create);
  // The translation file of the central administrator (nullptr without one).
  static TTranslationFile* FILE();
  // Whether the file may be edited: it lies in the logged-in user's
  // translations folder.
  static bool CANEDIT();
  // A row's text: an "L" row shows its string's key, others their "t", else
  // their name; "N/A" without a node.
  static std::string ROWTEXT(TXMLNode* row);
  // The lists' width that shows every module name whole (0 without rows).
  int32_t LISTSWIDTH();
  // The source node a row names (nullptr when gone).
  static TXMLNode* SOURCEOF(TXMLNode* row);
  // The translation shipped with the program for a source node, in the
  // language; "" when none.
  static std::string BUILTINTRANSLATION(TXMLNode* source, const std::string& language);
  // The English text of a text-page node: "strings > eng > s" + its "t",
  // looked up from the node upwards.
  static std::string ENGLISHTEXT(TXMLNode* node);
  // The browser's caption of a node of the string store.
  static std::string TREECAPTION(TXMLNode* node);
  // The colour of a status (white for none).
  static TColor STATUSCOLOR(TTranslationStatus status);

private:
  void addTree(TXMLNode* node, void* parentItem);
  void addHelpPage(TXMLNode* hp);
  void addGroup(TXMLNode* group);
  TXMLNode* local();
  int32_t storedSelection(const std::string& name);
  void storeSelection(const std::string& name, int32_t value);
  // A grid moved by a key: what a click on the new row does.
  bool moveGrid(TCvnDrawGrid* grid, bool (*step)(TCvnDrawGrid*));
  void setStatus(TTranslationStatus status);
  void layout();

  std::unique_ptr<TXMLNode> FData;
  std::vector<TObject*> FModules;
  std::vector<TObject*> FStrings;
  uint64_t FRow = 0;    // handle of the current string row
  uint64_t FEntry = 0;  // handle of its translation entry
  std::string FRowText;  // the row's English text, to find the entry again
  bool FWarned = false;
};

// The page while it exists.
extern TCvnTtranslator* CVNTTRANSLATOR;

// Gives the module factory the page class of "Translator".
void REGISTERTRANSLATOR();
