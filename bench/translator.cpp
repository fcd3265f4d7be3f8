// The translation editor's reload at every activation: the browser of the
// string store and the module list (LOADTV with its LOADDG) over the built-in
// tables and the shipped course texts, beside a plain tree widget filled with
// the same captions. Meant to stay within 100 ms and twice the plain fill;
// run a Release build.
#include <benchmark/benchmark.h>

#include <QTreeWidget>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "data/appstrings.h"
#include "data/appstrings_tables.h"
#include "foundation/appxmlfile.h"
#include "home/cvn_translator.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/gui/gui_controls.h"

namespace {

// Called once per run of the benchmark function. main has already registered the built-in tables
// by then, so the two course texts come on top of them.
void LoadStore() {
  _S_SYSTEM_INIT(nullptr, nullptr, "", "eng,ita,deu,spa,fra", 0);
  for (const char* course : {"kxv/kxv_course.pxml", "zqkt/zqkt_course.pxml"}) {
    auto unit = TXmlFile::CREATEFROMFILE<TXmlFile>(std::string(CVN_SOURCE_DIR) + "/resources/pack/" + course, false);
    THEAPPSTRINGS->ADD(std::move(unit));
  }
}

// The browser's captions with the index of each node's parent (-1: top).
void Collect(TTreeNode* node, int32_t parent, std::vector<std::pair<int32_t, std::string>>& out) {
  // The index is taken before the caption is appended, so it is this node's own position and can
  // serve as parent for the children. A parent therefore stands before its children in the list.
  const auto self = static_cast<int32_t>(out.size());
  out.emplace_back(parent, TTreeView::Caption(node));
  for (int32_t i = 0; i < TTreeView::ChildCount(node); ++i) Collect(TTreeView::Child(node, i), self, out);
}

double PlainFillMs(const std::vector<std::pair<int32_t, std::string>>& captions) {
  // The clock covers building the widget and its items but not freeing them: the elapsed time is
  // computed in the return expression, before tree is destroyed.
  const auto start = std::chrono::steady_clock::now();
  QTreeWidget tree;
  tree.setHeaderHidden(true);
  tree.setUniformRowHeights(true);
  std::vector<QTreeWidgetItem*> items;
  items.reserve(captions.size());
  for (const auto& [parent, caption] : captions) {
    // items[parent] already exists because Collect lists parents first. With parents -1, 0, 0 the
    // second and third items both hang below the first.
    auto* item = parent < 0 ? new QTreeWidgetItem(&tree) : new QTreeWidgetItem(items[size_t(parent)]);
    item->setText(0, QString::fromStdString(caption));
    items.push_back(item);
  }
  benchmark::DoNotOptimize(items.data());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_TranslatorReload(benchmark::State& state) {
  LoadStore();
  TForm form;
  form.SetBounds(0, 0, 1280, 800);
  auto* page = TCvnFrame::CREATE<TCvnTtranslator>(&form);
  page->SetParent(&form);
  page->SetBounds(0, 0, 1280, 800);
  // An untimed first load fills the tree, so captions can be taken from it and each timed call is
  // a reload.
  page->LOADTV();
  std::vector<std::pair<int32_t, std::string>> captions;
  for (int32_t i = 0; i < page->TV->TopCount(); ++i) Collect(page->TV->TopItem(i), -1, captions);
  double loadMs = 0, plainMs = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    page->LOADTV();
    loadMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The plain fill runs while the library's timer is paused, so it does not enter the
    // benchmark's own time. The two sums come from separate clocks.
    state.PauseTiming();
    plainMs += PlainFillMs(captions);
    ++runs;
    state.ResumeTiming();
  }
  if (page->DATA()->Count() < 4) state.SkipWithError("the module list is incomplete");
  state.counters["modules"] = double(page->DATA()->Count());
  state.counters["tree_nodes"] = double(captions.size());
  if (runs > 0) {
    state.counters["reload_ms"] = loadMs / double(runs);
    state.counters["plain_fill_ms"] = plainMs / double(runs);
    state.counters["ratio_to_plain"] = plainMs > 0 ? loadMs / plainMs : 0;
  }
  // The page is released while form, its parent, still exists; form is a local and goes at the end
  // of the function.
  RELEASEFRAME(page);
}
// A fixed count spares the library's search for one, which would call the function, and with it
// LoadStore, several times.
BENCHMARK(BM_TranslatorReload)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a platform already set in the environment. Qt reads the variable
  // when the application object is created, so it must be set first.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  REGISTERBUILTINTABLES();
  platform::Application().Initialize(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::Application().Finalize();
  return 0;
}
