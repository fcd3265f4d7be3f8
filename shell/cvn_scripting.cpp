/*
 * Keeps a script's named variables in a node tree and offers them to the script component as
 * twelve lambdas. Setters turn their value into text and end in SETS, and the getters read that
 * text afresh on each call, so a variable has no fixed type. The routines are registered when
 * ONCOMPILE runs, not in the constructor. The lambdas hold a bare pointer to the engine, so they
 * must not be called after it is gone.
 */
#include "shell/cvn_scripting.h"

#include <cstdio>

#include "foundation/apputils.h"
#include "foundation/appxml.h"

TScriptEngine* SCRIPTENGINE = nullptr;

TScriptEngine::TScriptEngine(TComponent* owner) : TComponent(owner) {
  script_ = new TPSScript(this);
  script_->OnCompile = [this](TPSScript* sender) { ONCOMPILE(sender); };
  // The latest engine made takes over the global pointer.
  SCRIPTENGINE = this;
}

TScriptEngine::~TScriptEngine() {
  // The test keeps the end of an older engine from clearing the pointer to a newer one.
  if (SCRIPTENGINE == this) SCRIPTENGINE = nullptr;
}

void TScriptEngine::SETVARIABLES(std::unique_ptr<TXMLNode> variables) {
  // Frees the previous tree, so node pointers taken from it earlier are no longer valid.
  variables_ = std::move(variables);
}

// ADDMETHOD appends without looking for duplicates: two runs on the same script leave 24 entries.
void TScriptEngine::ONCOMPILE(TPSScript* script) {
  if (!script) return;
  using S = const std::string&;
  // The std::function type is spelled out here and below because a bare lambda would fit several
  // alternatives of TPSMethod: one that takes int64_t can also be called with a bool or a double.
  script->ADDMETHOD("function GetS(const AName: string): string;",
                    std::function<std::string(S)>([this](S n) { return GETS(n); }));
  script->ADDMETHOD("procedure SetS(const AName, AValue: string);",
                    std::function<void(S, S)>([this](S n, S v) { SETS(n, v); }));
  script->ADDMETHOD("function GetI(const AName: string): int64;",
                    std::function<int64_t(S)>([this](S n) { return GETI(n); }));
  script->ADDMETHOD("procedure SetI(const AName: string; AValue: int64);",
                    std::function<void(S, int64_t)>([this](S n, int64_t v) { SETI(n, v); }));
  script->ADDMETHOD("function GetB(const AName: string): boolean;",
                    std::function<bool(S)>([this](S n) { return GETB(n); }));
  script->ADDMETHOD("procedure SetB(const AName: string; AValue: boolean);",
                    std::function<void(S, bool)>([this](S n, bool v) { SETB(n, v); }));
  script->ADDMETHOD("function GetR(const AName: string): extended;",
                    std::function<double(S)>([this](S n) { return GETR(n); }));
  script->ADDMETHOD("procedure SetR(const AName: string; AValue: extended);",
                    std::function<void(S, double)>([this](S n, double v) { SETR(n, v); }));
  script->ADDMETHOD("procedure SetResult(const s: string);",
                    std::function<void(S)>([this](S s) { SETRESULT(s); }));
  script->ADDMETHOD("procedure SetResultI(const i: int64);",
                    std::function<void(int64_t)>([this](int64_t i) { SETRESULTI(i); }));
  script->ADDMETHOD("procedure SetResultB(const b: boolean);",
                    std::function<void(bool)>([this](bool b) { SETRESULTB(b); }));
  script->ADDMETHOD("procedure SetResultR(const r: extended);",
                    std::function<void(double)>([this](double r) { SETRESULTR(r); }));
}

TXMLNode* TScriptEngine::variable(const std::string& name) const {
  return variables_ ? variables_->FINDCHILD(name) : nullptr;
}

std::string TScriptEngine::GETS(const std::string& name) {
  const TXMLNode* v = variable(name);
  return v ? v->Value : std::string();
}

void TScriptEngine::SETS(const std::string& name, const std::string& value) {
  if (!variables_) return;
  TXMLNode* v = variable(name);
  // A node is added only for a new name, so setting a name again overwrites the same child.
  if (!v) v = variables_->ADDNEWNODE(name);
  if (v) v->SETVALUE(value);
}

int64_t TScriptEngine::GETI(const std::string& name) {
  const TXMLNode* v = variable(name);
  return v ? STRTOINT64(v->Value, 0) : 0;
}

// The type is lost in the store: after SETI with 5, GETS answers "5" and GETB true.
void TScriptEngine::SETI(const std::string& name, int64_t value) { SETS(name, INTTOSTR(value)); }

bool TScriptEngine::GETB(const std::string& name) {
  const TXMLNode* v = variable(name);
  return v ? v->BVAL() : false;
}

void TScriptEngine::SETB(const std::string& name, bool value) { SETS(name, value ? "1" : "0"); }

double TScriptEngine::GETR(const std::string& name) {
  const TXMLNode* v = variable(name);
  return v ? STR2FLOAT(v->Value, 0) : 0;
}

void TScriptEngine::SETR(const std::string& name, double value) {
  char text[40];
  // Fifteen digits turn 0.1 into "0.1", but 1/3 becomes 0.333333333333333, so a value read back
  // can differ slightly from the one set.
  std::snprintf(text, sizeof text, "%.15g", value);
  SETS(name, text);
}

// The result is an ordinary variable: SetS with the name "result" writes the same node.
void TScriptEngine::SETRESULT(const std::string& s) { SETS("result", s); }
void TScriptEngine::SETRESULTI(int64_t i) { SETI("result", i); }
void TScriptEngine::SETRESULTB(bool b) { SETB("result", b); }
void TScriptEngine::SETRESULTR(double r) { SETR("result", r); }

void SCRIPTINGINIT() {
  // The new engine is not lost: its constructor stores it in SCRIPTENGINE.
  if (!SCRIPTENGINE) new TScriptEngine(nullptr);
}

// The destructor resets SCRIPTENGINE, so a second call deletes nullptr, which does nothing.
void SCRIPTINGDONE() { delete SCRIPTENGINE; }
