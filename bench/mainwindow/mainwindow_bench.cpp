// Frames per second the GUI thread can take from the renderer and paint, at each window size:
// the copy of the picture under the renderer's lock and the unscaled blit of the screen view
// into a Format_RGB32 image, the format of the window's backing store. The CPU time is the
// process's, so work that Qt hands to its own threads counts too.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <vector>

#include "ScreenPMD85.h"
#include "ScreenView.h"

namespace {

QApplication* App()
{
    static int argc = 1;
    static char name[] = "mainwindow_bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

void BM_TakeAndPaintPicture(benchmark::State& state)
{
    App();
    const int size = int(state.range(0));
    ScreenPMD85 screen(size);
    std::vector<uint8_t> vram(0x4000);
    for (size_t i = 0; i < vram.size(); ++i)
        vram[i] = (i / 64) % 2 ? 0x2A : 0x15;
    screen.Paint(vram.data());
    ScreenView view;
    view.SetScreen(&screen);
    view.SetBorder(8);
    view.resize(screen.PictureWidth() + 18, screen.PictureHeight() + 16);
    QImage target(view.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        // Every row changed, as while the screen scrolls.
        screen.DrawPicture([](uint8_t*, int, int) {});
        view.TakePicture();
        view.render(&target);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}
BENCHMARK(BM_TakeAndPaintPicture)
    ->Arg(ScreenPMD85::kSize100)
    ->Arg(ScreenPMD85::kSize200)
    ->Arg(ScreenPMD85::kSize300)
    ->MeasureProcessCPUTime();

}  // namespace
