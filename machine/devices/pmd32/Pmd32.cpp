/*
 * Emulates the PMD 32 unit's side of a byte protocol on side A of the GPIO board. Writes to the
 * upper half of port C reach ReceiveByte, which takes each byte the computer outputs and feeds
 * Receive, a state machine that collects a command, its parameters and an XOR checksum.
 * ExecuteCommand turns the cycles it is given into steps of kStepClocks. Each step counts down,
 * and when the count ends and the computer has taken the last byte, StepSend offers the sync byte,
 * sends a reply byte or runs Execute. Execute works on host image files through pread and pwrite,
 * or, for the extended commands, on the SD-card folder. Connect and Disconnect hook and restore
 * the board's port C callbacks around each reset, and both the receiving and the sending path
 * share state, countdown, buffer and checksums.
 */
#include "Pmd32.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "IifGPIO.h"
#include "common/file_helpers.h"
#include "common/output_files.h"

namespace fs = std::filesystem;

namespace {

// The unit offers this byte while it waits for sync, and the computer must answer with it before a
// command; further copies ahead of a command are skipped.
constexpr uint8_t kSync = 0xAA;
// Sent after a request's checksum matched; for "C" it also starts the reply checksum.
constexpr uint8_t kAcceptedByte = 0x33;
// Sent when the checksum byte differs; the command is not executed and the unit waits for the next
// one.
constexpr uint8_t kChecksumErrorByte = 0x99;
// Fill byte of a formatted track and of a newly created image.
constexpr uint8_t kEmpty = 0xE5;
// Countdowns count steps of kStepClocks cycles; this one is loaded on Connect and when a control
// word leaves mode 2, where running out sends nothing.
constexpr int kIdleCountdown = 2048000;
// Steps between sync offers, and the wait after a reply ends: 100 x 102 = 10200 cycles.
constexpr int kSyncCountdown = 100;

std::string Slashes(std::string s)
{
    // Host paths are kept with "/" so that the root comparison in SetSdRoot and the root-prefix
    // strip in "G" see one kind of separator.
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// The extension of the last part of a path, without its dot; empty when there is none.
std::string ExtensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "a.b/disk" gives "", and "games/x.p32"
    // gives "p32".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

// Only space and tab separate words in images.cfg; CR and LF end a line before this is asked.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

// The ROM reads as FFh until SetRomFile loads one. The reset hooks disconnect before and reconnect
// after each board reset, so the port C hooks are installed afresh, and the callbacks they replace
// are kept for the destructor.
Pmd32::Pmd32(IifGPIO* board) : board(board)
{
    std::memset(rom, 0xFF, sizeof rom);
    if (board) {
        previousBefore = board->AttachPort(IifGPIO::kSideA, IifGPIO::kBeforeReset, MakeCallback<&Pmd32::Disconnect>(this));
        previousAfter = board->AttachPort(IifGPIO::kSideA, IifGPIO::kAfterReset, MakeCallback<&Pmd32::Connect>(this));
    }
}

Pmd32::~Pmd32()
{
    // Disconnect runs first so the port C callbacks are restored before the reset hooks; after
    // Detach the board is not touched at all.
    if (board) {
        Disconnect();
        board->AttachPort(IifGPIO::kSideA, IifGPIO::kBeforeReset, previousBefore);
        board->AttachPort(IifGPIO::kSideA, IifGPIO::kAfterReset, previousAfter);
    }
    for (int d = 0; d < kDrives; ++d)
        CloseImage(d);
}

// After this, Connect, Disconnect and the destructor leave the board alone; images still close in
// the destructor.
void Pmd32::Detach()
{
    board = nullptr;
    connected = false;
}

void Pmd32::Connect()
{
    // A second Connect would save its own callbacks as the previous ones, so it returns early.
    if (!board || connected)
        return;
    previousControl = board->AttachPortC(IifGPIO::kSideA, MakeCallback<&Pmd32::OnControlWord>(this));
    previousWrite = board->SetWriteClosure(ChipPIO8255::kPortCUpper, MakeCallback<&Pmd32::ReceiveByte>(this));
    connected = true;
    // The protocol restarts from idle: a mode 2 control word must come before any sync byte is
    // offered.
    state = kIdle;
    clockAccumulator = 0;
    activity.store(0, std::memory_order_relaxed);
    busy = false;
    countdown = kIdleCountdown;
}

void Pmd32::Disconnect()
{
    if (!board || !connected)
        return;
    board->AttachPortC(IifGPIO::kSideA, previousControl);
    board->SetWriteClosure(ChipPIO8255::kPortCUpper, previousWrite);
    connected = false;
}

void Pmd32::SetRomFile(const std::string& fileName)
{
    romFileName = fileName;
    uint8_t data[kRomSize];
    // When the read gives nothing the ROM keeps its contents; a short file replaces only its first
    // n bytes.
    const int n = ReadFileBlock(fileName, 0, kRomSize, data);
    if (n > 0)
        std::memcpy(rom, data, size_t(n));
}

void Pmd32::SetSdRoot(bool extra, const std::string& folder)
{
    extraCommands = extra;
    std::string root = Slashes(folder);
    // An empty folder stays empty instead of becoming "/".
    if (!root.empty() && root.back() != '/')
        root += '/';
    // The current folder and the listing are relative to the old root, so a new root drops both.
    if (root != card.Root()) {
        currentDir.clear();
        searching = false;
    }
    card.SetRoot(root);
}

void Pmd32::CloseImage(int d)
{
    // A drive out of range is ignored; fd -1 marks an empty drive for the sector calls, "G", "P"
    // and IsMounted.
    if (d < 0 || d >= kDrives)
        return;
    if (drives[d].fd >= 0)
        close(drives[d].fd);
    drives[d].fd = -1;
    drives[d].fileName.clear();
}

void Pmd32::SetWriteProtect(int d, bool flag)
{
    if (d >= 0 && d < kDrives)
        drives[d].writeProtect = flag;
}

uint8_t Pmd32::MountImage(int d, const std::string& fileName, bool writeProtect)
{
    return Mount(d, fileName, writeProtect, false);
}

uint8_t Pmd32::Mount(int d, const std::string& fileName, bool writeProtect, bool fromCard)
{
    if (d < 0 || d >= kDrives)
        return kBadDrive;
    CloseImage(d);
    // Standard geometry, 80 x 36 x 128 = 368640 bytes; without the extension it is the only one.
    uint8_t tracks = 80, sectors = 36, typeCode = 2;
    if (extraCommands) {
        const uint8_t status = LookupGeometry(fileName, tracks, sectors, typeCode);
        if (status != kOk) {
            // The computer is told why; an image the settings give opens as a standard one.
            if (fromCard)
                return status;
            tracks = 80;
            sectors = 36;
            typeCode = 2;
        }
    }
    Drive& drv = drives[d];
    drv.tracks = tracks;
    drv.sectors = sectors;
    drv.typeCode = typeCode;
    // Sectors are read and written on the emulation thread, which never waits: a device is opened
    // and used without waiting (a regular file is not affected), and a transfer it does not take
    // at once fails with its status. The drive holds its image locked, as the disk tools lock
    // theirs: neither changes an image under the other, and an image another program holds
    // cannot be mounted.
    drv.fd = OpenForUpdate(fileName, UpdateOpen::kExisting, true);
    if (drv.fd < 0)
        return kNotFound;
    // Stored with "/" for the root-prefix strip in "G" and for IsMounted.
    drv.fileName = Slashes(fileName);
    drv.writeProtect = writeProtect;
    return kOk;
}

uint8_t Pmd32::LookupGeometry(const std::string& fileName, uint8_t& tracks, uint8_t& sectors, uint8_t& typeCode) const
{
    if (!card.HasRoot())
        return kNoImagesCfg;
    const std::string cfgName = SdCardFolder::FindEntry(card.Root(), "images.cfg");
    // Read on the emulation thread, which never waits: only a regular file is taken.
    std::string text;
    const WholeFileRead read = cfgName.empty() ? WholeFileRead{} : ReadRegularFile(card.Root() + cfgName, text, kMaxImagesCfgSize);
    // The exchange only succeeds from kNotRefused, so once the GUI has taken the notice
    // (kRefusalTold) later refusals raise no new one.
    if (read.TooLarge()) {
        int none = kNotRefused;
        imagesCfgRefusal.compare_exchange_strong(none, kRefused);
        return kBadImagesCfg;
    }
    if (!read)
        return kNoImagesCfg;
    const std::string extension = ExtensionOf(fileName);

    size_t pos = 0;
    // Lines end at CR or LF; a CR LF pair leaves an empty line between them, which the blank test
    // skips.
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        const bool lastLine = end == std::string::npos;
        if (lastLine)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        // On the last line this moves pos past the text, which ends the loop.
        pos = end + 1;

        size_t i = 0;
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        // Blank lines and lines whose first non-blank character is "*" are comments.
        if (i == line.size() || line[i] == '*')
            continue;
        size_t wordEnd = i;
        while (wordEnd < line.size() && !IsBlank(line[wordEnd]))
            ++wordEnd;
        // Because this test comes before the extension match, a final one-word line fails the
        // lookup of every extension no earlier line matched.
        if (lastLine && wordEnd == line.size())
            return kBadImagesCfg;   // the file ends inside the first word
        // The word is matched against the extension without its dot, "p32" for "disk.p32".
        if (!EqualNoCase(line.substr(i, wordEnd - i), extension))
            continue;

        // Numbers follow, separated by blanks; the type code may be left out.
        auto number = [&line](size_t& at) {
            while (at < line.size() && IsBlank(line[at]))
                ++at;
            // -1 when no digit follows, so a missing track or sector count fails the range test
            // while a missing type becomes 2.
            if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at])))
                return -1;
            int value = 0;
            while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
                // Clamping keeps a long run of digits from overflowing; any clamped value fails
                // the range test.
                value = std::min(value * 10 + (line[at] - '0'), 100000);
                ++at;
            }
            return value;
        };
        size_t at = wordEnd;
        const int t = number(at);
        const int s = number(at);
        int c = number(at);
        if (c < 0)
            c = 2;
        // Accepted: 1 to 256 tracks, 1 to 64 sectors, type up to 3. "P32 80 36" gives 80, 36, 2;
        // "DSK 256 16 1" stores tracks as 0.
        if (t < 1 || t > 256 || s < 1 || s > 64 || c > 3)
            return kBadImagesCfg;
        tracks = uint8_t(t);   // 256 is kept as 0
        sectors = uint8_t(s);
        typeCode = uint8_t(c);
        return kOk;
    }
    // Also reached for a file with no entries at all.
    return kUnknownExtension;
}

bool Pmd32::TakeImagesCfgRefusal()
{
    // True only for the call that moves kRefused to kRefusalTold; the flag never goes back, so the
    // user is told once.
    int refused = kRefused;
    return imagesCfgRefusal.compare_exchange_strong(refused, kRefusalTold);
}

std::string Pmd32::ImagesCfgPath() const
{
    // Falls back to the plain name in the root, so the GUI can name the place where the file is
    // expected.
    const std::string cfgName = SdCardFolder::FindEntry(card.Root(), "images.cfg");
    return card.Root() + (cfgName.empty() ? std::string("images.cfg") : cfgName);
}

void Pmd32::OnControlWord(uint8_t control)
{
    if (!board)
        return;
    // Group A in mode 2 (the chip also takes 11b as mode 2): the unit raises /STB and /ACK
    // and starts offering the sync byte.
    if (control & 0x40) {
        // PC4 and PC6 are the unit's /STB and /ACK inputs; high leaves both inactive, so the
        // computer sees no byte.
        board->SetInputBit(2, 4, true);
        board->SetInputBit(2, 6, true);
        // The first sync byte goes out after kSyncCountdown steps.
        state = kWaitSync;
        countdown = kSyncCountdown;
    } else {
        // In any other mode the unit is idle, and Receive ignores the computer's bytes.
        state = kIdle;
        countdown = kIdleCountdown;
    }
}

void Pmd32::ReceiveByte()
{
    // Our own handshake pulses change port C too; they come back here while busy.
    if (!board || busy)
        return;
    // busy also makes CommandStep skip, so no reply byte is sent during a receive.
    busy = true;
    // PC7 low (/OBF) means the computer has a byte in port A's output latch; port C writes that
    // leave it high do nothing.
    if (!board->TestPortBit(2, 7)) {
        const uint8_t byte = board->GetPortOutput(0);
        board->SetInputBit(2, 6, false);   // /ACK empties the computer's output buffer
        board->SetInputBit(2, 6, true);
        Receive(byte);
    }
    busy = false;
}

void Pmd32::Send(uint8_t byte)
{
    // Callers reach this only with a board, which ExecuteCommand and ReceiveByte check.
    board->SetPortInput(0, byte);
    board->SetInputBit(2, 4, false);   // /STB latches it and sets IBF for the computer
    board->SetInputBit(2, 4, true);
}

bool Pmd32::IsExtension(uint8_t c) const
{
    // These commands are taken only while the SD-card extension is on; Receive drops them
    // otherwise.
    return c == 'G' || c == 'H' || c == 'K' || c == 'L' || c == 'M' || c == 'N' || c == 'P';
}

int Pmd32::FirstParameterState(uint8_t c) const
{
    // Maps a command to the state of its first parameter; commands with none go straight to the
    // checksum byte, and -1 for an unknown one sends Receive back to sync.
    switch (c) {
    case '*': case 0x40: case 'B': case 'K':
        return kChecksum;
    case 'C': case 'J': case 'U':
        return kAddressHigh;
    case 'F': case 'Q': case 'R': case 'S': case 'T': case 'W':
        return kDriveSector;
    case 'G': case 'H': case 'I': case 'P':
        return kDriveNumber;
    case 'L':
        return kListFlag;
    case 'M': case 'N':
        return kNameLength;
    default:
        return -1;
    }
}

void Pmd32::Receive(uint8_t byte)
{
    // The checksum starts as the command byte and takes every parameter and data byte; the
    // checksum byte itself is compared, not added. "R" (52h) with drive-sector 00h and track 01h
    // expects 53h.
    if (state >= kDriveSector && state <= kMountProtect)
        checksum ^= byte;
    switch (state) {
    case kWaitSync:
        if (byte == kSync)
            state = kWaitCommand;
        break;
    case kWaitCommand: {
        // Sync bytes repeated ahead of a command are skipped.
        if (byte == kSync)
            break;
        const int next = FirstParameterState(byte);
        if (next < 0 || (IsExtension(byte) && !extraCommands)) {
            state = kWaitSync;
            break;
        }
        command = byte;
        checksum = byte;
        state = next;
        break;
    }
    case kChecksum:
        // CommandStep sends the answer: 33h from kAccepted or 99h from kChecksumError.
        state = byte == checksum ? kAccepted : kChecksumError;
        break;
    case kDriveSector: {
        sector = byte & 0x3F;
        // Bit 7 is the drive's low bit and bit 6 its high one: C5h gives drive 3 and sector 5, 45h
        // drive 2, 85h drive 1.
        drive = (byte >> 6 & 1) * 2 + (byte >> 7 & 1);
        const bool writing = command == 'T' || command == 'W' || command == 'S' || command == 'F';
        // "F" lights the write indicator too.
        activity.store(drive + (writing ? 5 : 1), std::memory_order_relaxed);
        state = kTrack;
        break;
    }
    case kTrack:
        track = byte;
        if (command == 'T' || command == 'W' || command == 'S') {
            // "S" carries four sectors and one more byte (513); "T" and "W" carry one sector.
            byteCounter = command == 'S' ? 513 : kSectorSize;
            dataIndex = 0;
            state = kData;
        } else {
            state = kChecksum;
        }
        break;
    case kDriveNumber:
        drive = byte;
        // "H" has a write-protect byte and then a name; "G", "I" and "P" end with the checksum.
        state = command == 'H' ? kMountProtect : kChecksum;
        break;
    case kData:
        // The largest payload is 513 bytes for "S", well within kBufferSize.
        buffer[dataIndex++] = byte;
        if (--byteCounter == 0)
            state = kChecksum;
        break;
    case kAddressHigh:
        unitAddress = byte << 8;
        state = kAddressLow;
        break;
    case kAddressLow:
        // Unit addresses are 14 bits and wrap at 4000h.
        unitAddress = (unitAddress | byte) & 0x3FFF;
        // "J" takes only the address; "C" and "U" take a 16-bit length too.
        state = command == 'J' ? kChecksum : kLengthHigh;
        break;
    case kLengthHigh:
        transferLength = byte << 8;
        state = kLengthLow;
        break;
    case kLengthLow:
        transferLength |= byte;
        // A zero-length upload goes straight to the checksum.
        if (command == 'U' && transferLength > 0) {
            byteCounter = transferLength;
            state = kUpload;
        } else {
            state = kChecksum;
        }
        break;
    case kUpload:
        // Only the window 1800h to 1FFFh stores, into 1 KB of RAM, so 1800h and 1C00h reach the
        // same byte; other bytes are received and dropped.
        if (unitAddress >= 0x1800 && unitAddress < 0x2000)
            ram[unitAddress & 0x3FF] = byte;
        unitAddress = (unitAddress + 1) & 0x3FFF;
        if (--byteCounter == 0)
            state = kChecksum;
        break;
    case kListFlag:
        listFlag = byte;
        state = kChecksum;
        break;
    case kNameLength:
        buffer[0] = byte;
        // Lengths 0 and FFh carry no name; for "H" they unmount, or change only the write
        // protection.
        if (byte == 0 || byte == 0xFF) {
            state = kChecksum;
        } else {
            byteCounter = byte;
            dataIndex = 1;
            state = kName;
        }
        break;
    case kName:
        buffer[dataIndex++] = byte;
        if (--byteCounter == 0) {
            // The terminating zero lets ReceivedName stop at the length; at most index 256 is
            // written.
            buffer[dataIndex] = 0;
            state = kChecksum;
        }
        break;
    case kMountProtect:
        mountProtect = byte;
        state = kNameLength;
        break;
    default:
        break;   // idle, or a reply under way: the unit is not listening
    }
}

int Pmd32::ExecuteCommand(int clock, int cycles)
{
    if (!board || !connected)
        return kQuietNothingDue;
    clockAccumulator += cycles;
    // A call may carry the cycles of many steps (as many as the answer below lets pass): they
    // run in turn, and only the last can send.
    while (clockAccumulator >= kStepClocks) {
        // The remainder carries to the next call: 250 cycles run two steps and keep 46.
        clockAccumulator -= kStepClocks;
        CommandStep();
    }
    return QuietCycles();
}

void Pmd32::CommandStep()
{
    // Decrementing first means a countdown of 2 sends every second step (204 cycles); a byte being
    // received postpones the step.
    if (busy || --countdown >= 1)
        return;
    // The default wait for the next byte; StepSend may load a longer one before executing a
    // command.
    countdown = 2;
    if (board->TestPortBit(2, 5))
        return;   // the computer has not taken the last byte yet
    StepSend();
    // Once a reply is done, or while sync is offered, the next offer is 100 steps away and the
    // drive indicator goes dark.
    if (state == kWaitSync || state == kWaitCommand) {
        countdown = kSyncCountdown;
        activity.store(0, std::memory_order_relaxed);
    }
}

bool Pmd32::SendsOnStep() const
{
    // In kWaitCommand and the receiving states the firing step does nothing, so QuietCycles does
    // not ask to be called for it.
    switch (state) {
    case kWaitSync: case kReplyData: case kReplyChecksum: case kAccepted: case kExecute:
    case kChecksumError: case kMemoryReply:
        return true;
    default:
        return false;
    }
}

int Pmd32::QuietCycles() const
{
    // The steps before the countdown runs out only count. So does the one where it runs out
    // while the computer still holds the last byte (IBF high) or while the unit has nothing to
    // send: what changes either is the computer's own access to the port, after which the
    // processor asks again.
    if (!board || !connected || !SendsOnStep() || board->TestPortBit(2, 5))
        return kQuietNothingDue;
    // With countdown 2 and 30 cycles kept: 204 - 30 - 1 = 173 cycles may pass. The accumulator
    // then holds 203, one step runs and leaves 101, and the next cycle brings the step that fires.
    return std::max(countdown * kStepClocks - clockAccumulator - 1, 0);
}

uint8_t Pmd32::UnitMemory(int address) const
{
    // The unit's memory as "C" reads it: ROM at 0000h to 0FFFh, RAM mirrored in 1800h to 1FFFh,
    // FFh elsewhere.
    address &= 0x3FFF;
    if (address < kRomSize)
        return rom[address];
    if (address >= 0x1800 && address < 0x2000)
        return ram[address & (kRamSize - 1)];
    return 0xFF;
}

void Pmd32::StepSend()
{
    switch (state) {
    // State stays kWaitSync, so the byte is offered again every 100 steps until the computer
    // answers with AAh.
    case kWaitSync:
        Send(kSync);
        break;
    case kReplyData: {
        const uint8_t b = buffer[dataIndex++];
        replyChecksum ^= b;
        Send(b);
        if (--byteCounter == 0)
            state = kReplyChecksum;
        break;
    }
    case kReplyChecksum:
        Send(replyChecksum);
        state = kWaitCommand;
        break;
    case kAccepted:
        Send(kAcceptedByte);
        // "C" dumps unit memory right after 33h, with 33h counted in its checksum, and never
        // reaches Execute.
        if (command == 'C') {
            byteCounter = transferLength;
            replyChecksum = kAcceptedByte;
            state = byteCounter > 0 ? kMemoryReply : kReplyChecksum;
            break;
        }
        // Execution waits in steps: 8000 for a format (816000 cycles), 2 for "*", 40h and "I", and
        // 20 for the rest.
        state = kExecute;
        if (command == 'F')
            countdown = 8000;
        else if (command == '*' || command == 0x40 || command == 'I')
            countdown = 2;
        else
            countdown = 20;
        break;
    case kExecute:
        Execute();
        break;
    case kChecksumError:
        Send(kChecksumErrorByte);
        state = kWaitCommand;
        break;
    case kMemoryReply: {
        const uint8_t b = UnitMemory(unitAddress);
        unitAddress = (unitAddress + 1) & 0x3FFF;
        replyChecksum ^= b;
        Send(b);
        if (--byteCounter == 0)
            state = kReplyChecksum;
        break;
    }
    default:
        break;
    }
}

void Pmd32::SendStatus(uint8_t status)
{
    // Ends the request: the unit then waits for the next command without a new sync.
    Send(status);
    state = kWaitCommand;
}

// A reply block after the status (or alone): it goes out from the next step on.
void Pmd32::SendBlock(const std::vector<uint8_t>& block)
{
    // The block must fit kBufferSize; the largest here is 257 bytes, from "G".
    std::copy(block.begin(), block.end(), buffer);
    dataIndex = 0;
    byteCounter = int(block.size());
    // The reply checksum restarts, so it covers only the block and not a status sent before it.
    replyChecksum = 0;
    state = kReplyData;
}

bool Pmd32::ReadSector(int d, int t, int s, uint8_t* data)
{
    const Drive& drv = drives[d];
    // A stored 0 tracks means 256, so every track byte is in range; a sector past the geometry or
    // an empty drive fails.
    if (drv.fd < 0 || (drv.tracks != 0 && t >= drv.tracks) || s >= drv.sectors)
        return false;
    const off_t offset = (off_t(t) * drv.sectors + s) * kSectorSize;
    // Track 2, sector 3 with 36 sectors lies at (72 + 3) x 128 = 9600. A short read past the end
    // of the file counts as a read error.
    return pread(drv.fd, data, kSectorSize, offset) == kSectorSize;
}

bool Pmd32::WriteSectors(int d, int t, int s, const uint8_t* data, int count)
{
    // With 36 sectors, "S" at sector 33 writes from 32: 32 x 128 + 512 = 4608 = 36 x 128, exactly
    // the track.
    const Drive& drv = drives[d];
    if (drv.fd < 0 || (drv.tracks != 0 && t >= drv.tracks) || s >= drv.sectors)
        return false;
    // A write never runs on into the next track.
    if (s * kSectorSize + count > drv.sectors * kSectorSize)
        return false;
    const off_t offset = (off_t(t) * drv.sectors + s) * kSectorSize;
    // A partial write returns false, which Execute reports as kWriteError.
    return pwrite(drv.fd, data, size_t(count), offset) == count;
}

std::string Pmd32::NextDirEntry()
{
    // A flag of 0 asks for the first entry and relists; a nonzero flag asks for the next.
    if (listFlag == 0)
        searching = false;
    if (!searching) {
        listing = card.List(currentDir);
        listingIndex = 0;
        searching = true;
    } else if (listFlag != 0 && listingIndex < listing.size()) {
        // The index stops at the end, so later calls keep returning an empty name, sent as a zero
        // length.
        ++listingIndex;
    }
    return listingIndex < listing.size() ? listing[listingIndex] : std::string();
}

std::string Pmd32::ReceivedName() const
{
    // The name as a C string: a zero byte from the computer ends it.
    const int length = buffer[0];
    const char* text = reinterpret_cast<const char*>(buffer + 1);
    return std::string(text, strnlen(text, size_t(length)));
}

std::string Pmd32::BelowCurrent(const std::string& name) const
{
    return currentDir.empty() ? name : currentDir + "/" + name;
}

bool Pmd32::IsMounted(const std::string& path) const
{
    for (const Drive& drv : drives) {
        // The error_code form makes a path that is missing compare unequal instead of throwing.
        std::error_code ec;
        if (drv.fd >= 0 && fs::equivalent(drv.fileName, path, ec))
            return true;
    }
    return false;
}

uint8_t Pmd32::CommandMount()
{
    // Here the drive is a whole byte from the computer, so values up to 255 arrive.
    if (drive > 3)
        return kBadDrive;
    if (buffer[0] == 0xFF) {
        drives[drive].writeProtect = mountProtect != 0;
        return kOk;
    }
    if (buffer[0] == 0) {
        CloseImage(drive);
        return kOk;
    }
    const std::string path = BelowCurrent(ReceivedName());
    // Checked on the path as received, before Resolve.
    if (path.size() >= kMaxPathText)
        return kPathTooLong;
    std::string relative;
    if (!card.Resolve(path, relative))
        return kNotFound;
    // fromCard makes an images.cfg failure come back to the computer instead of mounting with the
    // standard geometry.
    return Mount(drive, card.FullPath(relative), mountProtect != 0, true);
}

uint8_t Pmd32::CommandChangeDir()
{
    if (buffer[0] == 0)
        return kNotFound;
    const std::string name = ReceivedName();
    std::string relative;
    if (!card.Resolve(BelowCurrent(name), relative))
        return kNotFound;   // ".." at the root, or a way out of the card
    std::error_code ec;
    if (!fs::is_directory(card.FullPath(relative), ec))
        return kNotFound;
    // The limit applies to the resolved folder, the form kept in currentDir.
    if (relative.size() >= kMaxPathText)
        return kPathTooLong;
    currentDir = relative;
    return kOk;
}

uint8_t Pmd32::CommandCreate()
{
    if (buffer[0] == 0)
        return kCannotCreate;
    const std::string path = BelowCurrent(ReceivedName());
    if (path.size() >= kMaxPathText)
        return kPathTooLong;
    std::string relative;
    // An empty resolved path is the root itself, which cannot be created.
    if (!card.Resolve(path, relative) || relative.empty())
        return kCannotCreate;
    uint8_t tracks, sectors, typeCode;
    // The size always comes from images.cfg here, so without the file or an entry for the
    // extension nothing is created.
    const uint8_t status = LookupGeometry(relative, tracks, sectors, typeCode);
    if (status != kOk)
        return status;
    const std::string full = card.FullPath(relative);
    if (IsMounted(full))
        return kCannotCreate;   // never replace an image under a drive
    // 80 x 36 x 128 = 368640 bytes of E5h; a stored 0 counts as 256 tracks.
    const int64_t size = int64_t(tracks == 0 ? 256 : tracks) * sectors * kSectorSize;
    // The computer chose the name: what stands there (a link, a file with a second name) is no
    // image the user meant to replace, and is left as it was.
    return CreateMediumFile(full, size, kEmpty, {}, {.wait = OutputWait::kNeverToWrite, .derivedName = true})
               ? kOk
               : kCannotCreate;
}

void Pmd32::Execute()
{
    switch (command) {
    // "B" reads drive 0, track 0, sector 0 with drive A's read indicator lit, then answers as "R".
    case 'B':
        drive = track = sector = 0;
        activity.store(1, std::memory_order_relaxed);
        [[fallthrough]];
    case 'Q':
    case 'R': {
        uint8_t data[kSectorSize];
        if (!ReadSector(drive, track, sector, data)) {
            SendStatus(kReadError);
            break;
        }
        // The status goes out in this step; the block follows from the next step on, a byte every
        // second step.
        Send(kOk);
        SendBlock(std::vector<uint8_t>(data, data + kSectorSize));
        break;
    }
    case 'F': {
        if (drives[drive].writeProtect) {
            SendStatus(kWriteProtected);
            break;
        }
        // A format blanks the whole addressed track; the sector byte is not used.
        const std::vector<uint8_t> blank(size_t(drives[drive].sectors) * kSectorSize, kEmpty);
        SendStatus(WriteSectors(drive, track, 0, blank.data(), int(blank.size())) ? kOk : kWriteError);
        break;
    }
    case 'S':
    case 'T':
    case 'W': {
        if (drives[drive].writeProtect) {
            SendStatus(kWriteProtected);
            break;
        }
        // "S" writes four sectors from the multiple of 4 at or below the one given; its 513th
        // byte only counts in the checksum.
        const int first = command == 'S' ? sector & ~3 : sector;
        const int count = command == 'S' ? 4 * kSectorSize : kSectorSize;
        // For "S" the buffer holds 513 bytes, of which 512 are written.
        SendStatus(WriteSectors(drive, track, first, buffer, count) ? kOk : kWriteError);
        break;
    }
    case 'G': {
        if (drive > 3) {
            SendStatus(kBadDrive);
            break;
        }
        const Drive& drv = drives[drive];
        // An empty drive answers write protect 0 and name length 0.
        std::vector<uint8_t> block = {0, 0};
        if (drv.fd >= 0) {
            std::string name = drv.fileName;
            const std::string& root = card.Root();
            // A name below the card's root is sent relative to it.
            if (!root.empty() && name.size() >= root.size() && EqualNoCase(name.substr(0, root.size()), root))
                name = name.substr(root.size());
            // Cut to 255 so its length fits the length byte.
            name.resize(std::min<size_t>(name.size(), 255));
            block = {uint8_t(drv.writeProtect ? 1 : 0), uint8_t(name.size())};
            block.insert(block.end(), name.begin(), name.end());
        }
        Send(kOk);
        SendBlock(block);
        break;
    }
    case 'H':
        SendStatus(CommandMount());
        break;
    case 'K':
    case 'L': {
        // "K" gives the current folder, "L" the listing entry NextDirEntry picks.
        std::string text = command == 'K' ? currentDir : NextDirEntry();
        text.resize(std::min<size_t>(text.size(), 255));
        std::vector<uint8_t> block = {uint8_t(text.size())};
        block.insert(block.end(), text.begin(), text.end());
        SendBlock(block);
        StepSend();   // no status: the block starts at once
        break;
    }
    case 'M':
        SendStatus(CommandChangeDir());
        break;
    case 'N':
        SendStatus(CommandCreate());
        break;
    case 'P': {
        if (drive > 3) {
            SendStatus(kBadDrive);
            break;
        }
        const Drive& drv = drives[drive];
        Send(kOk);
        // Geometry as mounted: tracks (0 for 256), sectors and type code; zeros when no image is
        // mounted.
        if (drv.fd >= 0)
            SendBlock({drv.tracks, drv.sectors, drv.typeCode});
        else
            SendBlock({0, 0, 0});
        break;
    }
    default:   // "*", 40h, "I", "J", "U"
        SendStatus(kOk);
        break;
    }
}
