// AppTranslations: the user's own translations of the program's texts, one
// synchronised file per language, "translations_" + the three-letter code +
// ".sync". Its root holds a child "translations" whose children are the
// entries: the translated text as value, the attribute "sha1" (the SHA-1 of
// the English source text), "ok" (the status, 3 = usable) and "tm".
//
// Main thread only; the synchronisation worker works on its own objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/appsyncdata.h"

// 0 to 3, set by the translation editor; 3 makes an entry usable.
using TTranslationStatus = int32_t;

class TTranslationString : public TXMLNode {
public:
  // The attribute "ok"; 0 when missing.
  TTranslationStatus GETSTATUS() const;
  void SETSTATUS(TTranslationStatus status);
};

class TTranslationStrings : public TXMLNode {
public:
  // The entry at index; nullptr outside the range.
  TTranslationString* GETTRANSLATION(int32_t index) const;
  // The lookup of the string store: the first entry with the SHA-1 of text
  // decides; usable with status 3 and a value of 2 bytes or more, which
  // then goes to translation. Otherwise false, translation unchanged.
  bool FINDTRANSLATION(const std::string& text, std::string& translation) const;
  // Whether an entry can be used: status 3 and a value of 2 bytes or more.
  static bool USABLE(const TXMLNode& entry);
  // Merges another list by "sha1": a newer remote entry gives its value and
  // all its attributes, unmatched live non-empty remote entries are
  // appended, nothing is removed. Answers true.
  bool MERGEWITH(TXMLNode* other) override;
};

class TTranslationFile : public TSyncFile {
public:
  // The child "translations", created when missing.
  TTranslationStrings* TRANSLATIONS();
  int32_t TRANSLATIONSCOUNT();
  // The first entry with the SHA-1 of text; when none and create, a new
  // entry "s" carrying only that "sha1"; otherwise nullptr.
  TTranslationString* FINDTRANSLATION(const std::string& text, bool create);
  // From the last entry to the first: drops entries without "sha1", and
  // blank ones without "ok".
  void PURGE();

  // "translations" under the root is a TTranslationStrings, every child
  // made under a node named "translations" a TTranslationString.
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;

protected:
  // An unbound translation file, so that the list's own merge takes part.
  std::unique_ptr<TXMLNode> CREATEWORKINGCOPY() override;
};
