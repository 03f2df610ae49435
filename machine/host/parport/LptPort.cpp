/*
 * Keeps one process-wide parallel port state behind a mutex: the configured LPT number, a base
 * address that is only stored, and the descriptor of a claimed ppdev device. LptInitFrom only
 * records number and base. LptOpen and LptOpenConfigured close any held descriptor, then open
 * /dev/parport(n-1), ask for exclusive access and claim it. The register calls check the
 * descriptor under the lock and do nothing, or read 0, while it is -1, so they may run before any
 * open or after a failed one. LptClose and LptDone release the claim and close the descriptor.
 */
#include "LptPort.h"

#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "common/settings_xml.h"

namespace {

// fd is -1 whenever no claimed port is held; every register access and CloseLocked test it before
// touching the device.
struct LptState {
    std::mutex lock;
    int fd = -1;
    int number = kLptDefaultNumber;
    int base = kLptDefaultBase;
};

// A function-local static is built on first use, so every caller shares one instance whatever the
// order in which they first call.
LptState& State()
{
    static LptState state;
    return state;
}

// The caller must hold s.lock. The claim is released before the descriptor is closed, and fd is
// set to -1 so a second call does nothing.
void CloseLocked(LptState& s)
{
    if (s.fd < 0)
        return;
    ioctl(s.fd, PPRELEASE);
    close(s.fd);
    s.fd = -1;
}

}  // namespace

bool ParseLptPort(std::string_view text, int& number, int& base)
{
    const std::string copy(text);
    int n = 0;
    unsigned int b = 0;
    // sscanf needs a NUL-terminated string, hence the copy. Both fields must be read: "2,278"
    // gives n = 2 and b = 278h, while "2", "" or "x,278" read fewer than 2 and leave number and
    // base untouched.
    if (std::sscanf(copy.c_str(), "%d,%X", &n, &b) != 2)
        return false;
    number = n;
    // Only the low 16 bits are kept, so "1,12378" gives base 2378h.
    base = int(b & 0xFFFF);
    return true;
}

std::string LptDevicePath(int number)
{
    // LPT numbers count from 1 and ppdev devices from 0: LPT1 is "/dev/parport0", LPT3 is
    // "/dev/parport2".
    return "/dev/parport" + std::to_string(number - 1);
}

bool LptInitFrom(pugi::xml_node printer)
{
    LptState& s = State();
    std::string text;
    // A missing attribute leaves text empty, which ParseLptPort rejects, so LPT1 at 378h applies.
    XmlReadString(printer, "lpt-port", text);
    int number = kLptDefaultNumber, base = kLptDefaultBase;
    if (!ParseLptPort(text, number, base)) {
        number = kLptDefaultNumber;
        base = kLptDefaultBase;
    }
    std::lock_guard guard(s.lock);
    s.number = number;
    s.base = base;
    return true;
}

bool LptInit()
{
    return LptInitFrom(XmlFindNode(SettingsNodes, "Printer"));
}

void LptDone()
{
    LptClose();
}

bool LptOpen(int number, int base)
{
    LptState& s = State();
    std::lock_guard guard(s.lock);
    // Any old port is released first, and number and base are stored before any check, so after a
    // failed open LptGetNumber reports the requested number and LptIsReady is false.
    CloseLocked(s);
    s.number = number;
    s.base = base;
    if (number < 1)
        return false;
    // O_CLOEXEC keeps the descriptor out of processes started by exec.
    const int fd = open(LptDevicePath(number).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Exclusive, as the Windows device was opened without sharing; the claim decides.
    ioctl(fd, PPEXCL);
    // A failed claim closes the descriptor and leaves s.fd at -1, so the port reads as not ready.
    if (ioctl(fd, PPCLAIM) != 0) {
        close(fd);
        return false;
    }
    s.fd = fd;
    return true;
}

bool LptOpenConfigured()
{
    // The values are copied under the lock, which is released before LptOpen takes the same
    // std::mutex; std::mutex is not recursive, so holding it across the call would deadlock.
    int number, base;
    {
        LptState& s = State();
        std::lock_guard guard(s.lock);
        number = s.number;
        base = s.base;
    }
    return LptOpen(number, base);
}

void LptClose()
{
    LptState& s = State();
    std::lock_guard guard(s.lock);
    CloseLocked(s);
}

int LptGetBase()
{
    LptState& s = State();
    std::lock_guard guard(s.lock);
    return s.base;
}

int LptGetNumber()
{
    LptState& s = State();
    std::lock_guard guard(s.lock);
    return s.number;
}

bool LptIsReady()
{
    LptState& s = State();
    std::lock_guard guard(s.lock);
    return s.fd >= 0;
}

void LptWriteData(uint8_t value)
{
    LptState& s = State();
    std::lock_guard guard(s.lock);
    if (s.fd < 0)
        return;
    unsigned char v = value;
    ioctl(s.fd, PPWDATA, &v);
}

void LptWriteControl(uint8_t value)
{
    LptState& s = State();
    std::lock_guard guard(s.lock);
    if (s.fd < 0)
        return;
    // ppdev takes the four output lines only; bit 5, the data direction, has its own call.
    int reverse = (value & 0x20) ? 1 : 0;
    ioctl(s.fd, PPDATADIR, &reverse);
    unsigned char v = value & 0x0F;
    ioctl(s.fd, PPWCONTROL, &v);
}

uint8_t LptReadStatus()
{
    LptState& s = State();
    std::lock_guard guard(s.lock);
    if (s.fd < 0)
        return 0;
    unsigned char v = 0;
    // A failed status read gives 0, the same as a closed port.
    if (ioctl(s.fd, PPRSTATUS, &v) != 0)
        return 0;
    return v;
}
