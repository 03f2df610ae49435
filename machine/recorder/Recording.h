#pragma once
// Action recordings (".prc"): a start snapshot of the machine followed by every byte the
// processor read with an IN instruction, packed with zlib. The machine is deterministic apart
// from those bytes, so feeding them back from the same snapshot replays what happened. Further
// start snapshots in the file are bookmarks: a recording can be rolled back to the last one,
// and a file that ends with one can be continued.
//
// File (little-endian): "PRC", version byte (2 written; 1 and 2 read), then blocks of
//   type (1), length (4, the whole block with this head), body:
//   10h  a snapshot file's bytes, embedded
//   11h  the name of a snapshot file in the recording's folder, UTF-8, zero-terminated
//   80h, 81h  events: chunk count (4), chunks
//   other  skipped
// Chunk, version 2: instructions (4), clocks (4), unpacked length (4), packed length (4),
// packed bytes; version 1: instructions (2), unpacked length (2), packed length (2), packed
// bytes. Unpacked chunks hold at most 65503 event bytes, packed ones at most 65535. A chunk lies
// wholly inside its block: one that runs past it is damage, and a block that ends before its
// count of chunks ends there. No block ends past 4,294,967,295, the reach of its offset.
//
// The writer writes each piece in more than one write, so a recording cut off while it was written
// (killed, the power gone) may end in bytes that are no whole block. The file is read up to the
// first block it cannot read whole (its head, a length past the file's end, its chunks, a
// bookmark's name or bytes); the rest is its damaged tail, left out. An event block keeps the chunks
// before the damage.
//
// Threads: the processor calls the CpuRecorder side on the emulation thread. The GUI creates,
// bookmarks, rolls back and stops recordings with the emulation paused, and reads the mode and
// the playback time from its timer without a lock: those are atomics.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "CpuRecorder.h"

class OutputFile;
class PrcReader;

// One block of the file as its type and place. What a start snapshot's block holds (a named
// snapshot's name) is read from the file when it is asked for, so the list of a long recording
// costs no more than the places of its blocks.
struct PrcBlockItem {
    uint8_t type = 0;
    uint32_t length = 0;   // the whole block with its head
    uint32_t offset = 0;   // of the block head
};

// Where a damaged file stops being read and what lies past that place, for telling the user what
// is left out and what a cut removes.
struct PrcDamage {
    int64_t at = -1;          // the first byte not read as part of a whole block; -1: no damage
    int64_t fileSize = 0;
    // Whole start snapshots after it. They are found by walking on from block to block, the
    // damaged one passed by its length where its head is whole, and, where a head is no block's,
    // by looking further for the next one; the reading itself stops at the damage. The look is
    // bounded as the reading is (see Recording::kMostBytesPastDamage).
    int64_t bookmarksPast = 0;
    // The look stopped at a bound before the file's end: bookmarksPast is the least there are.
    bool bookmarksAtLeast = false;
    // The bytes from `at` on that the look went through: to the file's end unless it stopped.
    int64_t bytesLookedThrough = 0;
};

class Recording final : public CpuRecorder {
public:
    enum Mode : int { kError = -2, kIdle = -1, kRecordNew = 0, kRecordAppend = 1, kPlay = 2 };
    enum ErrorCode : int {
        kNoError = 0,
        kCannotRead = 1,       // cannot open or read, or the file is damaged before its end
        kCannotWrite = 2,
        kNotPrc = 3,
        kBadVersion = 4,
        kCannotContinue = 5,   // the file does not end with a start snapshot
        kTooManyBlocks = 6,    // more than kMaxBlocks blocks
        kTooManyBookmarks = 7, // more than kMaxBookmarks start snapshots
        // kRecordAppend: the file ends in a damaged tail, and what is whole before it ends with a
        // start snapshot: CutDamagedTail makes it a file to continue.
        kDamagedTail = 8,
        // A piece would have ended past 4,294,967,295, the reach of a block's offset: it was not
        // written, and the recording ended with its file whole.
        kFileLimit = 9,
    };
    static constexpr uint8_t kBlockSnapshot = 0x10;
    static constexpr uint8_t kBlockSnapshotName = 0x11;
    static constexpr uint8_t kBlockEventsOld = 0x80;
    static constexpr uint8_t kBlockEvents = 0x81;
    static constexpr int kBufferSize = 65535;
    static constexpr int kMaxChunkEvents = 65503;
    static constexpr int kMaxNameBytes = 260;   // a stored snapshot name with its zero byte
    static constexpr int kClocksPerSecond = 2048000;
    // A file with more blocks or start snapshots than these is refused as it is read. A real hour
    // with a bookmark a minute holds some hundred of each; an empty block costs 5 bytes of the
    // file and 12 of the list, so the limit bounds the list, not the file.
    static constexpr size_t kMaxBlocks = 1000000;
    static constexpr size_t kMaxBookmarks = 100000;
    // The look for the bookmarks past a damaged file's damage reads at most this much of the
    // file. The reading itself stops at the damage, but past it any byte may have to be looked at
    // as a block's head: this keeps the look to some hundredths of a second whatever the file's
    // size (up to the 4 GiB a recording reaches), and it still looks through a long damaged
    // stretch, or walks at least 4,096 blocks after it however long they are.
    static constexpr int64_t kMostBytesPastDamage = 16 << 20;

    // kIdle opens nothing; kRecordAppend and kPlay open an existing file. kRecordNew makes the
    // new recording aside, as every file that replaces another is made, and it takes the file's
    // name only once its first start snapshot stands in it: until then a file at the name stays
    // as it was, and a recording refused, ended or dropped before then leaves nothing behind. The
    // file it replaces goes only once the recording goes on in its own.
    // A failure leaves mode kError with the error code set.
    Recording(const std::string& path, int mode);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    int Mode() const { return mode_.load(); }
    int ErrorCode() const { return error_; }
    int Version() const { return version_; }
    int BookmarkCount() const { return int(snapshots_.size()); }
    const std::string& FileName() const { return fileName_; }
    const std::vector<PrcBlockItem>& Blocks() const { return blocks_; }
    // The file was read up to a damaged tail, which is left out (see above).
    bool HasDamagedTail() const { return damagedTail_; }
    const PrcDamage& Damage() const { return damage_; }
    // kDamagedTail: where CutDamagedTail cuts the file (the end of its last start snapshot).
    int64_t DamagedTailCut() const { return damagedContinueEnd_; }
    // kDamagedTail: cuts the damaged tail away, with the empty event blocks before it, under the
    // lock the recording holds, and goes on as a recording continued from its last start
    // snapshot. false (kCannotWrite when the cut failed) otherwise.
    bool CutDamagedTail();
    // The open recording, for reading an embedded start snapshot at its data offset.
    std::FILE* File() const { return file_; }

    // The processor's side
    bool IsRecording() const override;
    bool IsPlaying() const override;
    void CountInstruction() override;
    void CountCycles(int cycles) override;
    void RecordEvent(uint8_t value) override;
    uint8_t ReadPlaybackEvent() override;   // FFh outside playback and at its end
    void AdvancePlaybackClock(int cycles) override;

    // A write that fails ends the recording (kCannotWrite) with the file cut back to the end of
    // its last whole chunk and the open event block's head counting the chunks before it, so that
    // it plays to there; a bookmark being written, or an event block with no whole chunk, goes
    // whole. A recording that then ends with its start snapshot can still be continued.
    void FlushChunk(bool closeBlock);
    void CloseBlock();
    void Close();          // ends a recording: flushes and closes the event block
    void StopPlayback();

    // Appends a start snapshot (bookmark) after an event block, or as the first block. A
    // snapshot outside the recording's folder is embedded even when a named one is asked for,
    // so that the recording can always find it. The first one of a new recording puts the
    // recording in its file's place. false when refused or failed (the file's place not taken).
    bool WriteStartSnapshot(const std::string& snapshotFile, bool embed, bool deleteAfter);
    // The same for a snapshot whose bytes these are: an embedded one is copied from them, and
    // needs no file; a named one is snapshotFile, which the caller has written them to.
    bool WriteStartSnapshot(const std::string& snapshotFile, std::span<const uint8_t> bytes, bool embed);
    // Whether WriteStartSnapshot would add a block now: the recording has none yet, or input
    // was read since its last start snapshot. With nothing read since, a bookmark would mark
    // the same place again, and a start snapshot never follows another. A recording that holds
    // kMaxBookmarks, or whose blocks would pass kMaxBlocks, takes no more: the file could not be
    // read again (an event block past kMaxBlocks fails as a write does). Asked with the emulation
    // paused or the recorder taken from the processor, before a snapshot is saved.
    bool TakesStartSnapshot() const;
    // The recording holds kMaxBookmarks: it takes no more, so a recording that goes on after its
    // last one cannot end with a closing bookmark, and cannot be continued again.
    bool HoldsMostBookmarks() const { return snapshots_.size() >= kMaxBookmarks; }
    // Input was read since the last start snapshot (or there is none): the recording no longer
    // ends with one.
    bool HasInputSinceStartSnapshot() const;
    // "<recording>-<bookmark count>.psn"
    std::string SnapshotFileName() const;
    // The n-th start snapshot (from 0): its file and data offset; "" and 0 when there is none,
    // or when a named one's name cannot be read (the recording is closed).
    std::string GetSnapshotName(int n, uint32_t* dataOffset) const;
    // The video RAM (C000h-FFFFh, 16384 bytes) stored in start snapshot n. The GUI thread may
    // read it while the emulation thread records: it reads at places of its own, never moving
    // the recording's stream.
    bool ReadBookmarkVram(int n, uint8_t* buffer);

    // Removes a closing bookmark and the event blocks before it, back to the last start
    // snapshot, and cuts the file there; returns that snapshot for the machine to be restored.
    // A bookmark kept beside the recording takes its file along, once the cut has gone through,
    // only when that is the name SnapshotFileName gave it; any other file the block names (a
    // recording made elsewhere names what it likes) is the user's and stays.
    std::string RollBack(uint32_t* dataOffset, bool* removedBookmark);
    // Rewrites the file without its bookmarks (the first start snapshot and every event
    // block stay) and ends the recording; the original stays as it was on any failure. The copy
    // takes the recording's place under the recording's own lock, and only while the name holds
    // the recording: another file given the name stays, and the copy fails.
    void RemoveBookmarks();

    // "m:ss" of the playback time left, when it changed since the last call (version 2 only).
    bool FormatPlaybackTime(std::string* text);

private:
    void Fail(int code);
    void FailWriting(int code, int64_t blockStart, bool keepWholeChunks);
    bool CutAt(int64_t end);
    bool WriteOpenBlockHead(int64_t end);
    bool ReadAt(int64_t offset, void* data, size_t size, size_t* got) const;
    bool WriteAt(int64_t offset, const void* data, size_t size);
    int64_t FileEnd();
    void ScanBlocks();
    struct ChunkWalk {
        int64_t wholeEnd = -1;   // the end of the block's last whole chunk; -1: its head is not whole
        int64_t chunks = 0;      // whole chunks
    };
    bool ScanChunks(const PrcBlockItem& block, int64_t fileEnd, int64_t* clocks, ChunkWalk* walk);
    enum class BookmarkRead { kWhole, kDamaged, kNamesNoFile, kReadFailed };
    BookmarkRead ReadBookmark(const PrcBlockItem& item, int64_t fileEnd);
    // Whether a piece of size bytes written at offset ends within a block's reach.
    static bool WithinReach(int64_t offset, int64_t size);
    std::string StoredSnapshotPath(const char* name, size_t size) const;
    std::string SnapshotOf(const PrcBlockItem& block, uint32_t* dataOffset) const;
    bool ReadChunk();   // playback: the next chunk into the unpacked buffer
    bool TakeName();    // a new recording into its file's place, going on with what stands there
    bool IsInRecordingFolder(const std::string& path) const;
    // bytes: the snapshot's own, or none to read it from its file
    bool AppendStartSnapshot(const std::string& snapshotFile, const std::span<const uint8_t>* bytes, bool embed,
                             bool deleteAfter);

    std::string fileName_;
    std::atomic<int> mode_{kIdle};
    uint8_t version_ = 2;
    std::FILE* file_ = nullptr;
    // A new recording until its first start snapshot stands in it: file_ then writes the
    // output's own file, which has no name yet.
    std::unique_ptr<OutputFile> aside_;
    int error_ = kNoError;
    std::vector<uint8_t> events_;   // events while recording; staging for copies and packed chunks
    std::vector<uint8_t> packed_;   // packed output while recording; unpacked chunk in playback
    int eventIndex_ = 0;
    int chunkLength_ = -1;
    uint32_t openBlock_ = 0;
    int64_t wholeEnd_ = 0;            // the end of the open block's last whole chunk
    int64_t chunkCount_ = 0;
    uint32_t chunkClocks_ = 0;
    uint32_t chunkInstructions_ = 0;
    // Playback: reads the file front to back; the next block of the list to play, and where the
    // next chunk head of the block being played is read, which ends at blockEnd_.
    std::unique_ptr<PrcReader> reader_;
    size_t playBlock_ = 0;
    int64_t readPos_ = 0;
    int64_t blockEnd_ = 0;

    int remainingClocks_ = -1;
    int remainingSeconds_ = 0;          // minutes x 60 + seconds, emulation thread's copy
    std::atomic<int> shownSeconds_{0};  // what FormatPlaybackTime shows
    std::atomic<bool> timeChanged_{false};

    std::vector<PrcBlockItem> blocks_;
    bool damagedTail_ = false;
    PrcDamage damage_;
    // A damaged file: where it may be cut to be continued (the end of its last start snapshot,
    // with only empty event blocks after it), -1 where it may not; and whether it kept no chunk.
    int64_t damagedContinueEnd_ = -1;
    bool keptNothingToPlay_ = false;
    // The start snapshots among them, in file order: the bookmarks. The GUI thread reads them
    // (thumbnails) while the emulation thread adds event blocks to blocks_.
    std::vector<PrcBlockItem> snapshots_;
};
