#pragma once
// RAOM cartridge module: ROM and a file-backed RAM behind an 8255 whose ports form a 24-bit
// address. Ports (low byte of the port number):
//   98h-9Bh and F8h-FBh: the 8255's registers 0-3, except that reading F8h gives the ROM byte
//   at the address (FFh beyond the ROM);
//   88h and E8h: the data port, reading or writing the RAM (on version 0 the ROM below 10000h).
// Version 0 ("QERN"): 64 KB ROM, 192 KB RAM after it; address = A + B x 256 + C x 65536, or,
// with port A an input, B + C x 256.
// Version 1 ("MOLV"): 256 KB ROM, 256 KB RAM; address = B + C x 256, plus A x 65536 while port A
// is an output.
//
// The RAM lives in the backing file and is seen through a 16 KB window, written back when
// another window is needed or the file is closed. A window that could not be read (seek error:
// filled with AAh; read error: CCh) is never written over the file; bytes missing at the end of
// a short file read as 55h and are written back with the window. A failed write-back is kept as
// the module's error for the GUI to report.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ChipPIO8255.h"
#include "PeripheralDevice.h"

enum class RaomError : int {
    kNone = 0,
    kWriteBack = 1,   // RAM contents could not be written to the backing file
};

class RaomModule : public PeripheralDevice, public ChipPIO8255 {
public:
    static constexpr int kWindowSize = 16384;

    // version: 0 or 1, the settings' hardware version (anything else counts as 0)
    explicit RaomModule(int version);
    ~RaomModule() override;   // closes the file, writing a changed window back

    void WritePort(uint8_t port, uint8_t value, int clock) override;
    uint8_t ReadPort(uint8_t port, int clock) override;
    void Reset() override;
    int GetType() const override { return kDeviceRaomModule; }

    bool LoadRomPages(int slot, int count, const uint8_t* data);   // as RomModule::LoadPages
    void ClearRom();
    int RomSizeKB() const { return int(rom.size() / 1024); }
    int Version() const { return version; }

    // Opens an existing file for reading and writing (closing any open one first), holds it
    // under an exclusive lock until it is closed, and loads the window at offset 0; false when
    // nothing was opened (a file another holds under that lock among them). An empty name opens
    // nothing.
    bool OpenFile(const std::string& path);
    void CloseFile();
    bool HasFile() const { return fd >= 0; }
    // The name the last OpenFile was given, kept after the file is closed, so that a failure
    // can name its image.
    const std::string& FileName() const { return fileName; }

    // The failure since the last call, for the GUI thread; cleared by reading it.
    RaomError TakeError() { return RaomError(error.exchange(int(RaomError::kNone))); }

private:
    uint32_t Address() const;
    uint8_t ReadData();
    void WriteData(uint8_t value);
    void SelectWindow(uint32_t ramAddress);
    void LoadWindow();
    void WriteBack();

    int version;
    std::vector<uint8_t> rom;
    uint32_t ramSize;
    int fd = -1;
    std::string fileName;
    std::vector<uint8_t> window;
    uint32_t windowOffset = 0;
    bool dirty = false;
    bool windowLoaded = false;   // the window holds the file's bytes
    std::atomic<int> error{int(RaomError::kNone)};
};
