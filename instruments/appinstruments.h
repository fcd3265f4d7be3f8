// The playable-instrument list of a module: a piano, a guitar, a bass and a
// violin built in, plus the user's own flat definitions kept in the module
// option "custom_instruments" (several definitions joined by TABs). A
// definition is lines of key "=" value: name, id, patch, strings (open note,
// style letter and gauge joined by "/", strings separated by commas),
// key_btm and key_top.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/appxmlfile.h"
#include "shell/appadmin.h"

// One entry ("i"): name, id, patch, strings > s1.. (tuning, style, gauge),
// key_btm, key_top, and standard or custom "1".
class TInstrument : public TXMLNode {
public:
  // Empties the entry and reads one definition into it.
  void SETASSTRING(const std::string& definition);
  // Keys of a keyboard instrument, when the text is a whole number.
  void SETKEYBTM(const std::string& n);
  void SETKEYTOP(const std::string& n);
  // tuning, style and gauge of one string from "note/style/gauge".
  void SETSTRINGPROPERTIES(TXMLNode* string, const std::string& description);
  std::string CLASSNAME() const override { return "TInstrument"; }
};

// The list: a tree never bound to a file. Its administrator is attached
// (Obj); attribute "default" holds the default id.
class TInstruments : public TXmlFile, public IPlayableInstruments {
public:
  TInstruments();

  void LOADX(bool keyboard, bool fretted, bool custom) override;
  void ADDSTANDARD(bool keyboard, bool fretted);
  void ADDCUSTOM(const std::string& text);
  TInstrument* ADDINSTRUMENT(const std::string& definition);
  // nullptr beyond the end.
  TInstrument* GETINSTRUMENTS(int32_t index) const;
  std::string GETDEFAULTID();
  void SETDEFAULTID(const std::string& id) override;
  std::string GETSELECTEDID() override;
  // Stored through the administrator and saved at once.
  void SETSELECTEDID(const std::string& id);
  bool PROCESSCMD(const std::string& command) override;
  int32_t COUNT() override { return Count(); }
  std::string NAME(int32_t index) override;
  std::string ID(int32_t index) override;
  std::string CLASSNAME() const override { return "TInstruments"; }

  std::function<void(TObject* sender)> OnChange;

private:
  bool hasId(const std::string& id) const;
  TAppAdmin* admin();
  int32_t mode_ = 0;  // 1 built-in, 2 the user's own, 0 neither
};

// A new list with the administrator attached (the instrument services make
// every module's list with it).
std::unique_ptr<IPlayableInstruments> NEWPLAYABLEINSTRUMENTS(TAppAdmin* admin);
