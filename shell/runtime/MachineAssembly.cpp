/*
 * Tears down and rebuilds the emulated machine from the settings document. TearDownMachine first
 * makes the tool windows forget the machine. It then unhooks the sound callbacks, detaches the
 * devices hanging on the boards and deletes the boards, freeing the processor and memory map last.
 * CreateMachine runs that teardown, then reads the model and its options, loads the monitor ROM
 * into a 16 KB buffer, and builds the memory map, processor and system port. It then registers the
 * interface boards on the I/O bus with their clock listeners. The screen and sound driver survive
 * rebuilds and are only wired in.
 */
#include "MachineAssembly.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ShellView.h"
#include "ToolHooks.h"
#include "common/file_helpers.h"
#include "common/settings_xml.h"

// Indexed by model. ModelFromName matches exactly against these strings, so the order must follow
// the model indexes.
const char* const kModelNames[kModelCount] = {
    "Model-1", "Model-2", "Model-2A", "Model-3", "Model-Mato", "Model-Alfa", "Model-Alfa2", "Model-C2717",
};

namespace {

bool IsPmd85(int model) { return model >= kModelPmd851 && model <= kModelPmd853; }

// What the assembly reads of the settings; a setting not read for the model counts as false.
struct ModelSettings {
    bool ram256k = false;
    bool split8k = false;
    bool ram64k = false;
    bool tapeVersion2 = false;
    bool videoCpuInterrupt = false;
    bool mh102 = false;
    bool apu8231 = false;
    std::string romFile;
};

ModelSettings ReadModelSettings(pugi::xml_node settings, int model, const char* current)
{
    ModelSettings s;
    pugi::xml_node models = XmlFindNode(settings, "Model");
    // Without a current name, own is an empty node, and each per-model read below yields its
    // default.
    pugi::xml_node own = current ? XmlFindNode(models, current) : pugi::xml_node();
    if (model == kModelPmd852A || model == kModelPmd853)
        s.ram256k = XmlReadBool(own, "ram256k", false);
    // By the index order of kModelNames, this covers the models up to 2A.
    if (model <= kModelPmd852A)
        s.split8k = XmlReadBool(own, "split8k", false);
    if (model == kModelMato)
        s.ram64k = XmlReadBool(own, "ram64k", false);
    if (IsPmd85(model))
        s.tapeVersion2 = !XmlAttrEquals(own, "tape-if", "v1");
    else
        s.tapeVersion2 = model == kModelAlfa2 || model == kModelConsul2717;
    XmlReadText(XmlFindNode(own, "RomFile"), s.romFile);
    if (IsPmd85(model)) {
        s.videoCpuInterrupt = XmlReadBool(XmlFindNode(settings, "Screen"), "video-cpu-interrupt", false);
        pugi::xml_node other = XmlFindNode(settings, "Other");
        s.mh102 = XmlReadBool(other, "mh102", false);
        s.apu8231 = XmlReadBool(other, "apu8231", false);
    }
    return s;
}

// Fills the 16 KB buffer and returns the ROM's size in bytes (0 for a missing file).
int ReadMonitorRom(const std::string& romFile, std::span<const uint8_t> givenRom, uint8_t* buffer)
{
    // The FFh fill is what a ROM image shorter than the ROM size shows beyond its end.
    std::memset(buffer, 0xFF, kRomBufferSize);
    // A given ROM of 4 KB or more wins over the file. Only 16 KB of it is copied, but its full
    // length is returned, and the caller clamps that length to 16 KB.
    if (givenRom.size() >= static_cast<size_t>(kMinGivenRomSize)) {
        std::memcpy(buffer, givenRom.data(), std::min<size_t>(givenRom.size(), kRomBufferSize));
        return static_cast<int>(std::min<size_t>(givenRom.size(), INT32_MAX));
    }
    if (romFile.empty())
        return 0;
    // A failed or empty read counts as no ROM.
    int read = ReadFileBlock(MakeAbsolutePath(romFile), 0, kRomBufferSize, buffer);
    return read > 0 ? read : 0;
}

// romKB arrives as the ROM's size clamped to 4–16 KB. The 3, Mato and Consul maps replace it with
// a fixed size (8, 16 and 16 KB), and m.romSize follows that value.
std::unique_ptr<ChipMemory> MakeMemory(int model, const ModelSettings& s, int& romKB)
{
    switch (model) {
    case kModelPmd852A:
        if (s.ram256k)
            return std::make_unique<ChipMemory2AEx>(romKB);
        return std::make_unique<ChipMemory2A>(romKB);
    case kModelPmd853:
        romKB = 8;
        if (s.ram256k)
            return std::make_unique<ChipMemory3Ex>(8);
        return std::make_unique<ChipMemory3>(8);
    case kModelMato:
        romKB = 16;
        return std::make_unique<ChipMemoryMato>(16, s.ram64k);
    case kModelConsul2717:
        romKB = 16;
        return std::make_unique<ChipMemoryC2717>(16);
    default:
        return std::make_unique<ChipMemory12>(romKB);
    }
}

// With no sound driver, devices get an empty callback.
SystemPIO::SoundCallback SoundInput(SoundDriver* sound)
{
    return sound ? MakeCallback<&SoundDriver::SetSourceLevel>(sound) : SystemPIO::SoundCallback();
}

template <typename Device>
void Detach(const std::unique_ptr<Device>& device)
{
    if (device)
        device->Detach();
}

}  // namespace

int ModelFromName(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < kModelCount; ++i)
        if (std::strcmp(name, kModelNames[i]) == 0)
            return i;
    return -1;
}

void TearDownMachine(Machine& m, const AssemblyLinks& links)
{
    // The windows that keep machine objects forget them before those go.
    if (m.cpu && links.debugger)
        links.debugger->AttachMachine(nullptr, nullptr, m.model);
    // These windows are told only when a machine already stood, so a first build sends them
    // nothing.
    if (m.cpu && links.perifState)
        links.perifState->SetChips(nullptr, nullptr, nullptr);
    if (m.cpu && links.printerOutput)
        links.printerOutput->SetDevice(nullptr);

    if (m.systemPio) {
        m.systemPio->SetSoundCallback({});
        m.systemPio.reset();
    }
    if (m.tape) {
        m.tape->SetSoundCallback({});
        // The browser is handed null while the old interface still exists, because it unbinds
        // itself from the one it held.
        if (links.tapeBrowser)
            links.tapeBrowser->SetTapeInterface(nullptr);
        m.tape.reset();
    }
    if (m.timer) {
        m.timer->SetSoundCallback({});
        m.timer.reset();
    }
    // Devices on the boards are detached but kept, so the settings can attach them to the new
    // boards. Only the joystick is deleted.
    if (m.gpio || m.ims2) {
        Detach(m.pmd32);
        Detach(m.bt100);
        Detach(m.bt100Lpt);
        Detach(m.xy41xx);
        Detach(m.minigraf);
        Detach(m.gc01);
        Detach(m.centronics);
        Detach(m.centronicsFile);
        // The joystick holds the board's read closures: it goes before the board does.
        Detach(m.joystick);
        m.joystick.reset();
        m.gpio.reset();
        m.ims2.reset();
    }
    m.mouse.reset();
    m.apu.reset();
    m.multiplier.reset();
    // Leaves the state's low three bits set with the video interrupt disabled, so a kept screen
    // starts the new machine without it.
    if (m.screen)
        m.screen->SetState(0x07);   // clears the video interrupt enable
    // Last, so that no device outlives the processor it may still point at.
    m.cpu.reset();
    m.memory.reset();
}

void CreateMachine(Machine& m, pugi::xml_node settings, const AssemblyOptions& options,
                   const AssemblyLinks& links, std::span<const uint8_t> givenRom)
{
    TearDownMachine(m, links);

    // A missing attribute gives null. A null or unknown name leaves m.model unchanged, and a new
    // Machine starts at kModelPmd851.
    const char* current = XmlFindNode(settings, "Model").attribute("current").as_string(nullptr);
    int named = ModelFromName(current);
    if (named >= 0)
        m.model = named;
    const int model = m.model;
    const ModelSettings s = ReadModelSettings(settings, model, current);
    m.videoCpuInterrupt = s.videoCpuInterrupt;

    std::vector<uint8_t> rom(kRomBufferSize);
    const int romBytes = ReadMonitorRom(s.romFile, givenRom, rom.data());
    // Whole kilobytes rounded up, then clamped: 2048 bytes gives 4, 6000 gives 6, 20000 gives 16,
    // and no ROM (0) gives 4.
    int romKB = std::clamp((romBytes + 1023) / 1024, 4, 16);

    m.memory = MakeMemory(model, s, romKB);
    if (model <= kModelPmd852A)
        m.memory->SetSplit8k(s.split8k);

    // The processor refers to the memory map, which is why teardown deletes the processor before
    // the map.
    m.cpu = std::make_unique<ChipCpu8080P>(*m.memory);
    if (options.noCpuBreaking)
        m.cpu->SetPmdTiming(false);
    ChipCpu8080P& cpu = *m.cpu;

    m.systemPio = std::make_unique<SystemPIO>(model, m.memory.get());
    m.systemPio->SetSoundCallback(SoundInput(m.sound.get()));

    // The order of the I/O devices is the order in which ports are matched.
    cpu.AddIoDevice(0x84, 0x8C, m.systemPio.get(), true);
    // The Mato gets no boards: only the system port answers, and there is no timer or tape.
    if (model != kModelMato) {
        m.gpio = std::make_unique<IifGPIO>();
        // A port matches when its bits under the mask equal the base. For example, 4Ch with FCh
        // takes 4Ch–4Fh, and the earlier 84h with 8Ch also takes F4h.
        cpu.AddIoDevice(0x4C, 0xFC, m.gpio.get(), true);
        if (model != kModelConsul2717) {
            m.ims2 = std::make_unique<IifIMS2>();
            cpu.AddIoDevice(0x7C, 0xFC, m.ims2.get(), true);
        }
        m.timer = std::make_unique<IifTimer>(model, &cpu);
        cpu.AddIoDevice(0x5C, 0xFC, m.timer.get(), false);
        m.tape = std::make_unique<IifTape>(model, s.tapeVersion2 ? IifTape::kVersion2 : IifTape::kVersion1);
        const bool didaktik = model == kModelAlfa || model == kModelAlfa2;
        // The Alfa models answer the tape on F0h–F3h instead of 1Ch–1Fh.
        cpu.AddIoDevice(didaktik ? 0xF0 : 0x1C, 0xFC, m.tape.get(), true);
        // ram256k is read only on the 2A and 3, so only those models can get the paging port.
        if (PeripheralDevice* paging = s.ram256k ? m.PagingDevice() : nullptr)
            cpu.AddIoDevice(0x6D, 0xFF, paging, true);
        // The screen port is added only when a screen already exists.
        if (IsPmd85(model) && s.videoCpuInterrupt && m.screen)
            cpu.AddIoDevice(ScreenPMD85::kPort, 0xFF, m.screen.get(), true);
        if (IsPmd85(model) && s.mh102) {
            m.multiplier = std::make_unique<IfMultiplier>();
            cpu.AddIoDevice(0x2C, 0xFC, m.multiplier.get(), false);
        }
        if (IsPmd85(model) && s.apu8231) {
            m.apu = std::make_unique<IfAPU>();
            cpu.AddIoDevice(0x3C, 0xFC, m.apu.get(), true);
        }

        cpu.AddCycleListener(MakeCallback<&SystemPIO::Clock>(m.systemPio.get()));
        cpu.AddCycleListener(MakeCallback<&IifTimer::Clock>(m.timer.get()));
        cpu.AddCycleListener(MakeCallback<&IifTape::Clock>(m.tape.get()));
        if (m.apu)
            cpu.AddCycleListener(MakeCallback<&IfAPU::Clock>(m.apu.get()));
        // The timer's USART clock and its quiet-edge callbacks drive the tape transmitter, except
        // on the PMD 85-1 and the Alfa.
        if (model != kModelPmd851 && model != kModelAlfa) {
            m.timer->SetUsartClockCallback(MakeCallback<&IifTape::TransmitClock>(m.tape.get()));
            m.timer->SetUsartQuietCallbacks(MakeCallback<&IifTape::TransmitQuietEdges>(m.tape.get()),
                                            MakeCallback<&IifTape::SkipTransmitEdges>(m.tape.get()));
        }
        m.tape->SetSoundCallback(SoundInput(m.sound.get()));
        if (links.tapeBrowser)
            links.tapeBrowser->SetTapeInterface(m.tape.get());
    }
    // Set for every model, so the Mato's browser is marked unavailable.
    if (links.tapeBrowser)
        links.tapeBrowser->SetAvailable(model != kModelMato);
    if (links.view)
        links.view->EnableTapeBrowser(model != kModelMato);

    if (model != kModelConsul2717)
        m.systemPio->SetVideoModeRequest(1);   // video mode 0, applied by the refresh tick

    m.romSize = romKB * 1024;
    // With no ROM read, the load is skipped. Otherwise the buffer's FFh fill pads an image shorter
    // than romSize, such as 2048 bytes in a 4096-byte ROM.
    if (romBytes > 0)
        m.memory->LoadRom(rom.data(), m.romSize);

    if (links.view)
        links.view->ShowModel(model);
    // Attached last, once the processor and map are complete.
    if (links.debugger)
        links.debugger->AttachMachine(m.cpu.get(), m.memory.get(), model);
}

void ReleaseSoundDriver(Machine& m)
{
    if (!m.sound)
        return;
    // Every source's callback is emptied before the reset, so no source is left feeding the
    // deleted driver.
    m.sound->SetGeneratorCallback({});
    if (m.systemPio)
        m.systemPio->SetSoundCallback({});
    if (m.tape)
        m.tape->SetSoundCallback({});
    if (m.musica)
        m.musica->SetOutputCallback({});
    if (m.timer)
        m.timer->SetSoundCallback({});
    m.sound.reset();
}
