// Any bytes sent to the Centronics printer, each once the printer acknowledged the last: lines,
// control codes and escape sequences with their counts, up to the full line buffer; a new sheet
// goes in whenever the paper runs out. Every dot lands on the paper.

#include "Centronics.h"
#include "IifGPIO.h"
#include "common/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IifGPIO board;
    Centronics printer(&board, 0, false, nullptr);
    board.Reset();
    board.WritePort(0x4F, 0xA0, 0);   // port A in mode 1
    PrinterQueue& queue = *printer.GetQueue();
    for (size_t i = 0; i < size; ++i) {
        printer.Receive(data[i]);
        for (int n = 0; printer.Printing() && !printer.QueryFlag(PrinterDevice::kPaperOutLamp) && n <= Centronics::kBufferSize; ++n) {
            printer.Tick(0, Centronics::kCharClocks);
            PrinterEvent event;
            while (queue.Pop(event)) {
                if (event.kind == PrinterEvent::kDot) {
                    ZV_FUZZ_CHECK(event.x1 >= 0 && event.x1 < printer.GetPaperWidth());
                    ZV_FUZZ_CHECK(event.y1 >= 0 && event.y1 < printer.GetPaperHeight());
                }
            }
        }
        if (printer.QueryFlag(PrinterDevice::kPaperOutLamp)) {
            printer.Reset();
            printer.Tick(0, 1);
        }
    }
    return 0;
}
