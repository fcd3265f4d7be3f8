/*
 * Finds, adds, merges and purges translation entries, matching them by the hash of their source
 * text and not by position. Lookups scan the children in order and stop at the first match.
 * Merging runs in two passes that communicate through the Tag of the remote nodes. The casts to
 * the entry and list classes rely on the nodes having been made with the classes that CREATENODE
 * chooses.
 */
#include "data/apptranslations.h"

#include "foundation/apputils.h"

// ============================================================ entries

TTranslationStatus TTranslationString::GETSTATUS() const {
  return static_cast<TTranslationStatus>(GETATTRIBUTEINT("ok"));
}

void TTranslationString::SETSTATUS(TTranslationStatus status) { SETATTRIBUTEINT("ok", status); }

TTranslationString* TTranslationStrings::GETTRANSLATION(int32_t index) const {
  if (index < 0) return nullptr;
  return dynamic_cast<TTranslationString*>(GETNODE(index));
}

// With status 3, the value "A" (1 byte) is refused and "OK" (2 bytes) passes.
bool TTranslationStrings::USABLE(const TXMLNode& entry) {
  // Counted in bytes: one character of a CJK script is enough.
  return entry.GETATTRIBUTEINT("ok") == 3 && entry.GETS_VALUE().size() >= 2;
}

bool TTranslationStrings::FINDTRANSLATION(const std::string& text,
                                          std::string& translation) const {
  const std::string sha1 = SHA1OFTEXT(text);
  for (const TXMLNode* entry : Children()) {
    if (entry->GETATTRIBUTE("sha1") != sha1) continue;
    // An unusable first match ends the search: with statuses 2 and 3 on two entries of the same
    // hash, the second is not tried.
    if (!USABLE(*entry)) return false;
    translation = entry->GETS_VALUE();
    return true;
  }
  return false;
}

bool TTranslationStrings::MERGEWITH(TXMLNode* other) {
  if (!other) return true;
  for (TXMLNode* entry : Children()) entry->Tag = 0;
  for (TXMLNode* remote : other->Children()) {
    // Tags left from an earlier merge would make the second pass skip entries that this list
    // lacks.
    remote->Tag = 0;
    const std::string sha1 = remote->GETATTRIBUTE("sha1");
    for (TXMLNode* local : Children()) {
      if (local->GETATTRIBUTE("sha1") != sha1) continue;
      local->Tag = 1;
      // Set even when the local entry is kept, or the second pass would append a duplicate.
      remote->Tag = 1;
      // On equal timestamps the local entry stays as it is.
      if (local->COMPARETIMESTAMP(remote) < 0) {
        local->SETVALUE(remote->GETVALUE());
        local->COPYATTRIBUTES(remote, false);
      }
      break;
    }
  }
  for (TXMLNode* remote : other->Children()) {
    // These tests hold back only additions; a matched entry that is trash or empty has already
    // been through the timestamp comparison.
    if (remote->Tag != 0 || remote->ISTRASH() || remote->GETVALUE().empty()) continue;
    // Made here, so that a list outside a translation file gains entries too.
    std::unique_ptr<TTranslationString> added = TXMLNode::CREATE<TTranslationString>("s");
    added->Value = remote->GETVALUE();
    added->COPYATTRIBUTES(remote, false);
    // The move leaves added empty, so tracking is switched on through the returned pointer.
    if (TXMLNode* child = ADDNODE(std::move(added)); child && TrackModified)
      child->SETTRACKMODIFIED(true);
  }
  return true;
}

// ============================================================ the file

TTranslationStrings* TTranslationFile::TRANSLATIONS() {
  return dynamic_cast<TTranslationStrings*>(FOCN("translations"));
}

int32_t TTranslationFile::TRANSLATIONSCOUNT() {
  TTranslationStrings* list = TRANSLATIONS();
  return list ? list->Count() : 0;
}

TTranslationString* TTranslationFile::FINDTRANSLATION(const std::string& text, bool create) {
  TTranslationStrings* list = TRANSLATIONS();
  if (!list) return nullptr;
  const std::string sha1 = SHA1OFTEXT(text);
  for (TXMLNode* entry : list->Children())
    if (entry->GETATTRIBUTE("sha1") == sha1) return dynamic_cast<TTranslationString*>(entry);
  if (!create) return nullptr;
  TXMLNode* added = list->ADDNEWNODE("s");
  if (!added) return nullptr;
  // Until a value or status is set, PURGE would drop this entry.
  added->SETATTRIBUTE("sha1", sha1);
  return dynamic_cast<TTranslationString*>(added);
}

void TTranslationFile::PURGE() {
  TTranslationStrings* list = TRANSLATIONS();
  if (!list) return;
  // Going backwards, a deletion shifts only entries already visited.
  for (int32_t i = list->Count() - 1; i >= 0; --i) {
    const TXMLNode* entry = list->GETNODE(i);
    if (entry->GETATTRIBUTE("sha1").empty() ||
        (TRIMCR(entry->GETVALUE()).empty() && !entry->HASATTRIBUTE("ok")))
      list->DELETENODE(i);
  }
}

std::unique_ptr<TXMLNode> TTranslationFile::CREATENODE(const std::string& name,
                                                       TXMLNode* parent) {
  if (parent == this && name == "translations") return TXMLNode::CREATE<TTranslationStrings>(name);
  // Goes by the parent's name alone, at any depth; a null parent falls through to the base class.
  if (parent && parent->Name == "translations") return TXMLNode::CREATE<TTranslationString>(name);
  return TSyncFile::CREATENODE(name, parent);
}

std::unique_ptr<TXMLNode> TTranslationFile::CREATEWORKINGCOPY() {
  return std::make_unique<TTranslationFile>();
}
