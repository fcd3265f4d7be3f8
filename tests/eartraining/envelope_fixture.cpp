/*
 * Gives the trainer tests a temporary folder for log and history, a clock they move themselves,
 * and small trainers to work on. SetUp installs the log and the hooks, Make creates a trainer from
 * a line set, and Answer records a result and moves the clock on. TearDown has to undo the hooks,
 * because they are process-wide and one of them points into the fixture.
 */
#include "tests/eartraining/envelope_fixture.h"

#include "foundation/appdebug.h"
#include "foundation/apputils.h"

// One slot shared by all test trainers; each Make overwrites it.
std::function<void(TTestTrainer&)> TTestTrainer::Lines;

void EnvelopeTest::SetUp() {
  const std::string folder = tmp.Path();
  logOwner = std::make_unique<TComponent>();
  INITDEBUG(logOwner.get(), folder + "log.txt", folder + "watches.txt", nullptr);
  SETUSERHISTORYDIRHOOK([folder] { return folder; });
  TRYENCODEDATETIME(2024, 3, 14, 10, 0, 0, 0, Now);
  // Reads the member on every call, so changing Now moves the clock at once.
  SETNOWSOURCE([this] { return Now; });
}

void EnvelopeTest::TearDown() {
  SETNOWSOURCE(nullptr);
  SETUSERHISTORYDIRHOOK(nullptr);
  TTestTrainer::Lines = nullptr;
  logOwner.reset();
}

std::vector<std::string> EnvelopeTest::LogLines(const std::string& text) {
  std::vector<std::string> lines;
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    // A last line without a line break still counts; start then passes the end and the loop stops.
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find(text) != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TestTrainerPtr EnvelopeTest::Make(std::function<void(TTestTrainer&)> lines) {
  // Has to be set before CREATE, which receives only the name and a null pointer.
  TTestTrainer::Lines = std::move(lines);
  return TEnvelopeTrainer::CREATE<TTestTrainer>("zqkt_test", nullptr);
}

void TwoByTwoLines(TTestTrainer& t) {
  TLine* a = t.ADDLINE("La", "A");
  a->ADDSTEP("Sa1", "a1", 0);
  a->ADDSTEP("Sa2", "a2", 0);
  TLine* s = t.ADDLINE("Ls", "S");
  s->ADDSTEP("Ss0", "s0", 0);
  s->ADDSTEP("Ss2", "s2", 0);
  t.SETLEVELUP(8, 10, 6, 10);
}

TestTrainerPtr EnvelopeTest::MakeTwoByTwo() { return Make(TwoByTwoLines); }

void EnvelopeTest::Answer(TEdge* edge, bool hit) {
  TXMLNode* question = edge->FOCN("qq")->ADDNEWNODE("q");
  question->FOCN("result")->SETVALUE(hit ? "Y" : "X");
  // The question exists only for this call and is deleted right after. The clock moves last, so
  // the next answer gets a later time.
  edge->RECORDRESULT(static_cast<TQuestion*>(question));
  edge->FINDNODE("qq", false)->DELETENODE(question);
  Now += Step;
}

std::vector<std::string> EnvelopeTest::Texts(TEnvelopeTrainer& trainer) {
  std::vector<std::string> texts;
  // Cuts up to the first '=', so "k=a=b" gives "a=b". Without one, npos + 1 wraps to 0 and the
  // whole line stays.
  for (const std::string& line : trainer.History->Records) texts.push_back(line.substr(line.find('=') + 1));
  return texts;
}

std::vector<std::string> EnvelopeTest::OpenNicks(TEnvelopeTrainer& trainer) {
  std::vector<std::string> nicks;
  for (TXMLNode* node : trainer.OpenEdges) nicks.push_back(static_cast<TEdge*>(node)->NICK());
  return nicks;
}
