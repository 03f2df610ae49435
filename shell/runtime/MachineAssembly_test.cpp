// CreateMachine from the fixture settings: the devices on the bus, the clock listeners and the
// ROM rules of every model, and what a rebuild leaves standing.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RuntimeTestSupport.h"
#include "common/test_support.h"

namespace {

constexpr int kNone = -1;
// The ports each case looks at, in the order of Expected::types.
const uint8_t kPorts[] = {0x84, 0x87, 0xF4, 0x4C, 0x4F, 0x7C, 0x7F, 0x5C, 0x5F, 0x1C, 0x1F,
                          0xF0, 0xF3, 0x6D, 0x6C, 0x2C, 0x2F, 0x3C, 0x3F, 0x50};

struct BusCase {
    const char* name;
    int model;
    std::map<std::string, std::string> modelAttributes;   // on the model's own element
    bool videoCpuInterrupt;
    bool boards;   // "mh102" and "apu8231"
    std::vector<int> types;   // the device type answering each port of kPorts, or kNone
    int tapeVersion;          // kNone without a tape interface
    bool usartClockBound;     // the timer board's baud clock drives the tape's transmitter
};

const int S = kDeviceSystemPio, G = kDeviceGpio, I = kDeviceIms2, T = kDeviceTimer, P = kDeviceTape,
          M = kDeviceMemoryPaging, V = kDeviceScreen, X = kDeviceMultiplier, A = kDeviceApu, _ = kNone;

const BusCase kBusCases[] = {
    //                                                              84 87 F4 4C 4F 7C 7F 5C 5F 1C 1F F0 F3 6D 6C 2C 2F 3C 3F 50
    {"Pmd851", kModelPmd851, {{"tape-if", "v1"}}, false, false, {S, S, S, G, G, I, I, T, T, P, P, _, _, _, _, _, _, _, _, _}, 0, false},
    {"Pmd851Version2", kModelPmd851, {{"tape-if", "v2"}}, false, false, {S, S, S, G, G, I, I, T, T, P, P, _, _, _, _, _, _, _, _, _}, 1, false},
    {"Pmd852", kModelPmd852, {}, false, false, {S, S, S, G, G, I, I, T, T, P, P, _, _, _, _, _, _, _, _, _}, 1, true},
    {"Pmd852AWith256k", kModelPmd852A, {{"ram256k", "true"}}, false, false, {S, S, S, G, G, I, I, T, T, P, P, _, _, M, _, _, _, _, _, _}, 1, true},
    {"Pmd853WithBoards", kModelPmd853, {{"ram256k", "true"}}, true, true, {S, S, S, G, G, I, I, T, T, P, P, _, _, M, V, X, X, A, A, _}, 1, true},
    {"Pmd853Plain", kModelPmd853, {{"tape-if", "v1"}}, false, false, {S, S, S, G, G, I, I, T, T, P, P, _, _, _, _, _, _, _, _, _}, 0, true},
    // the boards, the video interrupt port and 256 KB are read on the PMD 85 models only
    {"Mato", kModelMato, {{"ram256k", "true"}}, true, true, {S, S, S, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _}, kNone, false},
    {"Alfa", kModelAlfa, {}, true, true, {S, S, S, G, G, I, I, T, T, _, _, P, P, _, _, _, _, _, _, _}, 0, false},
    {"Alfa2", kModelAlfa2, {{"tape-if", "v1"}}, false, false, {S, S, S, G, G, I, I, T, T, _, _, P, P, _, _, _, _, _, _, _}, 1, true},
    {"Consul2717", kModelConsul2717, {}, true, true, {S, S, S, G, G, _, _, T, T, P, P, _, _, _, _, _, _, _, _, _}, 1, true},
};

class Bus : public ::testing::TestWithParam<BusCase> {
protected:
    void SetUp() override
    {
        const BusCase& c = GetParam();
        root = LoadFixtureSettings(doc, c.model);
        pugi::xml_node own = ModelElement(root, c.model);
        for (const auto& [name, value] : c.modelAttributes) {
            pugi::xml_attribute attribute = own.attribute(name.c_str());
            if (!attribute)
                attribute = own.append_attribute(name.c_str());
            attribute.set_value(value.c_str());
        }
        root.child("Screen").attribute("video-cpu-interrupt").set_value(c.videoCpuInterrupt);
        root.child("Other").attribute("mh102").set_value(c.boards);
        root.child("Other").attribute("apu8231").set_value(c.boards);
        m.screen = std::make_unique<ScreenPMD85>(ScreenPMD85::kSize100);
        links.tapeBrowser = &browser;
        CreateMachine(m, root, {}, links);
    }

    pugi::xml_document doc;
    pugi::xml_node root;
    FakeTapeBrowser browser;
    AssemblyLinks links;
    Machine m;
};

TEST_P(Bus, AnswersEachPortWithTheModelsDevice)
{
    const BusCase& c = GetParam();
    ASSERT_EQ(std::size(kPorts), c.types.size());
    for (size_t i = 0; i < c.types.size(); ++i) {
        PeripheralDevice* device = m.cpu->FindIoDevice(kPorts[i]);
        const int type = device ? device->GetType() : kNone;
        EXPECT_EQ(type, c.types[i]) << "port " << std::hex << int(kPorts[i]);
    }
    // Devices that applying the settings adds later come after these in the match order: one
    // that also decodes 84h does not take it from the system port.
    IfMultiplier later;
    m.cpu->AddIoDevice(0x04, 0x0C, &later, false);
    EXPECT_EQ(m.cpu->FindIoDevice(0x84), m.systemPio.get());
    EXPECT_EQ(m.cpu->FindIoDevice(0x54), &later);
}

TEST_P(Bus, ClocksItsTimedDevicesAndWiresTheTape)
{
    const BusCase& c = GetParam();
    ChipCpu8080P& cpu = *m.cpu;
    m.memory->Reset();
    m.memory->EndReset();

    // The system port's tones: the 4 kHz tone on port C bit 1 moves the speaker every 256
    // cycles; the Mato has no tones.
    cpu.Memory().WriteByte(0x0000, 0x00);
    m.systemPio->WritePort(0x87, 0x80, 0);   // all outputs
    m.systemPio->WritePort(0x86, 0x02, 0);
    const uint32_t before = m.systemPio->StatusLights() & SystemPIO::kLightSpeaker;
    bool toggled = false;
    for (int i = 0; i < 200 && !toggled; ++i) {
        cpu.PC = 0x0000;   // NOPs in RAM
        cpu.Execute();
        toggled = (m.systemPio->StatusLights() & SystemPIO::kLightSpeaker) != before;
    }
    EXPECT_EQ(toggled, c.model != kModelMato);

    if (c.tapeVersion == kNone) {
        EXPECT_FALSE(m.timer);
        EXPECT_FALSE(m.tape);
        return;
    }
    // The timer board counts the processor clock on counter 1.
    m.timer->WritePort(0x5F, 0x70, 0);   // counter 1, LSB then MSB, mode 0
    m.timer->WritePort(0x5D, 0x00, 0);
    m.timer->WritePort(0x5D, 0x10, 0);
    for (int i = 0; i < 100; ++i) {
        cpu.PC = 0x0000;
        cpu.Execute();
    }
    m.timer->WritePort(0x5F, 0x40, 0);   // latch counter 1
    const int count = m.timer->ReadPort(0x5D, 0) | m.timer->ReadPort(0x5D, 0) << 8;
    EXPECT_LT(count, 0x1000);

    // The tape interface is clocked: a fast block reaches the machine on its first phase flip,
    // through the receiver on version 1 and as the signal on DSR on version 2.
    const uint8_t status = c.model == kModelAlfa || c.model == kModelAlfa2 ? 0xF1 : 0x1D;
    const uint8_t dsrBefore = m.tape->ReadPort(status, 0) & 0x80;
    bool dsrMoved = false;
    const uint8_t block[] = {0x42, 0x42, 0x42};
    m.tape->StartBlock(block, 3, IifTape::HeaderRecord::kNo, IifTape::FastLoad::kOn, IifTape::StartedBy::kUser);
    for (int i = 0; i < 1000; ++i) {
        cpu.PC = 0x0000;
        cpu.Execute();
        dsrMoved = dsrMoved || (m.tape->ReadPort(status, 0) & 0x80) != dsrBefore;
    }
    if (c.tapeVersion == 0)
        EXPECT_TRUE(m.tape->RxRdy());
    else
        EXPECT_TRUE(dsrMoved);

    // The timer's baud clock moves a byte out of the transmitter on the models that wire it.
    // (Version 1 clocks the transmitter from the tape phase itself.)
    if (c.tapeVersion == 1) {
        m.tape->StartBlock(nullptr, 0, IifTape::HeaderRecord::kNo, IifTape::FastLoad::kOff,
                           IifTape::StartedBy::kUser);
        m.tape->WritePort(status, 0xCD, 0);   // asynchronous, clock x1
        m.tape->WritePort(status, 0x37, 0);
        m.tape->WritePort(status - 1, 0x12, 0);
        m.timer->WritePort(0x5F, c.model == kModelConsul2717 ? 0x36 : 0x76, 0);
        const uint8_t counter = c.model == kModelConsul2717 ? 0x5C : 0x5D;
        m.timer->WritePort(counter, 16, 0);
        m.timer->WritePort(counter, 0, 0);
        for (int i = 0; i < 200; ++i) {
            cpu.PC = 0x0000;
            cpu.Execute();
        }
        EXPECT_EQ((m.tape->ReadPort(status, 0) & 0x01) != 0, c.usartClockBound);
    }
}

TEST_P(Bus, HandsTheTapeInterfaceToTheBrowserAndClearsItBeforeItGoes)
{
    const BusCase& c = GetParam();
    browser.interfaces.clear();
    // The browser unbinds itself from the interface it is given none for: the old interface
    // must still be there then.
    CreateMachine(m, root, {}, links);
    const bool hasTape = c.tapeVersion != kNone;
    const std::vector<IifTape*> expected =
        hasTape ? std::vector<IifTape*>{nullptr, m.tape.get()} : std::vector<IifTape*>{};
    EXPECT_EQ(browser.interfaces, expected);
    EXPECT_EQ(browser.available, hasTape);
}

std::string BusName(const ::testing::TestParamInfo<BusCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Models, Bus, ::testing::ValuesIn(kBusCases), BusName);

// ---- ROM rules ----

struct RomCase {
    const char* name;
    int model;
    int fileBytes;     // -1: no file
    int givenBytes;    // 0: none
    int wantRomSize;
    int wantImageBytes;   // bytes of the image in the ROM; FFh beyond
};

class RomRules : public ::testing::TestWithParam<RomCase> {};

TEST_P(RomRules, SizeTheMonitorRom)
{
    const RomCase& c = GetParam();
    TempDir dir;
    pugi::xml_document doc;
    pugi::xml_node root = LoadFixtureSettings(doc, c.model);
    const std::string romPath = dir / "monitor.rom";
    // Byte i of an image is its low byte + 1 (file) or + 2 (given), never FFh at the start.
    if (c.fileBytes >= 0) {
        std::string bytes(c.fileBytes, 0);
        for (int i = 0; i < c.fileBytes; ++i)
            bytes[i] = char((i + 1) % 255);
        WriteWholeFile(romPath, bytes);
    }
    ModelElement(root, c.model).child("RomFile").text().set(romPath.c_str());
    std::vector<uint8_t> given(c.givenBytes);
    for (int i = 0; i < c.givenBytes; ++i)
        given[i] = uint8_t((i + 2) % 255);

    Machine m;
    CreateMachine(m, root, {}, {}, given);
    EXPECT_EQ(m.romSize, c.wantRomSize);
    EXPECT_EQ(m.memory->RomSize(), c.wantRomSize);
    const uint8_t* rom = m.memory->RomData();
    const bool fromGiven = c.givenBytes >= kMinGivenRomSize;
    if (c.wantImageBytes > 0) {
        for (int i : {0, c.wantImageBytes - 1})
            EXPECT_EQ(rom[i], uint8_t((i + (fromGiven ? 2 : 1)) % 255)) << i;
    }
    if (c.wantImageBytes < c.wantRomSize) {
        EXPECT_EQ(rom[c.wantImageBytes], 0xFF);
        EXPECT_EQ(rom[c.wantRomSize - 1], 0xFF);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RomRules, ::testing::Values(
    RomCase{"TwoKBecomeFour", kModelPmd851, 2048, 0, 4096, 2048},
    RomCase{"FiveKStayFive", kModelPmd851, 5120, 0, 5120, 5120},
    RomCase{"PartKilobytesRoundUp", kModelPmd852A, 6000, 0, 6144, 6000},
    RomCase{"LongFileIsCut", kModelAlfa, 20000, 0, 16384, 16384},
    RomCase{"MissingFileIsAllFF", kModelPmd851, -1, 0, 4096, 0},
    RomCase{"MissingFilePmd853", kModelPmd853, -1, 0, 8192, 0},
    RomCase{"MissingFileMato", kModelMato, -1, 0, 16384, 0},
    RomCase{"MissingFileConsul", kModelConsul2717, -1, 0, 16384, 0},
    RomCase{"Pmd853AlwaysEight", kModelPmd853, 2048, 0, 8192, 2048},
    RomCase{"GivenRomReplacesTheFile", kModelPmd851, 2048, 16384, 16384, 16384},
    RomCase{"ShortGivenRomIsIgnored", kModelPmd851, 5120, 3072, 5120, 5120}),
    [](const ::testing::TestParamInfo<RomCase>& info) { return std::string(info.param.name); });

TEST(CreateMachine, AnUnknownModelNameKeepsTheModel)
{
    pugi::xml_document doc;
    pugi::xml_node root = LoadFixtureSettings(doc, kModelPmd853);
    Machine m;
    CreateMachine(m, root, {}, {});
    EXPECT_EQ(m.model, kModelPmd853);
    root.child("Model").attribute("current").set_value("Model-4");
    CreateMachine(m, root, {}, {});
    EXPECT_EQ(m.model, kModelPmd853);
    ASSERT_TRUE(m.cpu);
}

TEST(CreateMachine, MissingSectionsReadAsDefaults)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Zoravex");
    Machine m;
    CreateMachine(m, root, {}, {});
    EXPECT_EQ(m.model, kModelPmd851);
    EXPECT_EQ(m.romSize, 4096);
    EXPECT_EQ(m.tape->GetType(), kDeviceTape);
}

TEST(CreateMachine, PmdTimingIsOffWithNoCpuBreaking)
{
    pugi::xml_document doc;
    pugi::xml_node root = LoadFixtureSettings(doc, kModelPmd852A);
    Machine m;
    CreateMachine(m, root, {}, {});
    EXPECT_TRUE(m.cpu->PmdTiming());
    AssemblyOptions options;
    options.noCpuBreaking = true;
    CreateMachine(m, root, options, {});
    EXPECT_FALSE(m.cpu->PmdTiming());
}

TEST(CreateMachine, RequestsVideoModeZeroExceptOnTheConsul)
{
    for (int model : {kModelPmd851, kModelMato, kModelConsul2717}) {
        pugi::xml_document doc;
        Machine m;
        CreateMachine(m, LoadFixtureSettings(doc, model), {}, {});
        EXPECT_EQ(m.systemPio->VideoModeRequest(), model == kModelConsul2717 ? 0u : 1u) << model;
    }
}

TEST(CreateMachine, RebuildKeepsTheScreenAndSoundAndClearsTheVideoInterrupt)
{
    pugi::xml_document doc;
    pugi::xml_node root = LoadFixtureSettings(doc, kModelPmd852A);
    root.child("Screen").attribute("video-cpu-interrupt").set_value(true);
    Machine m;
    m.screen = std::make_unique<ScreenPMD85>(ScreenPMD85::kSize100);
    ScreenPMD85* screen = m.screen.get();
    CreateMachine(m, root, {}, {});
    m.cpu->FindIoDevice(0x6C)->WritePort(0x6C, 0xC0, 0);   // interrupt on
    ASSERT_TRUE(screen->VideoInterruptEnabled());

    CreateMachine(m, root, {}, {});
    EXPECT_EQ(m.screen.get(), screen);
    EXPECT_FALSE(screen->VideoInterruptEnabled());
    EXPECT_EQ(screen->GetState() & 0x07, 0x07);
}

TEST(CreateMachine, DetachesAndDeletesTheDevicesOnTheBoardsBeforeTheBoards)
{
    pugi::xml_document doc;
    pugi::xml_node root = LoadFixtureSettings(doc, kModelPmd852A);
    Machine m;
    CreateMachine(m, root, {}, {});
    JoyConfig keys;
    keys.type = JoyConfig::kKeys;
    m.joystick = std::make_unique<Joy4004482>(m.gpio.get(), Joy4004482::kPortAOnly, &keys);
    m.bt100 = std::make_unique<Bt100>(m.gpio.get(), 1);
    m.gc01 = std::make_unique<Gc01>(m.ims2.get());

    CreateMachine(m, root, {}, {});
    // The joystick is gone with its board; the printers stay, forgetting theirs.
    EXPECT_FALSE(m.joystick);
    ASSERT_TRUE(m.bt100);
    ASSERT_TRUE(m.gc01);
    m.bt100.reset();   // forgot the old board: nothing of the new one is touched
    m.gc01.reset();
    // The new board's port A reads its own input again.
    m.gpio->WritePort(0x4F, 0x9B, 0);
    m.gpio->SetPortInput(0, 0x5A);
    EXPECT_EQ(m.gpio->ReadPort(0x4C, 0), 0x5A);
}

// The printer window draws from a device that hangs on a board: it is told to forget it while
// the old machine still stands, on a rebuild and when the runtime goes.
TEST(CreateMachine, ThePrinterWindowForgetsItsDeviceWhileTheMachineStillStands)
{
    struct Window : PrinterOutputHook {
        void SetDevice(PrinterDevice* device) override
        {
            calls.push_back(device);
            boardStood.push_back(machine && machine->gpio);
        }
        Machine* machine = nullptr;
        std::vector<PrinterDevice*> calls;
        std::vector<bool> boardStood;
    } window;
    pugi::xml_document doc;
    pugi::xml_node root = LoadFixtureSettings(doc, kModelPmd852A);
    {
        Runtime runtime;
        runtime.SetSettings(root);
        runtime.SetPrinterOutput(&window);
        window.machine = &runtime.GetMachine();
        runtime.CreateMachine();
        EXPECT_TRUE(window.calls.empty());   // nothing stood before
        runtime.CreateMachine();
        EXPECT_EQ(window.calls, std::vector<PrinterDevice*>{nullptr});
    }
    EXPECT_EQ(window.calls, (std::vector<PrinterDevice*>{nullptr, nullptr}));
    EXPECT_EQ(window.boardStood, (std::vector<bool>{true, true}));
}

}  // namespace
