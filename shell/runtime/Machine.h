#pragma once
// The emulated machine as the shell holds it: one pointer per device, null while the device is
// absent. CreateMachine (MachineAssembly.h) builds the processor, the memory map, the system
// port and the interface boards of a model; applying the settings creates the rest on them.
// The screen renderer and the sound driver live across rebuilds.
//
// Threads: the objects are used on the emulation thread under the runtime's CPU mutex; the GUI
// thread creates, deletes and rewires them only while it holds that mutex or the emulation is
// stopped (Runtime::LockMachine).

#include <cstdint>
#include <memory>

#include "Bt100.h"
#include "Centronics.h"
#include "ChipCpu8080.h"
#include "ChipMemory.h"
#include "Gc01.h"
#include "IfAPU.h"
#include "IfMultiplier.h"
#include "IfMusica.h"
#include "IifGPIO.h"
#include "IifIMS2.h"
#include "IifTape.h"
#include "IifTimer.h"
#include "Joy4004482.h"
#include "Mif85.h"
#include "Minigraf0507.h"
#include "MouseBase.h"
#include "Pmd32.h"
#include "RaomModule.h"
#include "Recording.h"
#include "RomModule.h"
#include "ScreenPMD85.h"
#include "SoundDriver.h"
#include "SystemPIO.h"
#include "XY41xx.h"
#include "settings/logic/model_index.h"

// The names the settings give the models, by index.
extern const char* const kModelNames[kModelCount];

struct Machine {
    int model = kModelPmd851;

    // Rebuilt by CreateMachine
    std::unique_ptr<ChipMemory> memory;
    std::unique_ptr<ChipCpu8080P> cpu;
    std::unique_ptr<SystemPIO> systemPio;
    std::unique_ptr<IifGPIO> gpio;
    std::unique_ptr<IifIMS2> ims2;
    std::unique_ptr<IifTimer> timer;
    std::unique_ptr<IifTape> tape;
    std::unique_ptr<IfMultiplier> multiplier;
    std::unique_ptr<IfAPU> apu;
    int romSize = 0;                    // monitor ROM size in bytes as the map holds it
    bool videoCpuInterrupt = false;     // "video-cpu-interrupt": the screen on port 6Ch
    bool compatibilityMode = false;     // PMD 85-3 compatibility trap at E04Ch

    // Live across rebuilds; created by applying the settings (or by the tests)
    std::unique_ptr<ScreenPMD85> screen;
    std::unique_ptr<SoundDriver> sound;

    // Created by applying the settings on the boards above; CreateMachine detaches or deletes
    // those that hang on the boards it replaces.
    std::unique_ptr<MouseBase> mouse;
    std::unique_ptr<Joy4004482> joystick;
    std::unique_ptr<Pmd32> pmd32;
    std::unique_ptr<IfMusica> musica;
    std::unique_ptr<Mif85> mif85;
    std::unique_ptr<RomModule> romModule;
    std::unique_ptr<RomMegaModule> romMegaModule;
    std::unique_ptr<RaomModule> raomModule;
    bool raomFailureTold = false;       // the running module's failed write-back was shown once
    std::unique_ptr<Bt100> bt100;
    std::unique_ptr<Bt100Lpt> bt100Lpt;
    std::unique_ptr<XY41xx> xy41xx;
    std::unique_ptr<Minigraf0507> minigraf;
    std::unique_ptr<Gc01> gc01;
    std::unique_ptr<Centronics> centronics;
    std::unique_ptr<CentronicsFile> centronicsFile;
    std::unique_ptr<Recording> recorder;

    // The memory map as the device on port 6Dh (the 256 KB maps), else none.
    PeripheralDevice* PagingDevice() const { return dynamic_cast<PeripheralDevice*>(memory.get()); }
};
