#pragma once
// The PMD 32 floppy unit with up to four drives (A to D) and its SD-card extension, on side A of
// the GPIO board. The unit's own processor is not emulated: this class plays the unit's side of
// the byte protocol that the computer runs over port A in 8255 mode 2 (PC7 /OBF, PC6 /ACK, PC5
// IBF, PC4 /STB) and carries out each command at once on P32 image files of the host.
//
// A P32 image is tracks x sectors x 128 bytes with no header; sector s of track t lies at
// (t x sectors + s) x 128. The standard geometry is 80 tracks of 36 sectors. With the SD-card
// extension, "images.cfg" in the card's root gives the geometry by the image's extension.
//
// Threads: the protocol runs on the emulation thread (ReceiveByte from the computer's port
// writes, ExecuteCommand as a clock listener); the set-up calls come from the shell's settings
// code while the emulation is paused; GetActivity is read by the GUI thread without a lock.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "BoundCallback.h"
#include "SdCardFolder.h"

class IifGPIO;

class Pmd32 {
public:
    static constexpr int kDrives = 4;
    static constexpr int kRomSize = 4096;
    static constexpr int kRamSize = 1024;
    static constexpr int kBufferSize = 8192;
    static constexpr int kSectorSize = 128;
    static constexpr int kStepClocks = 102;
    static constexpr int kMaxPathText = 64;   // paths below the card's root are shorter

    // Status bytes the unit answers with
    enum Status : uint8_t {
        kOk = 0,
        kWriteProtected = 1,
        kReadError = 3,
        kWriteError = 4,
        kBadDrive = 5,
        kNotFound = 6,         // image cannot be opened, folder not found, no parent folder
        kPathTooLong = 7,
        kCannotCreate = 8,     // also an empty name
        kNoImagesCfg = 9,
        kBadImagesCfg = 11,
        kUnknownExtension = 12,
    };

    struct Drive {
        std::string fileName;   // with "/" separators
        int fd = -1;
        bool writeProtect = true;
        uint8_t tracks = 80;    // 0 stands for 256
        uint8_t sectors = 36;
        uint8_t typeCode = 2;
    };

    explicit Pmd32(IifGPIO* board);
    ~Pmd32();
    Pmd32(const Pmd32&) = delete;
    Pmd32& operator=(const Pmd32&) = delete;
    void Detach();   // forgets the board before the machine is torn down

    void SetRomFile(const std::string& fileName);
    void SetSdRoot(bool extraCommands, const std::string& folder);
    // An image from the settings: with the SD-card extension its geometry comes from
    // "images.cfg", or is the standard one when the file gives none. 0, or 6 when the file
    // cannot be opened for reading and writing or another program holds it locked. A mounted
    // image stays under an exclusive lock (flock) until it is closed.
    uint8_t MountImage(int drive, const std::string& fileName, bool writeProtect);
    void SetWriteProtect(int drive, bool flag);
    void CloseImage(int drive);

    // 0 idle, drive + 1 while reading, drive + 5 while writing or formatting
    int GetActivity() const { return activity.load(std::memory_order_relaxed); }

    // Clock listener: one command step per kStepClocks cycles. Answers the cycles that may pass
    // before the step that sends the next byte (kQuietNothingDue while none is to be sent).
    int ExecuteCommand(int clock, int cycles);

    // The geometry "images.cfg" gives the file's extension: a status, and the values on kOk.
    // A file larger than kMaxImagesCfgSize is not read: kBadImagesCfg.
    uint8_t LookupGeometry(const std::string& fileName, uint8_t& tracks, uint8_t& sectors, uint8_t& typeCode) const;
    // A card's list of a few image kinds takes some hundred bytes; it is read at every lookup,
    // on the emulation thread.
    static constexpr int64_t kMaxImagesCfgSize = 64 << 10;

    // True, once for the unit, after a lookup refused "images.cfg" for its size: the GUI
    // thread takes it and tells the user, naming ImagesCfgPath().
    bool TakeImagesCfgRefusal();
    std::string ImagesCfgPath() const;   // GUI thread

    // For the tests and the state view
    int ProtocolState() const { return state; }
    const Drive& DriveRecord(int drive) const { return drives[drive & 3]; }
    const std::string& CurrentDirectory() const { return currentDir; }

private:
    enum State {
        kIdle = 0, kWaitSync = 1, kWaitCommand = 2, kChecksum = 3, kDriveSector = 4, kTrack = 5,
        kDriveNumber = 6, kData = 7, kReplyData = 8, kReplyChecksum = 9, kAccepted = 10,
        kExecute = 11, kChecksumError = 12, kAddressHigh = 13, kAddressLow = 14, kLengthHigh = 15,
        kLengthLow = 16, kUpload = 17, kMemoryReply = 18, kListFlag = 19, kNameLength = 20,
        kName = 21, kMountProtect = 22,
    };

    // fromCard: mounted by the computer, which gets the "images.cfg" status on a failed lookup
    uint8_t Mount(int drive, const std::string& fileName, bool writeProtect, bool fromCard);
    void Connect();
    void Disconnect();
    void OnControlWord(uint8_t control);
    void ReceiveByte();
    void Receive(uint8_t byte);
    void CommandStep();
    void StepSend();
    bool SendsOnStep() const;   // the step where the countdown runs out sends a byte or runs a command
    int QuietCycles() const;
    void Send(uint8_t byte);
    void SendStatus(uint8_t status);
    void SendBlock(const std::vector<uint8_t>& block);
    void Execute();
    bool IsExtension(uint8_t command) const;
    int FirstParameterState(uint8_t command) const;

    uint8_t UnitMemory(int address) const;
    bool ReadSector(int drive, int track, int sector, uint8_t* data);
    bool WriteSectors(int drive, int track, int sector, const uint8_t* data, int count);
    std::string NextDirEntry();
    std::string ReceivedName() const;
    std::string BelowCurrent(const std::string& name) const;
    bool IsMounted(const std::string& path) const;

    uint8_t CommandMount();
    uint8_t CommandChangeDir();
    uint8_t CommandCreate();

    IifGPIO* board;
    bool connected = false;
    BoundCallback<void()> previousBefore, previousAfter, previousWrite;
    BoundCallback<void(uint8_t)> previousControl;

    Drive drives[kDrives];
    int drive = 0, track = 0, sector = 0;
    int unitAddress = 0;
    int transferLength = 0;
    uint8_t listFlag = 0;
    uint8_t mountProtect = 0;

    uint8_t rom[kRomSize];
    uint8_t ram[kRamSize] = {};
    uint8_t buffer[kBufferSize] = {};
    int dataIndex = 0;
    int byteCounter = 0;

    uint8_t command = 0;
    uint8_t checksum = 0;
    uint8_t replyChecksum = 0;
    bool busy = false;
    int state = kIdle;
    int clockAccumulator = 0;
    std::atomic<int> activity{0};
    enum ImagesCfgRefusal { kNotRefused, kRefused, kRefusalTold };
    mutable std::atomic<int> imagesCfgRefusal{kNotRefused};
    int countdown = 2048000;

    bool extraCommands = false;
    std::string romFileName;
    SdCardFolder card;
    std::string currentDir;   // below the root, "/" separated, no leading or trailing "/"
    bool searching = false;
    std::vector<std::string> listing;
    size_t listingIndex = 0;
};
