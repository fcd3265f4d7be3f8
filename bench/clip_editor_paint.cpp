// The clip editor's paint as the 75 ms timer asks for it: a 1,200-pixel
// editor over a 5-minute 44.1 kHz stereo clip, playing, with the mouse on
// the section track (aim: under 7.5 ms, a tenth of the timer period), and
// the first paint after a resize, when the display arrays are rebuilt (aim:
// under 40 ms). Run a Release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassclipeditor.h"
#include "platform/gui/gui_controls.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"

namespace snd = platform::sound;

namespace {

struct Editor {
  TForm form;
  TBassClipEditor* editor = nullptr;
  std::unique_ptr<TAudioClip> clip;
  std::string path = "/tmp/cvn_bench_clip_editor.wav";
  bool ok = false;

  Editor() {
    appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
    BASSOPEN(-1);
    std::string error;
    if (!snd::EncodeToneFile(path, "wav", 44100, 2, int64_t(44100) * 300, 440, error)) return;
    form.SetBounds(0, 0, 1200, 300);
    editor = new TBassClipEditor(&form);
    editor->SetParent(&form);
    editor->SetBounds(0, 0, 1200, 200);
    editor->SETCLIPONLY(true);
    editor->SETTWINCLIP(true);
    editor->SETVOL100(50);
    clip = TXMLNode::CREATE<TAudioClip>("src");
    clip->FOCN("filename")->SETVALUE(path);
    editor->LOADCLIP(clip.get(), false);
    std::remove(path.c_str());
    if (!editor->ISOPEN()) return;
    // A section of 40 s from the first minute on.
    clip->CURRENTPRESET()->FOCN("t1")->SETI64VALUE(int64_t(44100) * 2 * 60);
    clip->CURRENTPRESET()->FOCN("t2")->SETI64VALUE(int64_t(44100) * 2 * 100);
    if (!editor->START(cpmSection, true)) return;
    std::vector<float> block(2 * 4410);
    snd::EngineRender(4410, block.data());
    editor->CALCMETRICS();
    editor->MouseMove(0, editor->WorkRect.Left + 400, editor->WorkRect.Top + 20);
    ok = editor->ISPLAYING() && editor->HoverAction == caSectionTrack;
  }
  ~Editor() {
    delete editor;
    clip.reset();
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER(nullptr);
  }
};

// Made on first use, freed before the application.
std::unique_ptr<Editor> theEditor;
Editor& editor() {
  if (!theEditor) theEditor = std::make_unique<Editor>();
  return *theEditor;
}

void BM_PaintPlayingWithMouse(benchmark::State& state) {
  Editor& e = editor();
  if (!e.ok) return state.SkipWithError("no playing clip");
  QImage picture(e.editor->Width(), e.editor->Height(), QImage::Format_ARGB32_Premultiplied);
  e.editor->Widget()->render(&picture);  // the arrays for this width
  for (auto _ : state) {
    e.editor->Widget()->render(&picture);
    benchmark::DoNotOptimize(picture.constBits());
  }
}
BENCHMARK(BM_PaintPlayingWithMouse)->Unit(benchmark::kMillisecond);

void BM_FirstPaintAfterResize(benchmark::State& state) {
  Editor& e = editor();
  if (!e.ok) return state.SkipWithError("no playing clip");
  int32_t width = 1200;
  for (auto _ : state) {
    state.PauseTiming();
    width = width == 1200 ? 1201 : 1200;
    e.editor->SetBounds(0, 0, width, 200);
    QImage picture(width, 200, QImage::Format_ARGB32_Premultiplied);
    state.ResumeTiming();
    e.editor->Widget()->render(&picture);
    benchmark::DoNotOptimize(picture.constBits());
  }
}
BENCHMARK(BM_FirstPaintAfterResize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  theEditor.reset();
  benchmark::Shutdown();
  return 0;
}
