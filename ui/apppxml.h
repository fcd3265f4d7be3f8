// Course text files: the page list and the texts of the courses in several
// languages, read from a ".pxml" course text.
#pragma once

#include <string>
#include <vector>

#include "foundation/appxmlfile.h"

class TAppPXML : public TXmlFile {
public:
  // An empty tree with that root name; joins the list of live course texts.
  explicit TAppPXML(const std::string& name = std::string());
  ~TAppPXML() override;

  // The parts "pages" and "strings", found or created.
  TXMLNode* GETPAGES();
  TXMLNode* GETSTRINGS();
  // The text of an identifier ("s" put in front when missing) in the
  // current language, else in English; empty when missing in both.
  std::string STRINGA(const std::string& id);
  // The page's title text; empty for no page.
  std::string PAGETITLEA(TXMLNode* page);
  // Appends the text of "s" + the node's "t" attribute.
  virtual void RENDERP(TXMLNode* node, std::vector<std::string>& lines);
};

// The live course texts, in order of creation; nullptr while there are none.
extern std::vector<TAppPXML*>* APPPXMLLIST;
