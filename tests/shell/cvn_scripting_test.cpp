/*
 * Exercises the script engine from three sides: the global pointer that follows its lifetime, the
 * table of routines its compile event fills in, and the variable store behind those routines. The
 * store is an XML node handed over with SETVARIABLES, and values lie in it as text, so what one
 * typed routine writes another can read. The SetResult family writes to the same store, under the
 * name "result". Without a store the getters give defaults and the setters leave nothing behind.
 */
#include "shell/cvn_scripting.h"

#include <gtest/gtest.h>

#include "foundation/appxml.h"

namespace {

TEST(ScriptEngine, GlobalFollowsTheEngine) {
  EXPECT_EQ(SCRIPTENGINE, nullptr);
  {
    TComponent owner;
    // The owner frees the engine at the end of the block, so the test has no delete, and the
    // global must be null again right after it.
    auto* engine = new TScriptEngine(&owner);
    EXPECT_EQ(SCRIPTENGINE, engine);
    ASSERT_NE(engine->Script(), nullptr);
    EXPECT_EQ(engine->Script()->Owner(), engine);
    EXPECT_TRUE(engine->Script()->OnCompile);
  }
  EXPECT_EQ(SCRIPTENGINE, nullptr);
  // This engine has no owner to free it, so SCRIPTINGDONE must follow, or the global would still
  // be set for later tests.
  SCRIPTINGINIT();
  ASSERT_NE(SCRIPTENGINE, nullptr);
  EXPECT_EQ(SCRIPTENGINE->Owner(), nullptr);
  SCRIPTINGDONE();
  EXPECT_EQ(SCRIPTENGINE, nullptr);
}

TEST(ScriptEngine, CompileEventRegistersTheTwelveRoutines) {
  TScriptEngine engine;
  TPSScript* script = engine.Script();
  script->OnCompile(script);
  const char* declarations[] = {
      "function GetS(const AName: string): string;",
      "procedure SetS(const AName, AValue: string);",
      "function GetI(const AName: string): int64;",
      "procedure SetI(const AName: string; AValue: int64);",
      "function GetB(const AName: string): boolean;",
      "procedure SetB(const AName: string; AValue: boolean);",
      "function GetR(const AName: string): extended;",
      "procedure SetR(const AName: string; AValue: extended);",
      "procedure SetResult(const s: string);",
      "procedure SetResultI(const i: int64);",
      "procedure SetResultB(const b: boolean);",
      "procedure SetResultR(const r: extended);"};
  const auto& methods = script->Methods();
  ASSERT_EQ(methods.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(methods[i].first, declarations[i]);
    // Each routine's place in the list must equal its alternative in the variant. The std::get
    // calls below rely on this: a wrong index throws.
    EXPECT_EQ(methods[i].second.index(), i) << declarations[i];
  }
  // The routines are bound to the engine's store.
  engine.SETVARIABLES(TXMLNode::CREATE("vars"));
  // Entry 3 is SetI and entry 0 is GetS: the number 5 goes in and the text "5" comes out.
  std::get<3>(methods[3].second)("n", 5);
  EXPECT_EQ(std::get<0>(methods[0].second)("n"), "5");
  std::get<11>(methods[11].second)(0.25);
  EXPECT_EQ(engine.GETS("result"), "0.25");
}

TEST(ScriptEngine, VariableStore) {
  TScriptEngine engine;
  engine.SETVARIABLES(TXMLNode::CREATE("vars"));
  TXMLNode* vars = engine.Variables();
  engine.SETI("n", 5);
  EXPECT_EQ(vars->VAL("n"), "5");
  // Outside the 32-bit range, so a narrower step on the way would change it.
  engine.SETI("big", -9000000000LL);
  EXPECT_EQ(engine.GETI("big"), -9000000000LL);
  engine.SETS("t", "x");
  engine.SETS("t", "y");
  EXPECT_EQ(vars->Count(), 3);
  EXPECT_EQ(engine.GETS("t"), "y");
  EXPECT_EQ(engine.GETS("missing"), "");
  EXPECT_EQ(engine.GETI("missing"), 0);
  // "t" holds "y" by now; text that is no number reads as 0, like a missing name.
  EXPECT_EQ(engine.GETI("t"), 0);
  EXPECT_FALSE(engine.GETB("missing"));
  EXPECT_EQ(engine.GETR("missing"), 0.0);

  vars->FOCN("b1", "1");
  vars->FOCN("b0", "0");
  vars->FOCN("r", "2.5");
  EXPECT_TRUE(engine.GETB("b1"));
  EXPECT_FALSE(engine.GETB("b0"));
  EXPECT_EQ(engine.GETR("r"), 2.5);
  engine.SETB("flag", false);
  EXPECT_EQ(vars->VAL("flag"), "0");
  engine.SETR("pi", 3.125);
  EXPECT_EQ(vars->VAL("pi"), "3.125");
  EXPECT_EQ(engine.GETR("pi"), 3.125);

  const struct {
    std::function<void()> set;
    const char* result;
  } results[] = {{[&] { engine.SETRESULT("ok"); }, "ok"},
                 {[&] { engine.SETRESULTI(-7); }, "-7"},
                 {[&] { engine.SETRESULTB(true); }, "1"},
                 {[&] { engine.SETRESULTB(false); }, "0"},
                 {[&] { engine.SETRESULTR(0.5); }, "0.5"}};
  for (const auto& r : results) {
    r.set();
    EXPECT_EQ(vars->VAL("result"), r.result);
  }
}

TEST(ScriptEngine, WithoutStoreDefaultsAndNoWrites) {
  TScriptEngine engine;
  EXPECT_EQ(engine.Variables(), nullptr);
  engine.SETS("s", "x");
  engine.SETI("i", 3);
  engine.SETB("b", true);
  engine.SETR("r", 1.5);
  engine.SETRESULT("x");
  EXPECT_EQ(engine.Variables(), nullptr);
  EXPECT_EQ(engine.GETS("s"), "");
  EXPECT_EQ(engine.GETI("i"), 0);
  EXPECT_FALSE(engine.GETB("b"));
  EXPECT_EQ(engine.GETR("r"), 0.0);
}

}  // namespace
