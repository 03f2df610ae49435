#include "RaomModule.h"

#include "common/output_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr uint8_t kFillSeekFailed = 0xAA;
constexpr uint8_t kFillReadFailed = 0xCC;
constexpr uint8_t kFillPastEnd = 0x55;
}  // namespace

RaomModule::RaomModule(int version)
    : version(version == 1 ? 1 : 0),
      rom(this->version == 1 ? 262144 : 65536, 0xFF),
      ramSize(this->version == 1 ? 262144 : 196608),
      window(kWindowSize, 0)
{
}

RaomModule::~RaomModule()
{
    CloseFile();
}

void RaomModule::Reset()
{
    ChipPIO8255::Reset(false);
}

bool RaomModule::LoadRomPages(int slot, int count, const uint8_t* data)
{
    if (!data || count < 1 || slot < 0 || slot >= RomSizeKB() || count > RomSizeKB() - slot)
        return false;
    std::memcpy(rom.data() + size_t(slot) * 1024, data, size_t(count) * 1024);
    return true;
}

void RaomModule::ClearRom()
{
    std::fill(rom.begin(), rom.end(), uint8_t(0xFF));
}

void RaomModule::WritePort(uint8_t port, uint8_t value, int clock)
{
    switch (port & 0xFC) {
    case 0x98:
    case 0xF8:
        Write(port & 3, value);
        break;
    case 0x88:
    case 0xE8:
        if ((port & 3) == 0)
            WriteData(value);
        break;
    default:
        break;
    }
}

uint8_t RaomModule::ReadPort(uint8_t port, int clock)
{
    if (port == 0xF8) {
        uint32_t address = Address();
        return address < rom.size() ? rom[address] : 0xFF;
    }
    if ((port & 0xFC) == 0x98 || (port & 0xFC) == 0xF8)
        return Read(port & 3);
    if (port == 0x88 || port == 0xE8)
        return ReadData();
    return 0xFF;
}

// Formed from the levels the 8255 presents; the control word's bits 4-6 tell whether port A is a
// mode-0 output (000b) or a mode-0 input (001b).
uint32_t RaomModule::Address() const
{
    uint32_t a = GetOutput(0), b = GetOutput(1), c = GetOutput(2);
    int groupA = (Control() >> 4) & 7;
    if (version == 1)
        return b | (c << 8) | (groupA == 0 ? a << 16 : 0);
    uint32_t address = a | (b << 8) | (c << 16);
    return groupA == 1 ? address >> 8 : address;
}

uint8_t RaomModule::ReadData()
{
    uint32_t address = Address();
    if (version == 0) {
        if (address < 0x10000)
            return rom[address];
        address -= 0x10000;
    }
    if (address >= ramSize || fd < 0)
        return 0xFF;
    SelectWindow(address);
    return window[address & (kWindowSize - 1)];
}

void RaomModule::WriteData(uint8_t value)
{
    if (fd < 0)
        return;
    uint32_t address = Address();
    if (version == 0) {
        if (address < 0x10000)
            return;   // ROM
        address -= 0x10000;
    }
    if (address >= ramSize)
        return;
    SelectWindow(address);
    window[address & (kWindowSize - 1)] = value;
    dirty = true;
}

void RaomModule::SelectWindow(uint32_t ramAddress)
{
    uint32_t offset = ramAddress & ~uint32_t(kWindowSize - 1);
    if (offset == windowOffset)
        return;
    WriteBack();
    windowOffset = offset;
    LoadWindow();
}

void RaomModule::LoadWindow()
{
    dirty = false;
    windowLoaded = false;
    if (lseek(fd, off_t(windowOffset), SEEK_SET) < 0) {
        std::fill(window.begin(), window.end(), kFillSeekFailed);
        return;
    }
    size_t got = 0;
    while (got < window.size()) {
        ssize_t n = read(fd, window.data() + got, window.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::fill(window.begin(), window.end(), kFillReadFailed);
            return;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    std::fill(window.begin() + std::ptrdiff_t(got), window.end(), kFillPastEnd);
    windowLoaded = true;
}

void RaomModule::WriteBack()
{
    if (!dirty || fd < 0)
        return;
    if (!windowLoaded) {
        // The file's bytes never reached this window: writing it would replace them with the
        // fill pattern. The changes made in it are lost, which the user is told.
        dirty = false;
        error.store(int(RaomError::kWriteBack));
        return;
    }
    if (lseek(fd, off_t(windowOffset), SEEK_SET) < 0) {
        error.store(int(RaomError::kWriteBack));
        return;   // stays dirty
    }
    size_t done = 0;
    while (done < window.size()) {
        ssize_t n = write(fd, window.data() + done, window.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error.store(int(RaomError::kWriteBack));
            return;
        }
        done += size_t(n);
    }
    dirty = false;
}

bool RaomModule::OpenFile(const std::string& path)
{
    CloseFile();
    fileName = path;
    if (path.empty())
        return false;
    // The window is written back on the emulation thread, which never waits: a device is opened
    // and written without waiting (a regular file is not affected), and a write-back it does not
    // take at once is a failed one.
    // Held under the lock the PMD 32 holds its images under, so that no writer of the suite
    // replaces or appends to the image while the module keeps its RAM there. An image that
    // another holds is not opened; a file system without locks has nothing to hold.
    fd = OpenForUpdate(path, UpdateOpen::kExisting, true);
    if (fd < 0)
        return false;
    windowOffset = 0;
    LoadWindow();
    return true;
}

void RaomModule::CloseFile()
{
    if (fd < 0)
        return;
    WriteBack();
    if (close(fd) != 0 && errno != EINTR)
        error.store(int(RaomError::kWriteBack));
    fd = -1;
    dirty = false;
}
