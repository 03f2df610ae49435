// Rates of the clock-driven chips: processor clock cycles per second for the boards that clock
// their counters every cycle, and RxC/TxC edges per second for the USART.
#include <benchmark/benchmark.h>

#include "ChipUSART8251.h"
#include "IfMusica.h"
#include "IifTimer.h"

namespace {

constexpr int kTick = 4096;   // one 2 ms emulation tick

void ProgramSquareWave(PeripheralDevice& board, uint8_t controlPort, uint8_t firstCounterPort, int counter, uint16_t count)
{
    board.WritePort(controlPort, uint8_t((counter << 6) | 0x36), 0);
    board.WritePort(uint8_t(firstCounterPort + counter), uint8_t(count), 0);
    board.WritePort(uint8_t(firstCounterPort + counter), uint8_t(count >> 8), 0);
}

struct Sink {
    int changes = 0;
    void OnLevel(int, bool, int) { ++changes; }
};

void BM_MusicaTick(benchmark::State& state)
{
    IfMusica board;
    Sink sink;
    board.SetOutputCallback(MakeCallback<&Sink::OnLevel>(&sink));
    for (int i = 0; i < 3; ++i)
        ProgramSquareWave(board, 0xFF, 0xFC, i, uint16_t(1000 + 333 * i));
    for (auto _ : state) {
        // Listener calls of an average instruction's length, as the processor makes them.
        for (int clock = 0; clock < kTick; clock += 8)
            board.Clock(clock, 8);
    }
    benchmark::DoNotOptimize(sink.changes);
    state.SetItemsProcessed(state.iterations() * kTick);
}
BENCHMARK(BM_MusicaTick);

void BM_TimerTickWithSound(benchmark::State& state)
{
    IifTimer board(1, nullptr);
    Sink sink;
    board.SetSoundCallback(MakeCallback<&Sink::OnLevel>(&sink));
    board.SetSoundOutput(true);
    ProgramSquareWave(board, 0x5F, 0x5C, 0, 500);
    ProgramSquareWave(board, 0x5F, 0x5C, 1, 107);
    for (auto _ : state) {
        for (int clock = 0; clock < kTick; clock += 8)
            board.Clock(clock, 8);
    }
    benchmark::DoNotOptimize(sink.changes);
    state.SetItemsProcessed(state.iterations() * kTick);
}
BENCHMARK(BM_TimerTickWithSound);

// The board as most programs leave it: no counter programmed, so counter 1 stands still.
void BM_TimerTickIdle(benchmark::State& state)
{
    IifTimer board(2, nullptr);
    for (auto _ : state) {
        for (int clock = 0; clock < kTick; clock += 8)
            board.Clock(clock, 8);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTick);
}
BENCHMARK(BM_TimerTickIdle);

struct LevelSink {
    int changes = 0;
    void OnLevel(bool) { ++changes; }
};

// The tape transmitter's baud clock at its fastest (a square wave of 16 cycles): an output change
// every 8 cycles, so the counter runs mostly edge by edge.
void BM_TimerTickBaudClock16(benchmark::State& state)
{
    IifTimer board(2, nullptr);
    LevelSink sink;
    board.SetUsartClockCallback(MakeCallback<&LevelSink::OnLevel>(&sink));
    ProgramSquareWave(board, 0x5F, 0x5C, 1, 16);
    for (auto _ : state) {
        for (int clock = 0; clock < kTick; clock += 8)
            board.Clock(clock, 8);
    }
    benchmark::DoNotOptimize(sink.changes);
    state.SetItemsProcessed(state.iterations() * kTick);
}
BENCHMARK(BM_TimerTickBaudClock16);

void BM_UsartReceiveX16(benchmark::State& state)
{
    ChipUSART8251 usart;
    usart.Write(0, 0x4E);
    usart.Write(0, 0x04);
    int edges = 0;
    for (auto _ : state) {
        // One 10-bit frame of 55h: 160 RxC periods.
        for (int bit = 0; bit < 10; ++bit) {
            bool level = bit == 0 ? false : bit == 9 ? true : (bit & 1);
            usart.SetRxD(level);
            for (int i = 0; i < 16; ++i) {
                usart.SetRxClock(false);
                usart.SetRxClock(true);
            }
        }
        benchmark::DoNotOptimize(usart.Read(1));
        edges += 160;
    }
    state.SetItemsProcessed(edges);
}
BENCHMARK(BM_UsartReceiveX16);

}  // namespace
