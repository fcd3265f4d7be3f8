/*
 * Looks up course texts: a bare identifier or a node's "t" attribute becomes a key, which STRINGA
 * reads from the "strings" part in the current language and then in English. Each object enters
 * itself in a shared list on creation and leaves it on destruction.
 */
#include "ui/apppxml.h"

#include <algorithm>

#include "data/appstrings.h"

std::vector<TAppPXML*>* APPPXMLLIST = nullptr;

TAppPXML::TAppPXML(const std::string& name) {
  if (!name.empty()) Name = name;
  if (!APPPXMLLIST) APPPXMLLIST = new std::vector<TAppPXML*>();
  APPPXMLLIST->push_back(this);
}

TAppPXML::~TAppPXML() {
  if (!APPPXMLLIST) return;
  auto& list = *APPPXMLLIST;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (list.empty()) {
    delete APPPXMLLIST;
    APPPXMLLIST = nullptr;
  }
}

TXMLNode* TAppPXML::GETPAGES() { return FINDNODE("pages", true); }

TXMLNode* TAppPXML::GETSTRINGS() { return FINDNODE("strings", true); }

std::string TAppPXML::STRINGA(const std::string& id) {
  if (id.empty()) return std::string();
  const std::string key = id.starts_with("s") ? id : "s" + id;
  const std::string lang = _S_LANGUAGE_GET(_S_LANGUAGE_DEFAULT);
  TXMLNode* strings = GETSTRINGS();
  // With the language "deu" and the id "12" the path is "deu > s12"; an id that already begins
  // with "s" is used unchanged.
  std::string text = strings->VAL(lang + " > " + key);
  if (text.empty() && lang != "eng") text = strings->VAL("eng > " + key);
  return text;
}

std::string TAppPXML::PAGETITLEA(TXMLNode* page) {
  if (!page) return std::string();
  return STRINGA(page->GETATTRIBUTE("t"));
}

void TAppPXML::RENDERP(TXMLNode* node, std::vector<std::string>& lines) {
  if (!node) return;
  lines.push_back(STRINGA("s" + node->GETATTRIBUTE("t")));
}
