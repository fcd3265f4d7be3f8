// CVN_SCRIPTING: the script host. The engine keeps the named variables that
// a script reads and writes (a node tree, one child per name, the child's
// value the variable's text) and offers them to the script component as
// twelve host routines. The program links no script engine: TPSScript is a
// component of our own that keeps its compile event and the routines
// registered with it, and compiles and runs nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/gui/gui_component.h"

class TXMLNode;

// A host routine as registered: one of the twelve signatures.
using TPSMethod = std::variant<
    std::function<std::string(const std::string&)>,                // GetS
    std::function<void(const std::string&, const std::string&)>,  // SetS
    std::function<int64_t(const std::string&)>,                    // GetI
    std::function<void(const std::string&, int64_t)>,             // SetI
    std::function<bool(const std::string&)>,                       // GetB
    std::function<void(const std::string&, bool)>,                // SetB
    std::function<double(const std::string&)>,                     // GetR
    std::function<void(const std::string&, double)>,              // SetR
    std::function<void(const std::string&)>,                       // SetResult
    std::function<void(int64_t)>,                                  // SetResultI
    std::function<void(bool)>,                                     // SetResultB
    std::function<void(double)>>;                                  // SetResultR

// The script component: its compile event and the host routines registered
// with it, each under its declaration, in the order of registration.
class TPSScript : public TComponent {
public:
  explicit TPSScript(TComponent* owner = nullptr) : TComponent(owner) {}
  std::string ClassName() const override { return "TPSScript"; }

  std::function<void(TPSScript* sender)> OnCompile;

  // Registers a host routine under its declaration.
  void ADDMETHOD(const std::string& declaration, TPSMethod method) {
    methods_.emplace_back(declaration, std::move(method));
  }
  const std::vector<std::pair<std::string, TPSMethod>>& Methods() const { return methods_; }

private:
  std::vector<std::pair<std::string, TPSMethod>> methods_;
};

class TScriptEngine : public TComponent {
public:
  // CREATE: the script component, owned by the engine, with ONCOMPILE as its
  // compile event; the engine becomes SCRIPTENGINE.
  explicit TScriptEngine(TComponent* owner = nullptr);
  // DESTROY: SCRIPTENGINE becomes nil when it was this engine.
  ~TScriptEngine() override;
  std::string ClassName() const override { return "TScriptEngine"; }

  TPSScript* Script() const { return script_; }
  // The variable store, none by default: whoever gives the engine a script
  // hands it one. Without it the getters answer their defaults and the
  // setters do nothing.
  void SETVARIABLES(std::unique_ptr<TXMLNode> variables);
  TXMLNode* Variables() const { return variables_.get(); }

  // Registers the twelve host routines with the script, bound to this engine.
  void ONCOMPILE(TPSScript* script);

  // The text of the variable; empty when missing.
  std::string GETS(const std::string& name);
  // Creates the variable when missing and sets its text.
  void SETS(const std::string& name, const std::string& value);
  // The variable as a 64-bit integer; 0 when missing or not a number.
  int64_t GETI(const std::string& name);
  // Stores the decimal text.
  void SETI(const std::string& name, int64_t value);
  // The variable as a boolean (any text but "" and "0"); false when missing.
  bool GETB(const std::string& name);
  // Stores "1" or "0".
  void SETB(const std::string& name, bool value);
  // The variable as a floating-point number; 0 when missing or unreadable.
  double GETR(const std::string& name);
  // Stores the text of the number (up to 15 significant digits).
  void SETR(const std::string& name, double value);
  // The variable "result", set as by SETS, SETI, SETB and SETR.
  void SETRESULT(const std::string& s);
  void SETRESULTI(int64_t i);
  void SETRESULTB(bool b);
  void SETRESULTR(double r);

private:
  TXMLNode* variable(const std::string& name) const;
  TPSScript* script_;
  std::unique_ptr<TXMLNode> variables_;
};

// The live engine, or nullptr.
extern TScriptEngine* SCRIPTENGINE;

// Start and end of the program: the one engine, without an owner.
void SCRIPTINGINIT();
void SCRIPTINGDONE();
