// The Centronics printer turning full lines into dots one emulation tick at a time, and the dot
// queue between the emulation thread and the printer window.

#include <benchmark/benchmark.h>

#include "Centronics.h"
#include "IifGPIO.h"

namespace {

// Lines of 80 bold characters per second, each pushed through the handshake and printed with
// ticks of 4096 clocks (one 2 ms emulation slice).
void BM_CentronicsFullLine(benchmark::State& state)
{
    IifGPIO board;
    Centronics printer(&board, 0, false, nullptr);
    board.Reset();
    board.WritePort(0x4F, 0xA0, 0);
    int64_t lines = 0;
    // Until the computer may send again; a sheet that runs out is replaced at once.
    auto wait = [&] {
        while (!(board.ReadPort(0x4E, 0) & 0x80)) {
            printer.Tick(0, 4096);
            if (printer.QueryFlag(PrinterDevice::kPaperOutLamp)) {
                printer.Reset();
                printer.Tick(0, 1);
            }
        }
    };
    for (auto _ : state) {
        auto send = [&](uint8_t b) {
            wait();
            board.WritePort(0x4C, b, 0);
        };
        send(0x1B);
        send('E');
        for (int i = 0; i < 80; ++i)
            send(uint8_t('A' + i % 26));
        send(0x0D);
        send(0x0A);
        wait();
        PrinterEvent e;
        while (printer.GetQueue()->Pop(e))
            benchmark::DoNotOptimize(e);
        ++lines;
    }
    state.SetItemsProcessed(lines * 80);
}
BENCHMARK(BM_CentronicsFullLine);

// Dots through the queue in batches, as the window drains it every 200 ms.
void BM_PrinterQueue(benchmark::State& state)
{
    PrinterQueue queue;
    const int batch = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            queue.PushDot(i, i);
        PrinterEvent e;
        while (queue.Pop(e))
            benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PrinterQueue)->Arg(1000)->Arg(100000);

}  // namespace
