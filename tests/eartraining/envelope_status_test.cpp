// Edge status, the answer history and the daily statistics.
#include <gtest/gtest.h>

#include "foundation/apputils.h"
#include "platform/system/system_locale.h"
#include "tests/eartraining/envelope_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Writes recent texts (newest first) as records of the edge e_a1_s0.
void WriteRecent(TEnvelopeTrainer& t, const std::string& recent, double& now) {
  // Walks the text from newest to oldest. A space ends the walk: everything after it becomes a
  // single status record, which is therefore the oldest one. "1111111 pass" gives the status
  // record and seven hits.
  std::vector<std::string> texts;
  for (size_t i = 0; i < recent.size(); ++i) {
    const char c = recent[i];
    if (c == ' ') {
      texts.push_back("Ea1_s0S" + recent.substr(i + 1));
      break;
    }
    texts.push_back(c == '1' ? "Ea1_s0Y" : "Ea1_s0X");
  }
  // Records are added oldest first, so the vector is replayed backwards. Now is counted in days,
  // so each record moves the clock on by one second.
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
    t.History->ADD(*it, false, false);
    now += 1.0 / 86400;
  }
}

TEST_F(EnvelopeTest, NewStatusFromTheRecentAnswers) {
  struct Case {
    int upHit, upTot, dnErr, dnTot;
    std::string recent;
    std::string status;
  } cases[] = {
      {8, 10, 6, 10, "11111111", "pass"},  {8, 10, 6, 10, "1111111", ""},
      {8, 10, 6, 10, "1011111111", "pass"}, {8, 10, 6, 10, "000000", "fail"},
      {8, 10, 6, 10, "0101010101", ""},     {8, 10, 6, 10, "1111111 pass", ""},
      {12, 15, 6, 10, "111111111111", "pass"}, {12, 15, 6, 10, "111111111110000", ""},
  };
  // With 8 of 10 up and 6 of 10 down, seven hits are one short and six errors are enough to fail.
  // "0101010101" has five of each and reaches neither limit. In "1111111 pass" the old status adds
  // no eighth hit. With 12 of 15, eleven hits and four errors fill the window without a pass.
  for (const Case& c : cases) {
    auto t = MakeTwoByTwo();
    t->SETLEVELUP(c.upHit, c.upTot, c.dnErr, c.dnTot);
    WriteRecent(*t, c.recent, Now);
    EXPECT_EQ(t->FINDEDGE("e_a1_s0")->CALCNEWSTATUS(), c.status) << c.recent;
    // The history outlives the trainer, so without this reset the next case would start with the
    // records of this one.
    t->RESETHISTORY();
  }
}

TEST_F(EnvelopeTest, OnlyTheLastHourAndTheLastResetCount) {
  auto t = MakeTwoByTwo();
  TEdge* e = t->FINDEDGE("e_a1_s0");
  WriteRecent(*t, "1111", Now);
  // 61 minutes, as a fraction of a day, push the first four hits out of the hour. The next four
  // stand alone and give no status; four more make the eight needed.
  Now += 61.0 / 1440;
  WriteRecent(*t, "1111", Now);
  EXPECT_EQ(e->CALCNEWSTATUS(), "");
  WriteRecent(*t, "1111", Now);
  EXPECT_EQ(e->CALCNEWSTATUS(), "pass");
  t->History->ADD("E_reset", false, false);
  EXPECT_EQ(e->RECENTHISTORY(false, true, true), "");
  // Per-edge windows win over the trainer's.
  e->FOCN("up_hit")->SETIVALUE(2);
  // Two hits are enough only because up_hit on this edge is now 2; the eight earlier hits lie
  // behind the reset.
  WriteRecent(*t, "11", Now);
  EXPECT_EQ(e->CALCNEWSTATUS(), "pass");
  // The pure manual edge never changes.
  auto manual = t->CREATEEDGE("e_manual");
  TEdge* m = static_cast<TEdge*>(t->ADDNODE(std::move(manual)));
  t->History->ADD("EmanualY", false, false);
  EXPECT_EQ(m->CALCNEWSTATUS(), "");
}

TEST_F(EnvelopeTest, StatusCountsPassesOn) {
  auto t = MakeTwoByTwo();
  TEdge* e = t->FINDEDGE("e_a1_s0");
  std::vector<int> events;
  t->OnEvent = [&](TEnvelopeTrainer*, TTrainerEvent event, TObject*) { events.push_back(event); };
  Strings seen;
  for (const char* s : {"pass", "pass", "pass"}) {
    e->SETSTATUS(s);
    seen.push_back(e->GETSTATUS());
  }
  EXPECT_EQ(seen, (Strings{"pass", "pass2", "pass3"}));
  // Writing the status node directly bypasses SETSTATUS, so it leaves neither an event nor a mark
  // in the recent string. The number in redo3 carries the count, which makes the next pass pass4.
  e->FOCN("status")->SETVALUE("redo3");
  e->SETSTATUS("pass");
  EXPECT_EQ(e->GETSTATUS(), "pass4");
  e->SETSTATUS("fail");
  e->SETSTATUS("pass");
  EXPECT_EQ(e->GETSTATUS(), "pass");
  // An empty status is ignored: the edge stays at pass, and no event or mark is added.
  e->SETSTATUS("");
  EXPECT_EQ(e->GETSTATUS(), "pass");
  // Newest first: the last pass, the fail that restarted the count, then the four passes up to
  // pass4.
  EXPECT_EQ(e->GETRECENT(), "+-++++");
  EXPECT_EQ(events, (std::vector<int>{3, 3, 3, 3, 4, 3}));
  EXPECT_EQ(t->History->Values->GETSTR("status_a1_s0"), "pass");
}

TEST_F(EnvelopeTest, ScriptedRunMovesThroughTheGraph) {
  auto t = MakeTwoByTwo();
  // Answers whichever edge is first in the open list, so the list must not be empty. The first
  // update makes front() current, the second lets the answer take effect before the caller checks
  // anything.
  auto answer = [&](bool hit) {
    t->UPDATEOPENEDGELIST();
    Answer(static_cast<TEdge*>(t->OpenEdges.front()), hit);
    t->UPDATEOPENEDGELIST();
  };
  for (int i = 0; i < 8; ++i) answer(true);
  EXPECT_EQ(t->FINDEDGE("e_a1_s0")->GETSTATUS(), "pass");
  EXPECT_EQ(OpenNicks(*t), (Strings{"2A", "2B"}));
  // The first open edge is now e_a1_s2. Six errors fail it, and that failure also sends the passed
  // e_a1_s0 back to redo.
  for (int i = 0; i < 6; ++i) answer(false);
  EXPECT_EQ(t->FINDEDGE("e_a1_s2")->GETSTATUS(), "fail");
  EXPECT_EQ(t->FINDEDGE("e_a1_s0")->GETSTATUS(), "redo");
  // e_a2_s0 needs e_a1_s0 passed again.
  EXPECT_EQ(OpenNicks(*t), (Strings{"1A"}));
  for (int i = 0; i < 8; ++i) answer(true);
  EXPECT_EQ(t->FINDEDGE("e_a1_s0")->GETSTATUS(), "pass2");
  EXPECT_EQ(t->FINDEDGE("e_a1_s2")->GETSTATUS(), "redo");

  // Each status record follows the answer that caused it, and the fail of e_a1_s2 comes before the
  // redo it triggers. The second pass takes eight new hits, so hits from before a status change
  // are not counted again.
  Strings expected(8, "Ea1_s0Y");
  expected.push_back("Ea1_s0Spass");
  expected.insert(expected.end(), 6, "Ea1_s2X");
  expected.push_back("Ea1_s2Sfail");
  expected.push_back("Ea1_s0Sredo");
  expected.insert(expected.end(), 8, "Ea1_s0Y");
  expected.push_back("Ea1_s0Spass2");
  expected.push_back("Ea1_s2Sredo");
  EXPECT_EQ(Texts(*t), expected);
  EXPECT_EQ(t->History->Values->GETSTR("status_a1_s0"), "pass2");

  auto statuses = [](TEnvelopeTrainer& trainer) {
    Strings s;
    for (TXMLNode* e : trainer.EDGES()->Children())
      s.push_back(e->VAL("status") + "@" + e->VAL("last"));
    return s;
  };
  const Strings before = statuses(*t);
  const Strings open = OpenNicks(*t);
  // A second trainer rebuilds its state from the stored records alone. It must reach the same
  // statuses and open edges, and loading must not add records.
  auto again = MakeTwoByTwo();
  EXPECT_EQ(statuses(*again), before);
  EXPECT_EQ(OpenNicks(*again), open);
  EXPECT_EQ(Texts(*again).size(), expected.size());
  again.reset();

  t->RESETHISTORY();
  for (TXMLNode* e : t->EDGES()->Children()) EXPECT_EQ(e->VAL("status"), "");
  EXPECT_EQ(OpenNicks(*t), (Strings{"1A"}));
  t.reset();
  auto restarted = MakeTwoByTwo();
  for (TXMLNode* e : restarted->EDGES()->Children()) EXPECT_EQ(e->VAL("status"), "");
  EXPECT_EQ(OpenNicks(*restarted), (Strings{"1A"}));
}

TEST_F(EnvelopeTest, TwoEqualAnswersInOneSecondBothCount) {
  // The clock stands still between answers, so both hits have the same time and text. If equal
  // records were merged, the 2 of 2 pass would not be reached.
  Step = 0;
  {
    auto t = MakeTwoByTwo();
    t->SETLEVELUP(2, 2, 6, 10);
    TEdge* e = t->FINDEDGE("e_a1_s0");
    Answer(e, true);
    Answer(e, true);
    EXPECT_EQ(e->GETSTATUS(), "pass");
    // A question is recorded once.
    TXMLNode* q = e->FOCN("qq")->ADDNEWNODE("q");
    q->FOCN("result")->SETVALUE("Y");
    q->FOCN("saved")->SETVALUE("1");
    e->RECORDRESULT(static_cast<TQuestion*>(q));
    q->FOCN("result")->SETVALUE("?");
    // With the saved mark gone, only the result "?" can keep this call from writing a record. The
    // call before it was stopped by the mark despite its valid result.
    q->DELETENODE("saved");
    e->RECORDRESULT(static_cast<TQuestion*>(q));
    EXPECT_EQ(Texts(*t), (Strings{"Ea1_s0Y", "Ea1_s0Y", "Ea1_s0Spass"}));
  }
  auto again = MakeTwoByTwo();
  EXPECT_EQ(Texts(*again), (Strings{"Ea1_s0Y", "Ea1_s0Y", "Ea1_s0Spass"}));
  EXPECT_EQ(again->FINDEDGE("e_a1_s0")->GETSTATUS(), "pass");
}

TEST_F(EnvelopeTest, ShortcutCodesAreExpanded) {
  TXMLNode* history = GETXMLNODE("history").release();
  // Takes back the ownership given up by release(). The day node is read through this tree, so the
  // owner has to live until GETFROMDAY is done.
  std::unique_ptr<TXMLNode> owner(history);
  history->FOCN("shortcuts")->SETVALUE("3=a1_s0\n12=a2_s2");
  TXMLNode* day = history->FOCN("D20243E");
  // The whole number after E is looked up, so 12 becomes a2_s2 and the rest of the record is kept.
  // 9 has no entry and E_reset has no number, so both stay as they are.
  day->SETVALUE("A00=E3Y\nA01=E9Y\nA02=E12SpassS\nA03=E_reset");
  auto t = MakeTwoByTwo();
  EXPECT_EQ(t->History->GETFROMDAY(day), (Strings{"A00=Ea1_s0Y", "A01=E9Y", "A02=Ea2_s2SpassS", "A03=E_reset"}));
  std::vector<std::string> lines{"A00=E3Y"};
  // Without a shortcut table the lines are left unchanged.
  TEnvelopeHistory::DECOMPRESSDATA(lines, nullptr);
  EXPECT_EQ(lines[0], "A00=E3Y");
}

TEST_F(EnvelopeTest, RecordsWithMissingCodesAreSkipped) {
  {
    auto t = MakeTwoByTwo();
    t->History->ADD("Spass", false, true);     // no edge
    t->History->ADD("Ea2_s0", false, true);    // no status
    t->History->ADD("Ezz_zzSpass", false, true);  // no such edge
    t->History->ADD("Ea1_s0Sfail", false, true);
  }
  // The new trainer reads the four records back. The valid fail comes last, so it is applied only
  // if the broken records before it don't stop the load.
  auto t = MakeTwoByTwo();
  EXPECT_EQ(t->FINDEDGE("e_a1_s0")->GETSTATUS(), "fail");
  EXPECT_EQ(t->FINDEDGE("e_a2_s0")->GETSTATUS(), "");
  // A failed edge without requirements is asked again.
  EXPECT_EQ(OpenNicks(*t), (Strings{"1A"}));
}

TEST_F(EnvelopeTest, DailyStatsPassCountsAndMerging) {
  auto t = MakeTwoByTwo();
  auto day = [&](int d) {
    double when = 0;
    TRYENCODEDATETIME(2024, 3, d, 9, 0, 0, 0, when);
    Now = when;
  };
  day(1);
  for (const char* s : {"Ea1_s0Y", "Ea1_s0Spass", "Ea1_s2Spass"}) t->History->ADD(s, false, false);
  day(2);
  for (const char* s : {"Ea2_s0Spass", "Ea2_s2Spass", "Ea2_s2Sredo", "Ea1_s0Spass2", "Ea2_s3Spass"})
    t->History->ADD(s, false, false);
  day(3);
  for (const char* s : {"Ea1_s0X", "Ea1_s0Y", "E_reset"}) t->History->ADD(s, false, false);

  TEnvelopeHistory* h = t->History;
  h->CALCDAILYSTATS(0);
  TDailyStats* stats = h->DailyStats;
  ASSERT_EQ(stats->Count(), 3);
  Strings values;
  for (TXMLNode* d : stats->Children())
    values.push_back(d->Name + ":" + d->GETATTRIBUTE("pass") + "/" + d->GETATTRIBUTE("pass_today") + "/" +
                     d->GETATTRIBUTE("test"));
  // The pass value is a running total and pass_today its change: 5 - 2 = 3 on the second day, 0 on
  // the third, where the reset lowers nothing. Only Y and X records count as tests, and a day
  // without them has no test attribute.
  EXPECT_EQ(values, (Strings{"D20240301:2/2/1", "D20240302:5/3/", "D20240303:5/0/2"}));
  EXPECT_EQ(stats->GETATTRIBUTE("test"), "3");
  EXPECT_EQ(stats->GETATTRIBUTE("yes"), "2");

  // Computed again only for a new point count or new records.
  stats->SETATTRIBUTE("test", "stale");
  h->CALCDAILYSTATS(0);
  EXPECT_EQ(stats->GETATTRIBUTE("test"), "stale");
  h->CALCDAILYSTATS(5);
  EXPECT_EQ(stats->GETATTRIBUTE("test"), "3");
  EXPECT_EQ(stats->Count(), 3);
  // Three days in two points: the first covers 1 and 2 March and takes the later total, 5. The
  // second holds a single day, so it has no until.
  h->CALCDAILYSTATS(2);
  ASSERT_EQ(stats->Count(), 2);
  EXPECT_EQ(stats->Items(0)->GETATTRIBUTE("until"), "D20240302");
  EXPECT_EQ(stats->Items(0)->GETATTRIBUTE("pass"), "5");
  EXPECT_EQ(stats->Items(1)->GETATTRIBUTE("until"), "");
}

TEST_F(EnvelopeTest, CompressingFiveDaysIntoTwoPoints) {
  TDailyStats stats;
  for (int d = 1; d <= 5; ++d) {
    TXMLNode* day = stats.ADDNEWNODE("D2024030" + std::to_string(d));
    day->SETATTRIBUTEINT("test", d);
    day->SETATTRIBUTEINT("pass", d * 10);
  }
  // Five days split into three and two. Tests are added up (1+2+3=6, 4+5=9), while pass is a
  // running total, so the last day's value, 30, is kept. A point keeps the name of its first day.
  stats.COMPRESSPOINTS(2);
  ASSERT_EQ(stats.Count(), 2);
  EXPECT_EQ(stats.Items(0)->GETATTRIBUTE("test"), "6");
  EXPECT_EQ(stats.Items(0)->GETATTRIBUTE("pass"), "30");
  EXPECT_EQ(stats.Items(0)->GETATTRIBUTE("until"), "D20240303");
  EXPECT_EQ(stats.Items(1)->Name, "D20240304");
  EXPECT_EQ(stats.Items(1)->GETATTRIBUTE("test"), "9");
  EXPECT_EQ(stats.Items(1)->GETATTRIBUTE("until"), "D20240305");
}

TEST_F(EnvelopeTest, DayTexts) {
  // The expected texts contain English month names, so the locale is fixed here and restored at
  // the end for the tests that follow.
  platform::SetMonthNameLocaleForTests("en_US");
  TDailyStats stats;
  EXPECT_TRUE(stats.DAYTOSTRINGS(0).empty());
  TXMLNode* day = stats.ADDNEWNODE("D20240314");
  day->SETATTRIBUTEINT("test", 20);
  day->SETATTRIBUTEINT("yes", 15);
  day->SETATTRIBUTEINT("time", 600);
  day->SETATTRIBUTEINT("pass", 2);
  day->SETATTRIBUTEINT("pass_today", 2);
  // 15 of 20 gives 75%, and 20 tests in 600 seconds give 2 per minute.
  EXPECT_EQ(stats.DAYTOSTRINGS(0), (Strings{"Date: 2024 Mar 14", "", "Time: 10 min", "Levels: +2", "Tests: 20",
                                            "Score: 75%", "Speed: 2 Test/min"}));
  TXMLNode* second = stats.ADDNEWNODE("D20240402");
  second->SETATTRIBUTEINT("pass", 1);
  second->SETATTRIBUTEINT("pass_today", -1);
  stats.SETATTRIBUTEINT("time", 30);
  EXPECT_EQ(stats.DAYTOSTRINGS(1), (Strings{"Date: 2024 Apr 2", "", "Time: 30 sec" == std::string() ? "" : "Time: 0 sec",
                                            "Levels: -1", "", "", ""}));
  // Index -1 asks for the totals. The time comes from the attribute on stats itself, 30, not from
  // adding the 600 seconds of the first day.
  const Strings totals = stats.DAYTOSTRINGS(-1);
  EXPECT_EQ(totals[0], "Date: 2024 Mar 14");
  EXPECT_EQ(totals[1], ". 2024 Apr 2");
  EXPECT_EQ(totals[2], "Time: 30 sec");
  EXPECT_EQ(totals[3], "Levels: +1");
  EXPECT_EQ(TDailyStats::NAMETODATESTR("Dtotal"), "total");
  platform::SetMonthNameLocaleForTests("");
}

}  // namespace
