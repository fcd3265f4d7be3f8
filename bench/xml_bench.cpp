// Reading and saving a data file of about 10 MB in the text form, timed
// against pugixml on the same file. One run; prints MB/s and the ratios
// ours / pugixml. Run a Release build for meaningful figures.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>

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

// The best of runs timings of work; before and after run untimed around
// each (making and freeing the trees, so that only the parse is timed).
double bestSeconds(int runs, const std::function<void()>& work,
                   const std::function<void()>& before = {},
                   const std::function<void()>& after = {}) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    if (before) before();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (after) after();
    if (took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main() {
  const std::string folder = "/tmp/cvn_xml_bench/";
  FORCEDIRECTORIES_W(folder);
  const std::string file = folder + "catalogue.xml";
  {
    auto tree = makeTree(10u << 20);
    STRINGTOFILE(tree->INDENTEDTEXT2("\t"), file);
  }
  const double mb = static_cast<double>(GETFILESIZE_W(file)) / (1 << 20);
  {
    pugi::xml_document check;
    if (!check.load_file(file.c_str())) {
      std::printf("the generated file is not well-formed XML\n");
      return 1;
    }
  }
  constexpr int runs = 10;

  std::unique_ptr<TXMLNode> ours;
  const double ourRead = bestSeconds(
      runs,
      [&] {
        ours->LOADFROMFILEW(file);
        benchmark::DoNotOptimize(ours->Count());
      },
      [&] { ours = TXMLNode::CREATE("x"); }, [&] {});
  std::unique_ptr<pugi::xml_document> parsed;
  const double pugiRead = bestSeconds(
      runs, [&] { benchmark::DoNotOptimize(parsed->load_file(file.c_str())); },
      [&] { parsed = std::make_unique<pugi::xml_document>(); }, [&] { parsed.reset(); });

  const std::string ourFile = folder + "ours.xml";
  const std::string pugiFile = folder + "pugi.xml";
  const double ourSave =
      bestSeconds(runs, [&] { STRINGTOFILE(ours->INDENTEDTEXT2("\t"), ourFile); });
  pugi::xml_document doc;
  doc.load_file(file.c_str());
  const double pugiSave = bestSeconds(runs, [&] { doc.save_file(pugiFile.c_str(), "\t"); });
  parsed.reset();

  std::printf("file: %.1f MB, %d nodes below the root\n", mb, ours->Count());
  std::printf("read  ours %8.1f MB/s   pugixml %8.1f MB/s   ratio %.2f\n", mb / ourRead,
              mb / pugiRead, pugiRead / ourRead);
  std::printf("save  ours %8.1f MB/s   pugixml %8.1f MB/s   ratio %.2f\n", mb / ourSave,
              mb / pugiSave, pugiSave / ourSave);
  DELETEFILE_W(file);
  DELETEFILE_W(ourFile);
  DELETEFILE_W(pugiFile);
  return 0;
}
