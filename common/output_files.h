#pragma once
// Every file the suite writes under a name the user gave goes through here, under one rule:
// - /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name descriptors this process
//   already holds. They are written through that descriptor, at its own position: never cut,
//   never replaced. One that is open for reading only is refused.
// - The name is looked at once: it is walked part by part and its links are followed here, link
//   by link, in every part of the path, and the folder and name they lead to are where the
//   temporary file is made and renamed, or where an append makes its file. A link made in that
//   place later is replaced, not followed. In a sticky folder that everyone may write (/tmp), a
//   link is followed only when it is this user's or the folder owner's, and an existing file or
//   named pipe is written only when it is theirs, whatever the machine's own rules, so that
//   another user's link cannot send a write elsewhere, nor a file or pipe of theirs receive it.
//   A link under /proc is left to the kernel. A link to a missing file makes that file.
// - A regular file gets its new bytes in a temporary file beside it, under a name nobody can
//   guess (readable by this user alone when it replaces a file; a new name's is made as any new
//   file of the folder is, under the umask or the folder's default ACL); where its folder takes no new file, in an unnamed
//   one in the temporary folder or in memory. The file itself is not touched before the end, so
//   a writer may read its own target while it writes. At the end the temporary file is given
//   the old file's owner and group as far as this process may, its extended attributes (its ACL
//   among them, never a file capability) and its mode, and is renamed over it when that keeps them
//   all and the old file has one name. The rename replaces only the file the output was opened
//   over (a new name: nothing); a file given the name meanwhile stays, and the write fails; an old
//   file moved away meanwhile keeps its old bytes, and the new file takes the name it left free,
//   on every road, the in-place one too. Otherwise (another
//   user's file, a second hard link, an attribute this user may not set, a folder that refuses
//   the rename, such as a sticky one, a read-only or full file system, a file that is a mount
//   point of its own) the bytes are copied into the file in place: its old bytes are set aside
//   first and put back when the copy fails. A failure before the end leaves the file as it was;
//   a crash or a power cut in the middle of an in-place copy can leave it part new, part old.
//   The settings file is never written in place (inPlaceFallback). Appends are written in place
//   and cut back when they fail, to the length the file had once their lock was taken; a missing
//   file an append makes (or a writer that changes a file where it stands) is made aside and
//   locked, and takes the name only while none holds it, as a new name's replacement does.
// - A file held under an exclusive lock (an image the PMD 32 or the RAOM module has open, or a
//   disk tool works on) is neither replaced, written in place nor appended to: the writer takes
//   the same lock, without waiting, for as long as it writes. A file system without locks is
//   written as any other. A lock counts once the name is seen to hold the locked file: a name
//   that another writer's rename gave to a new file between the open and the lock is looked at
//   again (its last part, in the folder already found; a link there is refused), three times at
//   most, and then the write fails as on a held file, so that nothing is ever written, cut or
//   appended to a file that has just lost its name. A replacement's new file is locked before it
//   takes the name, so that no other writer takes it there before its writer is done with it.
//   A writer may keep the file it replaced aside, locked, until it confirms the replacement or
//   puts the old file back (CommitKeepingAside).
// - A regular file this user may not write is refused and stays as it was.
// - Only a regular file is ever renamed over, cut or removed. A device, a named pipe or a socket
//   is written in place; a folder is refused.
// - The desktop programs never wait in an open (a named pipe that nobody reads fails at once).
//   Their writes into anything but a regular file wait for the reader only while it keeps
//   taking bytes: a reader that takes nothing for about two seconds ends the write with its
//   error, and nothing more is written. Nothing the emulation thread writes ever waits (a write
//   that would, fails). A terminal or device held as a descriptor is written through a
//   description of the output's own, which may be non-blocking without changing it for the
//   shell that shares it; one this user may not open again is refused to the emulation thread,
//   and a GUI thread's write into it is cut short by a timer.
// - A name the program makes itself (OutputOptions::derivedName) is only ever renamed over.
// - A console tool stopped by a signal (Ctrl+C, Ctrl+\, SIGTERM, SIGHUP, a reader of its output
//   gone: SIGPIPE, or any other that would end it) removes its temporary files and cuts its
//   appends back (UndoOutputsOnStop); a stop waits while a file is made and registered, and while
//   a commit or an in-place copy is under way. A file an output made is removed, by a stop or
//   otherwise, only while its name still holds that file: one given the name since stays.
// - A write past the process's file-size limit fails as on a full disk (CatchFileSizeLimit).
// None of these throws; each reports by its result.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <signal.h>
#include <sys/types.h>

struct stat;
struct FinalPlace;

// Whether an output that is no regular file may make its writer wait.
enum class OutputWait {
    // The desktop programs' GUI thread: the open never waits, so a named pipe that nobody reads
    // fails at once; a write waits for a reader that takes nothing for about two seconds, then
    // fails, and every later write of that output fails at once.
    kNever,
    // The console tools: a named pipe's open waits for its reader, as any other tool's does.
    kForReader,
    // The emulation thread: neither the open nor a write waits; a write that would fails.
    kNeverToWrite,
};

struct OutputOptions {
    OutputWait wait = OutputWait::kNever;
    // The writer seeks in its file or reads it back: anything but a regular file opened by its
    // name (a device, a pipe, a held descriptor) is refused.
    bool regularFileOnly = false;
    // A file a rename would not keep is written in place (see the rule above). A file that an
    // in-place copy cut off by a crash would leave unusable for good (the settings file) turns
    // this off: it is renamed over even where its owner or other links cannot be kept, and a
    // folder that takes no new file, or refuses the rename, fails the write.
    bool inPlaceFallback = true;
    // The program made the name itself, from a name the user gave, a suffix, a counter or a name
    // a guest's file carries: the user never chose what stands there, so nothing found at it is
    // trusted to lead elsewhere, in any folder. Its last part is never followed as a link; it is
    // written only by a rename (regularFileOnly, and never inPlaceFallback), so a link, a named
    // pipe, a device, or a file with a second name there is refused and stays as it was. An
    // append to such a name is made as a replacement that starts with the old bytes.
    bool derivedName = false;
    // What the output may take the place of; a name that holds anything else, at the look or at
    // the end, fails it with errno EEXIST.
    enum class Replaces {
        kAnything,
        kNothing,     // only a new name
        // A new name, or a regular file that is empty from the look until the new one stands:
        // looked at under the lock and again after the rename. A writer that takes no lock can
        // still add to it between the last look and the rename; nothing can keep such a writer
        // out entirely.
        kEmptyFile,
    };
    Replaces replaces = Replaces::kAnything;
    // A regular file the writer already holds open under the image lock (the action recording it
    // rewrites), which the output replaces: a duplicate of this descriptor is the file replaced,
    // and its lock the output's, so the lock is never let go between the writer and the output.
    // The name must hold that very file when the output opens: a name that holds anything else,
    // or nothing, fails it with errno ESTALE (at the end the rule above holds). -1: none.
    int lockedTarget = -1;
};

// Makes a write past the file-size limit (ulimit -f) fail as on a full disk, where the signal
// would end the program and leave a temporary file or half a block behind. Every program calls
// it first. The handler does nothing; unlike an ignored signal, it is not passed on to the
// programs this one starts.
void CatchFileSizeLimit();

// Makes a console tool's stop remove the temporary files of the outputs it is writing and cut its
// appends back before it ends, with the signal's usual status (141 for SIGPIPE; SIGQUIT leaves a
// core file where they are kept). A stop is every signal whose default action ends the program:
// SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGSTKFLT, SIGIO, SIGPWR,
// SIGXCPU, SIGVTALRM, SIGPROF and the real-time signals. Not SIGXFSZ (CatchFileSizeLimit), nor
// the signals of a fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS), which are left as they are. A signal the program was started to ignore stays ignored.
// Called first by each console tool, which writes from one thread.
void UndoOutputsOnStop();

// While one lives, a console tool's stop waits: what it covers (a commit, an image formatted in
// several writes) is done whole before the tool ends. Does nothing in a program that has not
// called UndoOutputsOnStop. For the thread that writes.
class StopsHeld {
public:
    StopsHeld();
    ~StopsHeld();
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;

private:
    bool held_;
    sigset_t old_ {};
};

// Takes, without waiting, the lock an image is held under while a program keeps it open (the
// RAOM module, a PMD 32 drive, a disk tool) or writes it; false only when another holds it.
bool TakeImageLock(int fd);

// A file that a writer changes where it stands, opened by its name under the rule above (a disk
// image, the RAOM module's image, the action recording, a block written at an offset): its links
// followed by the rule, another user's file in a sticky folder refused, and the image lock taken,
// so that a file another program holds is refused. A held descriptor and a folder are refused,
// and a device or a named pipe too unless specialFilesToo (the emulated devices take one as they
// would a file, and fail on what it cannot do). A non-blocking descriptor, or -1 with errno
// EWOULDBLOCK when another holds the file's lock (ENOENT when there is no file for kExisting).
enum class UpdateOpen {
    kExisting,         // the file must be there
    kCreateIfMissing,  // a missing file is made
    kCreateOrCut,      // a missing file is made, an existing one cut to nothing once locked
};
int OpenForUpdate(const std::string& path, UpdateOpen how, bool specialFilesToo = false);

// The descriptor a path names by the rule above (/dev/stdout 1, /dev/stderr 2, /dev/fd/N and
// /proc/self/fd/N N), or -1. Decided by the path's text alone.
int HeldDescriptorOf(std::string_view path);

// Whether the name is the file the program's standard output goes to (a held descriptor, or the
// file it was sent to): a console tool's reports then go to standard error, so that the output
// holds its bytes alone.
bool NamesStandardOutput(const std::string& name);

// Removes the name when it is a regular file, walking the path as a write does: another user's
// link in a middle part, in a sticky folder that everyone may write, is not followed, and a file
// another user made in such a folder stays. The last part is removed where it lies, never
// followed: a link there stays. False when nothing was removed.
bool RemoveRegularFile(const std::string& path);
// Removes the name, walked as RemoveRegularFile walks it, only while it still holds the file a
// writer made there (its device and inode, as the writer's own descriptor showed them): a file
// given the name since stays, and so does a link there. False when nothing was removed.
bool RemoveRegularFileIfStill(const std::string& path, dev_t device, ino_t inode);

// A regular file opened by its name for a writer that seeks in it and reads it back (the action
// recorder), or for reading: a held descriptor, a device, a pipe or a folder is refused, and the
// open never waits. kCreate makes the file or cuts it to nothing. A writer opens it as
// OpenForUpdate does, and holds the image lock until the stream is closed. A stdio stream, or none.
enum class RegularAccess {
    kRead,
    kReadAsItStands,   // a reader of a name the program makes itself: a link at its last part is refused
    kUpdate,
    kCreate,
};
std::FILE* OpenRegularFile(const std::string& path, RegularAccess access);

// One output under the rule above, written through its descriptor.
class OutputFile {
public:
    enum class Mode {
        kReplace,   // the bytes become the whole file, on Commit
        kAppend,    // the bytes are added at the end, each Append whole or not at all
    };

    // An output that could not be opened is not IsOpen, and errno tells why.
    OutputFile(const std::string& path, Mode mode, const OutputOptions& options = {});
    ~OutputFile();   // without Commit a replacement is dropped
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // A regular file of this writer's own (not a held descriptor): its bytes can be read back and
    // its start rewritten.
    bool Seekable() const { return seekable_; }
    // The name it was opened by still leads to it: a file deleted or replaced from outside does
    // not.
    bool StillNamed() const;
    // What the regular file the output replaces is, read now, while this output holds it under
    // the image lock: the moment a writer decides whether that file is still the one it means to
    // replace. False when it replaces no such file (a new name, a device, a held descriptor).
    bool ReplacedFile(struct stat& replaced) const;
    // The output failed because a write would have waited (OutputWait::kNeverToWrite), or
    // waited too long for its reader (OutputWait::kNever).
    bool WouldHaveWaited() const { return wouldHaveWaited_; }

    // Writes at the current position; true when every byte went out. After a write that failed
    // nothing more is written, and Commit fails.
    bool Write(const void* data, size_t size);
    // Adds the bytes at the end. A regular file that takes them only in part is cut back to its
    // length before; a file this writer made whose first bytes fail is removed again.
    bool Append(const void* data, size_t size);

    // A failed run of appends: a regular file is cut back to the length it had once locked, and
    // one this writer made, holding nothing else, is removed. Ends the output.
    void DropAppended();

    // A stdio stream over the output, made once; Commit and Discard close it. Unless the output
    // is a regular file or a console tool's, the stream's bytes go through Write, so it waits
    // no longer than Write does.
    std::FILE* Stream();

    // Ends the output: a replacement takes the target's name, or its bytes are copied into the
    // target. False when anything written, the close, the rename or the copy failed; a failed
    // replacement is dropped and the target keeps its old bytes. errno then tells why (EEXIST:
    // the name came to hold what OutputOptions::replaces does not take).
    // A writer that goes on with its file (kept) is handed a descriptor, for reading and writing
    // where the output allowed it, of what now stands at the name: the new file, or the target
    // that took the bytes in place, still under the image lock, so that no other writer takes it
    // between the commit and the writer's next step. -1 there when the commit failed.
    bool Commit(int* kept = nullptr);
    void Discard();

    // Commit for a writer whose replacement may stand only once another step has succeeded (the
    // action recording's snapshot kept beside it, until the recording has its name). On a rename
    // road the file it replaced is kept in the same folder under a temporary name (where the exchange
    // leaves it; where the file system does not exchange, a second name or a rename aside made
    // first), and both it and the new file stay under the image lock, until ConfirmReplacement
    // or PutBack. A new name has nothing aside: its new file is only held. Where the commit is no
    // rename (a held descriptor, a device, a file written in place) it is Commit, and nothing waits.
    // A failed commit leaves nothing waiting. An output ended with a replacement waiting puts back.
    bool CommitKeepingAside(int* kept = nullptr);
    bool KeepsAside() const { return aside_.waiting; }
    // The replacement stands: the file kept aside is removed while its temporary name still holds
    // it, before its lock goes.
    void ConfirmReplacement();
    // The replacement is undone: the file kept aside takes its name again, and the new file goes,
    // while the name still holds it and before its lock goes (on a new name it only goes). A
    // name another file has taken meanwhile keeps that file, and the old one then stays at its
    // temporary name for good, never removed: false, as when nothing was waiting.
    bool PutBack();

private:
    FinalPlace Place() const;
    int OpenFinal(int flags, mode_t mode = 0) const;
    // Each opens what the look found at the name (named; none: nothing was there). False when the
    // name came to hold another file before its lock was taken, so that it is looked at again;
    // otherwise the output is open, or errno tells why not.
    bool OpenWhatStands(const struct stat* named);
    bool OpenReplacing(const struct stat& named);
    bool IsLockedTarget(const struct stat* named) const;
    bool OpenAppending(const struct stat* named);
    bool OpenAppendingNew();
    bool TakeAppended(int fd, const struct stat* named, bool made);
    bool TakeMadeFile(bool temporaryStays);
    void OpenHeld(int held);
    void OpenSpecial();
    bool OpenTemporary(mode_t mode, int flags = 0);
    struct stat TemporaryIdentity() const;
    bool TakeOldBytes();
    void UndoOnStop(const std::string& removed, int cutBack);
    void CoverNameOnStop();
    void ForgetOnStop();
    bool RenameOverName();
    bool TakeNewName();
    bool TakeNameLeftFree();
    bool CopyIntoTarget(bool& renamed);
    enum class AtTheName { kTarget, kNothing, kAnother };
    AtTheName WhatTheNameHolds() const;
    void CutBackAppended();
    bool RenameSettingAside(const struct stat& locked);
    bool KeepAside(const std::string& name, const struct stat& old);
    void PutBackOnStop();
    void DropAside();

    // The descriptors a commit may hand over (Commit's kept): of the output's own file, and of
    // the target a replacement takes the place of; those not given are closed.
    struct Handed {
        int own = -1;
        int target = -1;
        ~Handed();
        bool Take(int fd, int existing);
        void Give(bool ownFile, int* kept);   // the output's own file, or the target
    };
    bool StillEmpty(int fd) const;
    void RemoveMade();
    void RemoveTemporary();
    bool Close();

    OutputOptions options_;
    Mode mode_;
    int folder_ = -1;      // the folder the name finally lies in, once its links are followed
    std::string name_;     // the name there
    bool kernelFollows_ = false;   // a link under /proc, which the kernel follows: written in place
    std::string temp_;     // the temporary file of a replacement, in folder_
    dev_t tempDevice_ = 0;  // which file temp_ named when made: only that file is removed by it
    ino_t tempInode_ = 0;
    int fd_ = -1;
    int existing_ = -1;    // the regular file a replacement takes the place of, locked and held to the end
    std::FILE* stream_ = nullptr;
    bool streamThroughWrite_ = false;   // stream_ hands its bytes to Write and leaves fd_ open
    bool regular_ = false;
    bool seekable_ = false;
    bool ownDescription_ = false;   // fd_ is non-blocking and shared with nobody
    bool socket_ = false;
    bool made_ = false;           // an append that made its file, which holds only this writer's bytes
    int64_t startLength_ = 0;     // what an appended regular file held once locked
    bool failed_ = false;         // a write failed: nothing more goes out, and Commit fails
    bool wouldHaveWaited_ = false;
    int undoSlot_ = -1;           // what a console tool's stop undoes of this output
    // A replacement committed by CommitKeepingAside, waiting for ConfirmReplacement or PutBack.
    struct KeptAside {
        bool waiting = false;
        int fresh = -1;             // the new file at the name, its lock held
        dev_t freshDevice = 0;
        ino_t freshInode = 0;
        int old = -1;               // the file it replaced, locked; -1 on a new name
        std::string name;           // where that one lies now, in folder_
        dev_t oldDevice = 0;
        ino_t oldInode = 0;
    };
    KeptAside aside_;
    bool keepAside_ = false;      // the commit under way keeps the replaced file aside
    bool tookNameLeftFree_ = false;   // the file replaced was moved away, and the new one took its name
};

// A new file made aside and put in the target's place by Commit (see the rule above), written
// through a stdio stream.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path, OutputWait wait = OutputWait::kNever)
        : ReplacingFile(path, OutputOptions{.wait = wait}) {}
    ReplacingFile(const std::string& path, const OutputOptions& options)
        : out_(path, OutputFile::Mode::kReplace, options) {}

    std::FILE* File() { return out_.Stream(); }  // none when the output could not be opened
    bool Commit(int* kept = nullptr) { return out_.Commit(kept); }   // false when anything written failed
    void Discard() { out_.Discard(); }

private:
    OutputFile out_;
};

// The bytes as the whole of a new file in place of path, through a ReplacingFile. False, the
// old file as it was, when the file could not be made or a write or the close failed.
bool WriteReplacingFile(const std::string& path, std::string_view bytes, const OutputOptions& options = {});
