// The opening of the solo's score view: all 100 bars of the long solo
// (catalogue page 4000) with staff and tablature painted and encoded as
// PNG, as the viewer asks for them. Aim: 100 ms at most for all bars, with
// the painting alone costing no more than the PNG encoding of the same
// pictures. Run a Release build.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/appstreams.h"
#include "platform/gui/gui_screen.h"
#include "speedtraining/kxv_data.h"
#include "speedtraining/kxv_global.h"
#include "speedtraining/kxv_images.h"
#include "speedtraining/kxv_tune.h"
#include "ui/appcolors.h"

namespace {

// The peak resident size of the process so far, in megabytes.
double PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// A 1920 x 1080 screen and the bright theme, as the pictures are painted.
void OneScreenBrightTheme() {
  TMonitor m;
  m.Primary = true;
  m.BoundsRect = {0, 0, 1920, 1080};
  m.WorkareaRect = m.BoundsRect;
  platform::SetFakeMonitors({m});
  CLTHEMEINIT("bright");
  INITTHEME();
}

// Texts that ask for much work in few bytes, loaded as a drill page loads
// them: parsed, the score's HTML made and the first bar painted. Aim: each
// within 0.1 s and 50 MB (peak_mb, the whole process, counts the solo's
// pictures when those ran first: run each alone with --benchmark_filter).
void LoadAsked(benchmark::State& state, const std::vector<std::string>& text) {
  OneScreenBrightTheme();
  TKxvTune tune;
  THETUNE = &tune;
  int64_t width = 0;
  for (auto _ : state) {
    std::vector<std::string> lines = text;
    tune.STRINGLISTTODATA(lines, 1, nullptr);
    const std::string html = tune.SCOREHTMLTABLE(true, true);
    TMemoryStream stream;
    kxv_images::PAINTER("Bar:0;1;Enabled;First;Staff;BOL;Tab;", stream);
    std::unique_ptr<TBitmap> bar = kxv_images::PAINTBAR("Bar:0;1;Enabled;First;Staff;BOL;Tab;");
    width = bar ? bar->Width() : 0;
    benchmark::DoNotOptimize(html.data());
  }
  state.counters["notes"] = tune.NoteCount;
  state.counters["lines_walked"] = double(tune.LinesWalked);
  state.counters["bar_width"] = double(width);
  state.counters["peak_mb"] = PeakMb();
  THETUNE = nullptr;
}

// 65 KB: 32,767 passes over one note and 65,000 empty lines.
void BM_LoopOverEmptyLines(benchmark::State& state) {
  std::vector<std::string> text(65000);
  text[0] = ".LOOP=32767";
  text[1] = "5-3";
  LoadAsked(state, text);
}
BENCHMARK(BM_LoopOverEmptyLines)->Unit(benchmark::kMillisecond);

// 65 KB in one note line read 32,767 times: the text is read once. Aim:
// under 1 s, also in the sanitizer build.
void BM_LoopOverALongLine(benchmark::State& state) {
  LoadAsked(state, {".LOOP=32767", "5-3 @1" + std::string(65000, 'x')});
}
BENCHMARK(BM_LoopOverALongLine)->Unit(benchmark::kMillisecond);

// 34 bytes: 32,767 beats of 1,440 notes in a bar, and one note.
void BM_WideBar(benchmark::State& state) {
  LoadAsked(state, {".BARSIZE=32767", ".BEATDIV=1440", "5-3"});
}
BENCHMARK(BM_WideBar)->Unit(benchmark::kMillisecond);

// The solo as THETUNE and the request of each of its bars.
struct Solo {
  TKxvTune Tune;
  std::vector<std::string> Requests;
  Solo() {
    OneScreenBrightTheme();
    std::vector<std::string> lines;
    LOADKXVPAGE(lines, 4000, 0);
    Tune.STRINGLISTTODATA(lines, 4000, nullptr);
    THETUNE = &Tune;
    for (int32_t bar = 0; bar < Tune.BarCount; ++bar) {
      const std::string tag = Tune.IMGTAG(bar, true, true);
      const size_t from = tag.find("paint:kxv.") + 10;
      Requests.push_back(tag.substr(from, tag.find('"', from) - from));
    }
  }
};

Solo& solo() {
  static Solo s;
  return s;
}

void BM_SoloBarsPaintedAndEncoded(benchmark::State& state) {
  Solo& s = solo();
  for (auto _ : state) {
    int64_t bytes = 0;
    for (const std::string& request : s.Requests) {
      TMemoryStream stream;
      kxv_images::PAINTER(request, stream);
      bytes += stream.Size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bars"] = double(s.Requests.size());
  int64_t bytes = 0;
  for (const std::string& request : s.Requests) {
    TMemoryStream stream;
    kxv_images::PAINTER(request, stream);
    bytes += stream.Size();
  }
  state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_SoloBarsPaintedAndEncoded)->Unit(benchmark::kMillisecond);

void BM_SoloBarsPaintedOnly(benchmark::State& state) {
  Solo& s = solo();
  for (auto _ : state)
    for (const std::string& request : s.Requests) {
      std::unique_ptr<TBitmap> bitmap = kxv_images::PAINTBAR(request);
      benchmark::DoNotOptimize(bitmap.get());
    }
}
BENCHMARK(BM_SoloBarsPaintedOnly)->Unit(benchmark::kMillisecond);

void BM_SoloBarsEncodedOnly(benchmark::State& state) {
  Solo& s = solo();
  std::vector<std::unique_ptr<TBitmap>> bitmaps;
  for (const std::string& request : s.Requests) bitmaps.push_back(kxv_images::PAINTBAR(request));
  for (auto _ : state)
    for (const auto& bitmap : bitmaps) {
      const std::string png = bitmap->SaveToBytes("PNG", 80);
      benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_SoloBarsEncodedOnly)->Unit(benchmark::kMillisecond);

}  // namespace
