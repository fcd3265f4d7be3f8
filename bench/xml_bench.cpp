// Reading XML files, timed against pugixml on the same file in the same
// run: the median of several reads each, printed as MB/s and the ratio of
// our throughput to pugixml's. pugixml decodes no entities and rewrites no
// line ends here, as our reader keeps text raw.
//
//   bench_xml                  a generated course catalogue of about 10 MB
//                              (read and save), then nested against flat
//   bench_xml FILE...          each file named (read only)
//
// Run a Release build for meaningful figures.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <ctime>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <memory>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "foundation/appxml.h"

namespace {

// A course catalogue of drills with settings, titles, notes and scores:
// the shapes the program's files have. Values hold no markup characters, so
// the text is also well-formed XML.
std::unique_ptr<TXMLNode> makeTree(size_t targetBytes) {
  std::mt19937 random(20240315);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* words[] = {"scale",  "chord", "interval", "rhythm", "melody", "tempo",
                                "major",  "minor", "fifth",    "octave", "beat",   "bar",
                                "tuning", "ear",   "practice", "lesson", "string", "key"};
  auto phrase = [&](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
      if (i) s += ' ';
      s += words[pick(18)];
    }
    return s;
  };
  auto root = TXMLNode::CREATE("catalogue");
  root->SETATTRIBUTE("version", "3");
  size_t estimate = 0;
  for (int d = 0; estimate < targetBytes; ++d) {
    TXMLNode* drill = root->ADDNEWNODE("drill");
    drill->SETATTRIBUTE("id", std::to_string(d));
    drill->SETATTRIBUTE("level", std::to_string(pick(10)));
    drill->ADDNEWNODE("title", phrase(2 + pick(4)));
    drill->ADDNEWNODE("notes", phrase(8 + pick(30)));
    TXMLNode* options = drill->ADDNEWNODE("options");
    for (int o = 0; o < 4; ++o)
      options->ADDNEWNODE("opt" + std::to_string(o), std::to_string(pick(1000)));
    TXMLNode* scores = drill->ADDNEWNODE("scores");
    for (int s = pick(6); s > 0; --s) {
      TXMLNode* score = scores->ADDNEWNODE("score", std::to_string(pick(101)));
      score->SETATTRIBUTE("tm", "2024031509" + std::to_string(1000 + pick(8999)));
    }
    estimate += 420;
  }
  return root;
}

// The processor time of this thread: other work on a shared machine does
// not count.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The median of runs timings of work (processor time); before and after
// run untimed around each (making and freeing the trees, so that only the
// read is timed).
double medianSeconds(int runs, const std::function<void()>& work,
                     const std::function<void()>& before = {},
                     const std::function<void()>& after = {}) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    if (before) before();
    const double start = threadSeconds();
    work();
    const double took = threadSeconds() - start;
    if (after) after();
    times.push_back(took);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Raw text: no entity decoding, no line-end or attribute-blank rewriting.
constexpr unsigned kPugiOptions =
    pugi::parse_default & ~(pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute);

struct ReadFigures {
  double mb = 0, ours = 0, pugi = 0;
  int32_t nodes = 0;
};

// Reads file with both readers, runs times each; false when either fails.
bool compareRead(const std::string& file, int runs, ReadFigures& f) {
  f.mb = static_cast<double>(GETFILESIZE_W(file)) / (1 << 20);
  {
    pugi::xml_document check;
    if (!check.load_file(file.c_str(), kPugiOptions)) {
      std::printf("%s: not well-formed XML\n", file.c_str());
      return false;
    }
    auto tree = TXMLNode::CREATE("x");
    std::string error;
    // A file outside our dialect reads to its end with an error and is
    // timed all the same.
    if (!tree->LOADFROMFILEW(file, &error))
      std::printf("%s: our reader ends with \"%s\"\n", file.c_str(), error.c_str());
    f.nodes = tree->Count();
  }
  std::unique_ptr<TXMLNode> ours;
  f.ours = medianSeconds(
      runs,
      [&] {
        ours->LOADFROMFILEW(file);
        benchmark::DoNotOptimize(ours->Count());
      },
      [&] { ours = TXMLNode::CREATE("x"); }, [&] { ours.reset(); });
  std::unique_ptr<pugi::xml_document> parsed;
  f.pugi = medianSeconds(
      runs, [&] { benchmark::DoNotOptimize(parsed->load_file(file.c_str(), kPugiOptions)); },
      [&] { parsed = std::make_unique<pugi::xml_document>(); }, [&] { parsed.reset(); });
  return true;
}

void printRead(const std::string& name, const ReadFigures& f) {
  std::printf("%s: %.2f MB, %d nodes below the root\n", name.c_str(), f.mb, f.nodes);
  std::printf("  read  ours %8.1f MB/s   pugixml %8.1f MB/s   ratio %.2f\n", f.mb / f.ours,
              f.mb / f.pugi, f.pugi / f.ours);
}

// Reading n elements nested in each other against n siblings in one
// parent; the ratio nested / flat.
void nestedAgainstFlat(int n) {
  std::string nested, flat = "<r>";
  for (int i = 0; i < n; ++i) nested += "<n>";
  nested += "x";
  for (int i = 0; i < n; ++i) nested += "</n>";
  for (int i = 0; i < n; ++i) flat += "<n>x</n>";
  flat += "</r>";
  auto time = [](const std::string& text) {
    std::unique_ptr<TXMLNode> tree;
    return medianSeconds(
        51,
        [&] {
          tree->SETSOURCE(text);
          benchmark::DoNotOptimize(tree->Count());
        },
        [&] { tree = TXMLNode::CREATE("x"); }, [&] { tree.reset(); });
  };
  const double deep = time(nested), wide = time(flat);
  std::printf("%d levels nested %8.1f us   %d siblings %8.1f us   ratio %.2f\n", n, deep * 1e6,
              n, wide * 1e6, deep / wide);
}

}  // namespace

int main(int argc, char** argv) {
  // CVN_BENCH_RUNS: more reads per figure on a busy machine.
  const char* runsText = std::getenv("CVN_BENCH_RUNS");
  const int runs = runsText && std::atoi(runsText) > 0 ? std::atoi(runsText) : 9;
  if (argc > 1) {
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
      ReadFigures f;
      if (compareRead(argv[i], runs, f))
        printRead(argv[i], f);
      else
        ++failed;
    }
    return failed ? 1 : 0;
  }
  const std::string folder = "/tmp/cvn_xml_bench/";
  FORCEDIRECTORIES_W(folder);
  const std::string file = folder + "catalogue.xml";
  {
    auto tree = makeTree(10u << 20);
    STRINGTOFILE(tree->INDENTEDTEXT2("\t"), file);
  }
  ReadFigures f;
  if (!compareRead(file, runs, f)) return 1;
  printRead("generated catalogue", f);

  auto ours = TXMLNode::CREATE("x");
  ours->LOADFROMFILEW(file);
  const std::string ourFile = folder + "ours.xml";
  const std::string pugiFile = folder + "pugi.xml";
  const double ourSave =
      medianSeconds(runs, [&] { STRINGTOFILE(ours->INDENTEDTEXT2("\t"), ourFile); });
  pugi::xml_document doc;
  doc.load_file(file.c_str(), kPugiOptions);
  const double pugiSave = medianSeconds(runs, [&] { doc.save_file(pugiFile.c_str(), "\t"); });
  std::printf("  save  ours %8.1f MB/s   pugixml %8.1f MB/s   ratio %.2f\n", f.mb / ourSave,
              f.mb / pugiSave, pugiSave / ourSave);
  nestedAgainstFlat(XMLMAXDEPTH);
  DELETEFILE_W(file);
  DELETEFILE_W(ourFile);
  DELETEFILE_W(pugiFile);
  return 0;
}
