// Any bytes as what a program saves through the tape interface, with pauses between them, and
// the tape browser's answers from the input: every block the interface recognises comes as
// whole PTP records, a header record with its body record or one headless record; a block cut
// short (event 7) as a header record and a body record shorter than its header says.
//
// Input: a first byte of options (bit 0: interface version 2, bit 1: refuse headers, bit 2:
// refuse blocks), then the bytes saved; FEh n is a pause of n x 16 phase flips (n > 0), FEh 00
// the byte FEh.

#include <cstdint>

#include "IifTape.h"
#include "common/fuzz/fuzz_support.h"

namespace {

constexpr int kModel2 = 1;
constexpr uint8_t kEscape = 0xFE;

int Word(const uint8_t* p) { return p[0] | (p[1] << 8); }

class Browser {
public:
    Browser(IifTape& tape, bool acceptHeader, bool acceptBlock)
        : tape(tape), acceptHeader(acceptHeader), acceptBlock(acceptBlock)
    {
        tape.SetEventCallback(MakeCallback<&Browser::OnEvent>(this));
    }

    bool OnEvent(int code)
    {
        if (code == IifTape::kEventHeaderSaved)
            return acceptHeader;
        if (code != IifTape::kEventBlockSaved && code != IifTape::kEventBlockCut)
            return true;
        const uint8_t* buffer = nullptr;
        const int n = tape.GetRecordedBlock(buffer);
        ZV_FUZZ_CHECK(buffer && n >= 2 && n <= IifTape::kRecordBufferSize);
        int records = 0, at = 0;
        while (at < n) {
            ZV_FUZZ_CHECK(at + 2 <= n && ++records <= 2);
            at += 2 + Word(buffer + at);
        }
        ZV_FUZZ_CHECK(at == n);
        ZV_FUZZ_CHECK(records == 1 || Word(buffer) == 63);
        if (code == IifTape::kEventBlockCut) {
            ZV_FUZZ_CHECK(records == 2);
            const uint8_t* header = buffer + 2 + 48;
            ZV_FUZZ_CHECK(Word(buffer + 65) < Word(header + 4) + 2);
        }
        return acceptBlock;
    }

    IifTape& tape;
    bool acceptHeader, acceptBlock;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zv::fuzz::FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    IifTape tape(kModel2, options & 1 ? IifTape::kVersion2 : IifTape::kVersion1);
    Browser browser(tape, !(options & 2), !(options & 4));
    int now = 0;
    tape.WritePort(0x1D, 0xCD, now);   // asynchronous, 8 data bits, 2 stop bits
    tape.WritePort(0x1D, 0x25, now);   // TxEN, RxE, RTS
    while (!input.Empty()) {
        uint8_t byte = input.Byte();
        if (byte == kEscape) {
            const int pause = input.Byte();
            if (pause > 0) {
                for (int flip = 0; flip < pause * 16; ++flip)
                    tape.Clock(now += IifTape::kFlipCycles, IifTape::kFlipCycles);
                continue;
            }
        }
        tape.WritePort(0x1C, byte, now);
    }
    for (int flip = 0; flip < 10000; ++flip)   // every timeout runs out
        tape.Clock(now += IifTape::kFlipCycles, IifTape::kFlipCycles);
    return 0;
}
