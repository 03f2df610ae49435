// The devices the settings attach as clock listeners answer how long they may stay uncalled, so
// Run hands them the cycles of many instructions in one call. Two machines alike, one run by Run
// in slices as the emulation loop runs it, the other by Step instruction by instruction, must end
// every slice with the same registers, clock, totals, memory and device state, the same bytes
// read from the device and the same dots, sounds and interrupts at the same cycles. Each program
// drives its device through the ports in the main loop and in an interrupt routine; host requests
// (mouse movements, a new sheet of paper) are made before the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Centronics.h"
#include "ChipCpu8080.h"
#include "Cpu8080TestSupport.h"
#include "Gc01.h"
#include "Bt100.h"
#include "IfAPU.h"
#include "IfMusica.h"
#include "IifGPIO.h"
#include "IifIMS2.h"
#include "Mouse602.h"
#include "MousePoly08.h"
#include "Pmd32.h"

namespace {

// 8080 code with labels: Bytes for plain instructions, To for those whose address is a label.
class Code {
public:
    static constexpr uint8_t kJmp = 0xC3, kJz = 0xCA, kJnz = 0xC2, kCall = 0xCD, kLxiH = 0x21;

    explicit Code(uint16_t origin) : origin(origin) {}
    Code& Bytes(std::initializer_list<int> values)
    {
        for (int v : values)
            bytes.push_back(uint8_t(v));
        return *this;
    }
    Code& Label(const std::string& name)
    {
        labels[name] = Here();
        return *this;
    }
    Code& To(uint8_t opcode, const std::string& label)
    {
        bytes.push_back(opcode);
        fixups.emplace_back(bytes.size(), label);
        bytes.insert(bytes.end(), {0, 0});
        return *this;
    }
    Code& At(uint16_t address)   // continue at a fixed address
    {
        bytes.resize(size_t(address - origin), 0);
        return *this;
    }
    uint16_t Here() const { return uint16_t(origin + bytes.size()); }
    void Place(uint8_t* ram)
    {
        for (auto [at, label] : fixups) {
            const auto found = labels.find(label);
            EXPECT_NE(found, labels.end()) << label;
            const uint16_t target = found == labels.end() ? 0 : found->second;
            bytes[at] = uint8_t(target);
            bytes[at + 1] = uint8_t(target >> 8);
        }
        std::copy(bytes.begin(), bytes.end(), ram + origin);
    }

private:
    uint16_t origin;
    std::vector<uint8_t> bytes;
    std::map<std::string, uint16_t> labels;
    std::vector<std::pair<size_t, std::string>> fixups;
};

// Memory the programs use: 3000h-3001h the main loop's count, 3002h-3003h where the next byte
// read goes (6000h-6FFFh round), 3004h-3005h the bytes read, 3006h the last byte logged by
// LogChange, 3008h-3009h the interrupts taken, 300Ah-300Bh the next byte a printer program sends.
// Each device program gives the subroutines init, work (called from the main loop) and isr
// (from the interrupt routine), ending in RET.
void AddFrame(Code& c)
{
    c.Bytes({0x31, 0x00, 0xF0})                       // LXI SP,F000h
        .To(Code::kJmp, "start")
        .At(0x0038)
        .Bytes({0xF5, 0xC5, 0xD5, 0xE5})              // PUSH PSW, B, D, H
        .Bytes({0x2A, 0x08, 0x30, 0x23, 0x22, 0x08, 0x30})   // LHLD 3008h; INX H; SHLD 3008h
        .To(Code::kCall, "isr")
        .Bytes({0xE1, 0xD1, 0xC1, 0xF1, 0xFB, 0xC9})  // POP H, D, B, PSW; EI; RET
        .At(0x0080)
        .Label("start")
        .Bytes({0x21, 0x00, 0x60, 0x22, 0x02, 0x30})  // LXI H,6000h; SHLD 3002h
        .To(Code::kCall, "init")
        .Bytes({0xFB})                                 // EI
        .Label("main")
        .Bytes({0x2A, 0x00, 0x30, 0x23, 0x22, 0x00, 0x30})   // LHLD 3000h; INX H; SHLD 3000h
        .To(Code::kCall, "work")
        // Every 32 rounds a stretch of some 4000 cycles without a port access.
        .Bytes({0x3A, 0x00, 0x30, 0xE6, 0x1F}).To(Code::kJnz, "main")   // LDA 3000h; ANI 1Fh
        .Bytes({0x06, 0x00}).Label("wait").Bytes({0x05}).To(Code::kJnz, "wait")   // MVI B,0; DCR B
        .To(Code::kJmp, "main")
        // LogA: A to the log, all registers kept.
        .Label("logA")
        .Bytes({0xE5, 0xF5, 0x2A, 0x02, 0x30, 0x77, 0x23})   // PUSH H; PUSH PSW; LHLD 3002h; MOV M,A; INX H
        .Bytes({0x7C, 0xE6, 0x0F, 0xF6, 0x60, 0x67, 0x22, 0x02, 0x30})   // H to 60h-6Fh; SHLD 3002h
        .Bytes({0x2A, 0x04, 0x30, 0x23, 0x22, 0x04, 0x30})   // LHLD 3004h; INX H; SHLD 3004h
        .Bytes({0xF1, 0xE1, 0xC9})                           // POP PSW; POP H; RET
        // LogChange: A to the log when it differs from the last one logged so.
        .Label("logChange")
        .Bytes({0xC5, 0x47, 0x3A, 0x06, 0x30, 0xB8, 0x78, 0xC1, 0xC8})   // PUSH B; MOV B,A; LDA 3006h; CMP B; MOV A,B; POP B; RZ
        .Bytes({0x32, 0x06, 0x30})                                       // STA 3006h
        .To(Code::kJmp, "logA")
        // Table: H = the main count's high byte AND 7; A = the byte at table + H.
        .Label("pick")
        .Bytes({0x3A, 0x01, 0x30, 0xE6, 0x07, 0x5F, 0x16, 0x00})   // LDA 3001h; ANI 7; MOV E,A; MVI D,0
        .To(Code::kLxiH, "table")
        .Bytes({0x19, 0x7E, 0xC9})                                 // DAD D; MOV A,M; RET
        .At(0x0200);
}

// A quiet listener that asks for an interrupt every period cycles.
struct InterruptSource {
    ChipCpu8080* cpu = nullptr;
    int period = 0;
    int accumulated = 0;
    std::vector<std::string>* log = nullptr;
    int Clock(int clock, int cycles)
    {
        accumulated += cycles;
        if (accumulated >= period) {
            accumulated -= period;
            log->push_back("interrupt @" + std::to_string(clock - accumulated) + (cpu->Interrupt() ? " taken" : " lost"));
        }
        return std::max(period - 1 - accumulated, 0);
    }
};

// One machine: the processor, its memory, a device and the program that drives it.
struct Rig {
    FlatMemory memory;
    ChipCpu8080P cpu{memory};
    InterruptSource interrupts;
    std::vector<std::string> log;   // events of the interrupt source and the devices
    std::string name;

    virtual ~Rig() = default;
    virtual std::string DeviceState() = 0;

    // Places the program, adds the interrupt source (none for a period of 0) and resets.
    void Start(Code& code, int period)
    {
        code.Place(memory.Ram());
        if (period > 0) {
            interrupts = InterruptSource{&cpu, period, 0, &log};
            cpu.AddCycleListener(MakeCallback<&InterruptSource::Clock>(&interrupts));
        }
        cpu.Reset();
    }

    std::vector<std::string> State()
    {
        std::vector<std::string> state =
            CpuStateText(cpu, memory.Ram(), {{0x3000, 0x3010}, {0x6000, 0x7000}, {0xEF00, 0xF000}});
        state.push_back(DeviceState());
        return state;
    }
    int BytesRead() { return memory.Ram()[0x3004] | memory.Ram()[0x3005] << 8; }
    int InterruptsTaken() { return memory.Ram()[0x3008] | memory.Ram()[0x3009] << 8; }
};

std::string Dots(PrinterQueue& queue)
{
    std::string dots;
    PrinterEvent e;
    while (queue.Pop(e))
        dots += " " + std::to_string(e.x1) + "," + std::to_string(e.y1);
    return dots;
}

// ---- PMD 32 ----

// The computer puts port A in mode 2 and answers what the unit sends: the sync byte with the
// sync byte and "*", the status 0 of "*" with "C" for three bytes of the unit's memory, the
// checksum CCh of that reply with "*" again. pollInIsr: it looks at the port only in the
// interrupt routine, so the unit's bytes wait there.
struct Pmd32Rig : Rig {
    IifGPIO gpio;
    Pmd32 unit{&gpio};

    explicit Pmd32Rig(bool pollInIsr, int period)
    {
        Code c(0);
        AddFrame(c);
        c.Label("init").Bytes({0x3E, 0xC0, 0xD3, 0x4F, 0xC9});   // MVI A,C0h; OUT 4Fh; RET
        c.Label(pollInIsr ? "work" : "isr").Bytes({0xDB, 0x4E, 0xC9});   // IN 4Eh; RET
        c.Label(pollInIsr ? "isr" : "work")
            .Bytes({0xDB, 0x4E, 0xE6, 0x20, 0xC8})   // IN 4Eh; ANI 20h (IBF); RZ
            .Bytes({0xDB, 0x4C})                      // IN 4Ch
            .To(Code::kCall, "logA")
            .Bytes({0xFE, 0xAA}).To(Code::kJz, "sync")   // CPI AAh
            .Bytes({0xFE, 0x00}).To(Code::kJz, "readC")  // CPI 0
            .Bytes({0xFE, 0xCC, 0xC0})                   // CPI CCh; RNZ
            .To(Code::kJmp, "star")
            .Label("sync").Bytes({0x3E, 0xAA, 0xD3, 0x4C})
            .Label("star").Bytes({0x3E, 0x2A, 0xD3, 0x4C, 0xD3, 0x4C, 0xC9})
            .Label("readC")
            .Bytes({0x3E, 0x43, 0xD3, 0x4C, 0xAF, 0xD3, 0x4C, 0xD3, 0x4C, 0xD3, 0x4C})   // "C", 0, 0, 0
            .Bytes({0x3E, 0x03, 0xD3, 0x4C, 0x3E, 0x40, 0xD3, 0x4C, 0xC9});          // 3, checksum 40h
        c.Label("table");
        cpu.AddIoDevice(0x4C, 0xFC, &gpio, true);
        cpu.AddCycleListener(MakeCallback<&Pmd32::ExecuteCommand>(&unit));
        Start(c, period);
    }
    std::string DeviceState() override
    {
        uint8_t pio[ChipPIO8255::kExtendedStateSize];
        gpio.SaveState(pio, true);
        std::string s = "state " + std::to_string(unit.ProtocolState()) + " activity " + std::to_string(unit.GetActivity());
        for (uint8_t b : pio)
            s += " " + std::to_string(b);
        return s;
    }
};

// ---- Mice ----

struct Mouse602Rig : Rig {
    Mouse602 mouse{1, 0, 0};

    Mouse602Rig()
    {
        Code c(0);
        AddFrame(c);
        c.Label("init").Bytes({0xC9});
        c.Label("work").Bytes({0xDB, 0x8C}).To(Code::kJmp, "logChange");   // IN 8Ch
        c.Label("isr").Bytes({0xDB, 0x8C}).To(Code::kJmp, "logA");
        c.Label("table");
        cpu.AddIoDevice(0x8C, 0xFF, &mouse, false);
        cpu.AddCycleListener(MakeCallback<&MouseBase::Tick>(&mouse));
        // The host's movement, queued before the run: 25 right and 14 up with the left button.
        mouse.Move(0, 0, 0, 0, 0);
        mouse.Move(25, -14, 0, 0, 1);
        Start(c, 7919);
    }
    std::string DeviceState() override
    {
        return "signals " + std::to_string(mouse.QueuedSignals()) + " port " + std::to_string(mouse.ReadPort(0x8C, 0));
    }
};

// The mouse asks for the interrupts; the routine reads the packet's 30 bits. The reads are
// logged with their clock, so an interrupt taken late shows.
struct Poly08Rig : Rig {
    MousePoly08 mouse{1, 0, 0};
    struct LoggedPort : PeripheralDevice {
        MousePoly08* mouse = nullptr;
        std::vector<std::string>* log = nullptr;
        void WritePort(uint8_t, uint8_t, int) override {}
        uint8_t ReadPort(uint8_t port, int clock) override
        {
            const uint8_t bit = mouse->ReadPort(port, clock);
            log->push_back("bit " + std::to_string(bit) + " @" + std::to_string(clock));
            return bit;
        }
        int GetType() const override { return kDeviceMousePoly08; }
    } port;

    Poly08Rig()
    {
        Code c(0);
        AddFrame(c);
        c.Label("init").Bytes({0xC9});
        c.Label("work").Bytes({0xC9});
        c.Label("isr").Bytes({0x0E, 30}).Label("bit").Bytes({0xDB, 0x8C})   // MVI C,30; IN 8Ch
            .To(Code::kCall, "logA")
            .Bytes({0x0D}).To(Code::kJnz, "bit").Bytes({0xC9});          // DCR C; JNZ; RET
        c.Label("table");
        port.mouse = &mouse;
        port.log = &log;
        cpu.AddIoDevice(0x8C, 0xFF, &port, false);
        cpu.AddCycleListener(MakeCallback<&MouseBase::Tick>(&mouse));
        mouse.SetCpu(&cpu);
        // Three button changes and movements waiting before the run: a packet each.
        mouse.Move(0, 0, 0, 0, 0);
        mouse.Move(10, 5, 0, 0, 1);
        mouse.Move(13, 2, 0, 0, -1);
        mouse.Move(40, 30, 0, 1, 0);
        Start(c, 0);
    }
    std::string DeviceState() override
    {
        const auto p = mouse.Packet();
        return "pending " + std::to_string(mouse.PacketPending()) + " packet " + std::to_string(p[0]) + " " +
               std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
};

// ---- Printers ----

// Every 64 rounds of the main loop the port gets the next motion from the table (the count's
// high byte picks it): head right or left, paper feed, needle down; the status nibble is read
// every round.
struct Bt100Rig : Rig {
    IifGPIO gpio;
    Bt100 printer{&gpio, 0};

    Bt100Rig()
    {
        Code c(0);
        AddFrame(c);
        c.Label("init").Bytes({0x3E, 0x88, 0xD3, 0x4F, 0xC9});   // MVI A,88h (C upper in); OUT 4Fh; RET
        c.Label("work")
            .Bytes({0xDB, 0x4E}).To(Code::kCall, "logChange")   // IN 4Eh
            .Bytes({0x3A, 0x00, 0x30, 0xE6, 0x3F, 0xC0})        // LDA 3000h; ANI 3Fh; RNZ
            .To(Code::kCall, "pick")
            .Bytes({0xD3, 0x4C, 0xC9});                          // OUT 4Ch; RET
        c.Label("isr").Bytes({0xDB, 0x4E}).To(Code::kJmp, "logA");
        c.Label("table").Bytes({0xDE, 0xDF, 0x7F, 0x6F, 0xEF, 0xFF, 0xCE, 0x7E});
        cpu.AddIoDevice(0x4C, 0xFC, &gpio, true);
        cpu.AddCycleListener(MakeCallback<&Bt100::Tick>(&printer));
        printer.Reset();   // the window's new sheet, waiting before the run
        Start(c, 6007);
    }
    std::string DeviceState() override
    {
        dots += Dots(*printer.GetQueue());
        return "x " + std::to_string(printer.HeadX()) + " y " + std::to_string(printer.PaperY()) + " status " +
               std::to_string(printer.StatusNibble()) + " dots" + dots;
    }
    std::string dots;
};

// The lines come from the table; while the timing signal is high the needles' lines are turned.
struct Gc01Rig : Rig {
    IifIMS2 ims2;
    Gc01 printer{&ims2};

    Gc01Rig()
    {
        Code c(0);
        AddFrame(c);
        c.Label("init").Bytes({0x3E, 0x82, 0xD3, 0x7F, 0xC9});   // MVI A,82h (B in); OUT 7Fh; RET
        c.Label("work")
            .Bytes({0xDB, 0x7D, 0xE6, 0x10}).To(Code::kCall, "logChange")   // IN 7Dh; ANI 10h
            .Bytes({0xB7, 0x06, 0x00}).To(Code::kJz, "lines")                // ORA A; MVI B,0
            .Bytes({0x06, 0xA0})                                             // MVI B,A0h
            .Label("lines").To(Code::kCall, "pick")
            .Bytes({0xA8, 0xD3, 0x7E, 0xC9});                                // XRA B; OUT 7Eh; RET
        c.Label("isr").Bytes({0xDB, 0x7D}).To(Code::kJmp, "logA");
        c.Label("table").Bytes({0xF0, 0x10, 0x50, 0x00, 0x90, 0x30, 0xD0, 0x00});
        cpu.AddIoDevice(0x7C, 0xFC, &ims2, true);
        cpu.AddCycleListener(MakeCallback<&Gc01::Tick>(&printer));
        printer.Reset();
        Start(c, 5003);
    }
    std::string DeviceState() override
    {
        dots += Dots(*printer.GetQueue());
        return "x " + std::to_string(printer.HeadX()) + " y " + std::to_string(printer.PaperY()) + " signal " +
               std::to_string(printer.TimingSignal()) + " running " + std::to_string(printer.HeadRunning()) +
               " out " + std::to_string(printer.QueryFlag(PrinterDevice::kPaperOutLamp)) + " dots" + dots;
    }
    std::string dots;
};

// The text of the printer programs, sent round and round: characters, bold on, line ends.
const uint8_t kText[] = {'H', 'i', 0x1B, 'E', '!', 0x0D, 0x0A, 'a', 'b', 0x0D, 0x0A, 0};

// Sends the text byte by byte (A: the next one, also logged) at "send", from "next".
void AddTextSender(Code& c)
{
    c.Label("next")
        .Bytes({0x2A, 0x0A, 0x30, 0x7E, 0xB7}).To(Code::kJnz, "have")   // LHLD 300Ah; MOV A,M; ORA A
        .To(Code::kLxiH, "text").Bytes({0x7E})                          // LXI H,text; MOV A,M
        .Label("have").Bytes({0x23, 0x22, 0x0A, 0x30})                  // INX H; SHLD 300Ah
        .To(Code::kJmp, "logA");
    c.Label("text");
    for (uint8_t b : kText)
        c.Bytes({b});
}

// Port A in mode 1: each byte waits for the printer's acknowledge (/OBF high again).
struct CentronicsRig : Rig {
    IifGPIO gpio;
    Centronics printer{&gpio, 0, false, nullptr};

    CentronicsRig()
    {
        Code c(0);
        AddFrame(c);
        c.Label("init").Bytes({0x3E, 0xA0, 0xD3, 0x4F, 0xC9});   // MVI A,A0h: A in mode 1, out; RET
        c.Label("work")
            .Bytes({0xDB, 0x4E, 0xE6, 0x80, 0xC8})   // IN 4Eh; ANI 80h (/OBF); RZ
            .To(Code::kCall, "next")
            .Bytes({0xD3, 0x4C, 0xC9});               // OUT 4Ch; RET
        c.Label("isr").Bytes({0xDB, 0x4E}).To(Code::kJmp, "logChange");
        AddTextSender(c);
        c.Label("table");
        cpu.AddIoDevice(0x4C, 0xFC, &gpio, true);
        cpu.AddCycleListener(MakeCallback<&Centronics::Tick>(&printer));
        printer.Reset();
        Start(c, 8009);
    }
    std::string DeviceState() override
    {
        dots += Dots(*printer.GetQueue());
        return "x " + std::to_string(printer.PrintX()) + " y " + std::to_string(printer.PrintY()) + " printing " +
               std::to_string(printer.Printing()) + " buffered " + std::to_string(printer.Buffered()) + " dots" + dots;
    }
    std::string dots;
};

// On the IMS-2: the byte goes out inverted on port A, line 7 strobes it, line 1 (port B bit 1)
// tells the capture is ready again; the bytes land in a file.
struct CentronicsFileRig : Rig {
    IifIMS2 ims2;
    std::string path;
    std::unique_ptr<CentronicsFile> capture;

    explicit CentronicsFileRig(const std::string& file) : path(file)
    {
        capture = std::make_unique<CentronicsFile>(nullptr, 0, false, path, &ims2);
        Code c(0);
        AddFrame(c);
        c.Label("init").Bytes({0x3E, 0x82, 0xD3, 0x7F, 0x3E, 0x80, 0xD3, 0x7E, 0xC9});   // 82h; C = 80h; RET
        c.Label("work")
            .Bytes({0xDB, 0x7D, 0xE6, 0x02, 0xC0})   // IN 7Dh; ANI 2 (busy); RNZ
            .To(Code::kCall, "next")
            .Bytes({0x2F, 0xD3, 0x7C})                // CMA; OUT 7Ch
            .Bytes({0xAF, 0xD3, 0x7E, 0x3E, 0x80, 0xD3, 0x7E, 0xC9});   // line 7 active, then released
        c.Label("isr").Bytes({0xDB, 0x7D}).To(Code::kJmp, "logA");
        AddTextSender(c);
        c.Label("table");
        cpu.AddIoDevice(0x7C, 0xFC, &ims2, true);
        cpu.AddCycleListener(MakeCallback<&CentronicsFile::Tick>(capture.get()));
        Start(c, 6997);
    }
    ~CentronicsFileRig() override
    {
        capture.reset();
        std::remove(path.c_str());
    }
    std::string DeviceState() override
    {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return "file " + std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes));
    }
};

// ---- 8231 ----

// Every 16 rounds: the status, four data bytes (queued while a command runs), a command from
// the table (some of them thousands of cycles long) and a data read.
struct ApuRig : Rig {
    IfAPU apu;

    ApuRig()
    {
        Code c(0);
        AddFrame(c);
        c.Label("init").Bytes({0xC9});
        c.Label("work")
            .Bytes({0x3A, 0x00, 0x30, 0xE6, 0x0F, 0xC0})                  // LDA 3000h; ANI 0Fh; RNZ
            .Bytes({0xDB, 0x3D, 0xDB, 0x3E}).To(Code::kCall, "logChange")   // IN 3Dh; IN 3Eh
            .Bytes({0x3A, 0x00, 0x30, 0xD3, 0x3C, 0xD3, 0x3C})             // LDA 3000h; OUT 3Ch x2
            .Bytes({0x3A, 0x01, 0x30, 0xD3, 0x3C, 0xD3, 0x3C})             // LDA 3001h; OUT 3Ch x2
            .To(Code::kCall, "pick")
            .Bytes({0xD3, 0x3D})                                            // OUT 3Dh
            .Bytes({0xDB, 0x3C, 0xDB, 0x3E}).To(Code::kJmp, "logA");      // IN 3Ch; IN 3Eh
        c.Label("isr").Bytes({0xDB, 0x3D, 0xDB, 0x3E}).To(Code::kJmp, "logA");
        // FMUL, SQRT, SIN, SADD, FADD with service request, PUPI, COS, DDIV
        c.Label("table").Bytes({0x12, 0x01, 0x02, 0x6C, 0x90, 0x1A, 0x03, 0x2F});
        cpu.AddIoDevice(0x3C, 0xFC, &apu, true);
        cpu.AddCycleListener(MakeCallback<&IfAPU::Clock>(&apu));
        Start(c, 7001);
    }
    std::string DeviceState() override
    {
        std::string s = "status " + std::to_string(apu.StatusRegister()) + " countdown " +
                        std::to_string(apu.Countdown()) + " busy " + std::to_string(apu.Busy());
        for (int i = 0; i < 16; ++i)
            s += " " + std::to_string(apu.StackByte(i));
        return s;
    }
};

// ---- Musica ----

// Counter 2 sounds a fixed tone; every 64 rounds counters 0 and 1 get counts from the main
// loop's count. Every change of a voice is logged with its clock.
struct MusicaRig : Rig {
    IfMusica musica;

    MusicaRig()
    {
        Code c(0);
        AddFrame(c);
        c.Label("init")
            .Bytes({0x3E, 0x36, 0xD3, 0xFF, 0x3E, 0x76, 0xD3, 0xFF})   // counters 0 and 1 in mode 3
            .Bytes({0x3E, 0xB6, 0xD3, 0xFF, 0x3E, 0x40, 0xD3, 0xFE, 0xAF, 0xD3, 0xFE, 0xC9});   // counter 2: 64
        c.Label("work")
            .Bytes({0x3A, 0x00, 0x30, 0xE6, 0x3F, 0xC0})                    // LDA 3000h; ANI 3Fh; RNZ
            .Bytes({0x3A, 0x01, 0x30, 0xD3, 0xFC, 0xAF, 0xD3, 0xFC})        // counter 0: the high byte
            .Bytes({0x3A, 0x01, 0x30, 0x0F, 0xF6, 0x10, 0xD3, 0xFD})        // counter 1: ...
            .Bytes({0x3E, 0x01, 0xD3, 0xFD, 0xC9});                          // ... plus 100h
        c.Label("isr").Bytes({0xC9});
        c.Label("table");
        cpu.AddIoDevice(0xFC, 0xFC, &musica, false);
        musica.SetOutputCallback(MakeCallback<&MusicaRig::OnLevel>(this));
        cpu.AddCycleListener(MakeCallback<&IfMusica::Clock>(&musica));
        Start(c, 1201);
    }
    void OnLevel(int source, bool level, int clock)
    {
        log.push_back("voice " + std::to_string(source) + "=" + std::to_string(level) + " @" + std::to_string(clock));
    }
    std::string DeviceState() override
    {
        uint8_t pit[ChipPIT8253::kExtendedStateSize];
        musica.SaveState(pit, sizeof pit);
        std::string s;
        for (uint8_t b : pit)
            s += " " + std::to_string(b);
        return s;
    }
};

struct Case {
    const char* name;
    std::function<std::unique_ptr<Rig>(const std::string& file)> make;
    int budget;
    int minimumBytes;   // the program must have read at least this many bytes from the device
    int minimumInterrupts;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class QuietDevicesRunMatchesStep : public ::testing::TestWithParam<Case> {};

TEST_P(QuietDevicesRunMatchesStep, SliceBySlice)
{
    const Case& c = GetParam();
    const std::string folder = ::testing::TempDir();
    std::unique_ptr<Rig> run = c.make(folder + "quiet-run-" + c.name);
    std::unique_ptr<Rig> step = c.make(folder + "quiet-step-" + c.name);
    for (int slice = 0; slice < 60; ++slice) {
        // The emulation loop's slice, the overshoot carried into the next one.
        while (run->cpu.clock < c.budget) {
            const int64_t budget = c.budget - run->cpu.clock;
            int64_t cycles = 0, instructions = 0;
            while (cycles < budget) {
                cycles += step->cpu.Step(false);
                ++instructions;
            }
            const ChipCpu8080::RunResult result = run->cpu.Run(budget);
            ASSERT_EQ(result.cycles, cycles) << "slice " << slice;
            ASSERT_EQ(result.instructions, instructions) << "slice " << slice;
        }
        ASSERT_EQ(run->State(), step->State()) << "slice " << slice;
        ASSERT_EQ(run->log, step->log) << "slice " << slice;
        run->cpu.clock -= c.budget;
        step->cpu.clock -= c.budget;
    }
    EXPECT_GE(run->BytesRead(), c.minimumBytes);
    EXPECT_GE(run->InterruptsTaken(), c.minimumInterrupts);
}

INSTANTIATE_TEST_SUITE_P(Table, QuietDevicesRunMatchesStep, ::testing::Values(
    Case{"Pmd32PolledInTheLoop", [](const std::string&) { return std::make_unique<Pmd32Rig>(false, 5003); }, 4096, 60, 20},
    Case{"Pmd32PolledByInterrupts", [](const std::string&) { return std::make_unique<Pmd32Rig>(true, 1303); }, 4097, 50, 20},
    Case{"Mouse602", [](const std::string&) { return std::make_unique<Mouse602Rig>(); }, 4096, 100, 20},
    Case{"MousePoly08", [](const std::string&) { return std::make_unique<Poly08Rig>(); }, 4001, 90, 3},
    Case{"Bt100", [](const std::string&) { return std::make_unique<Bt100Rig>(); }, 4096, 100, 20},
    Case{"Gc01", [](const std::string&) { return std::make_unique<Gc01Rig>(); }, 4095, 100, 20},
    Case{"Centronics", [](const std::string&) { return std::make_unique<CentronicsRig>(); }, 4096, 15, 20},
    Case{"CentronicsFile", [](const std::string& file) { return std::make_unique<CentronicsFileRig>(file); }, 4096, 100, 20},
    Case{"Apu8231", [](const std::string&) { return std::make_unique<ApuRig>(); }, 4096, 60, 20},
    Case{"Musica", [](const std::string&) { return std::make_unique<MusicaRig>(); }, 4096, 0, 20}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
