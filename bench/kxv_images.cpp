// The opening of the solo's score view: all 100 bars of the long solo
// (catalogue page 4000) with staff and tablature painted and encoded as
// PNG, as the viewer asks for them. Aim: 100 ms at most for all bars, with
// the painting alone costing no more than the PNG encoding of the same
// pictures. Run a Release build.
#include <benchmark/benchmark.h>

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

// The solo as THETUNE and the request of each of its bars.
struct Solo {
  TKxvTune Tune;
  std::vector<std::string> Requests;
  Solo() {
    TMonitor m;
    m.Primary = true;
    m.BoundsRect = {0, 0, 1920, 1080};
    m.WorkareaRect = m.BoundsRect;
    platform::SetFakeMonitors({m});
    CLTHEMEINIT("bright");
    INITTHEME();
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
