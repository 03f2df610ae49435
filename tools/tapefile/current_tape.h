#pragma once
// The tape a tape window shows, plays and records into, and the one it goes back to when edit
// mode is left with nothing unsaved; the emulator's tape browser and the tape manager share it.
//
// A tape is a file, by its name. A list saved where it cannot be read back from (a named pipe,
// a device) stays the tape instead, kept: the tape it saved is copied into a temporary file of
// this program's own (in the temporary folder, removed once neither tape is the kept one), and
// its blocks, as a load of the copy reads them, play, save and show again (after leaving edit
// mode, entering it, or dropping later edits) the tape as it was saved. Its name stays the
// tape's it was edited from (for the dialogs and the settings), yet it is not what that file
// holds: recordings never go into it as it is (TakesRecordingsAsIs), as its blocks name the
// copy.
//
// The tape keeps which file its name held when it was read, and after each write of this
// program's own into it (TapeFileIdentity): a save over that file asks before it replaces one
// that another program has put there or changed since. Where the list shown may lack what the
// file holds (a read of it failed, or a block appended to it could not be taken into the list),
// it keeps none, so that such a save asks too.
//
// Blocks this program appends to the tape's file (recorded ones) are added to the list from the
// bytes appended, without reading the file again, where the list held what the file held before
// them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tape_file.h"

class CurrentTape {
public:
    CurrentTape() = default;
    ~CurrentTape();
    CurrentTape(const CurrentTape&) = delete;
    CurrentTape& operator=(const CurrentTape&) = delete;

    // The current tape file; empty for a new tape.
    const std::string& Path() const { return current_.path; }
    // A file becomes the current tape: one opened, saved into, chosen to record into, or none;
    // identity: which file the name holds, as it was read or written.
    void SetPath(std::string path, const TapeFileIdentity& identity = {})
    {
        current_ = {std::move(path), nullptr, identity};
        appends_ = {};
    }
    // The file the current tape's name held when it was last read or written by this program.
    const TapeFileIdentity& Identity() const { return current_.identity; }

    // A tape the user opens (LoadTapeToOpen): on kOk it is the current tape, its blocks given.
    SourceRead Open(const std::string& path, TapeBlockList& blocks);
    // The current tape's blocks: read from its file, or the kept tape's. Not kOk when the file is
    // there and gives no tape any more (it cannot be read or holds none: kCannotOpen; it has grown
    // past what is read: kTooLong): blocks are then empty, and the tape keeps its name but no file
    // as its own (Identity), as the list shown is not what the file holds.
    SourceRead Load(TapeBlockList& blocks);

    // This program appended count bytes to the current tape's file, which the append found as
    // before and left as after; a failed append that left the file's bytes as they were counts
    // as one of no bytes.
    void Appended(const TapeFileIdentity& before, const uint8_t* bytes, size_t count,
                  const TapeFileIdentity& after);
    // Brings blocks, the list shown, to what the tape's file holds after the appends since it was
    // last read: the blocks of the bytes appended are added to it (AppendReadBlocks) where it held
    // what the file held before them and nothing else has changed the file since; the file is the
    // tape's own then as the last append left it. False, blocks as they were, where the file must
    // be read again (Load).
    bool TakeAppended(TapeBlockList& blocks);

    // Writes the image to its target (WriteTapeImage). A save over the current tape's file asks
    // replaceChanged first, under the save's lock, when the file there is no longer the one the
    // tape was read from or last written as; its false leaves the file (kKeptChanged). written
    // tells on success which file the target holds now.
    TapeResult Save(const TapeImage& image, const std::function<bool()>& replaceChanged, TapeFileIdentity& written);
    // This program wrote into path (a save, an append): where it is the tape's file, the file it
    // left there is the tape's from now on.
    void Wrote(const std::string& path, const TapeFileIdentity& identity);
    // The list was saved to path, which holds written now, and reads back as saved (the save's
    // asRead). A file that reads it back becomes the current tape, saved its list as the file holds
    // it, with no read of it again (which could tell it holds no tape); where it cannot be read
    // back, the list becomes the kept tape, current and the one edit mode goes back to, and saved
    // the copy's blocks. False when no copy of it could be made (no temporary folder, or no room
    // there): the list then stays shown as it is, and the tape stays.
    bool TakeSaved(const std::string& path, const TapeBlockList& blocks, const TapeFileIdentity& written,
                   TapeBlockList& saved);

    // Entering edit mode: the current tape is the one to go back to.
    void Remember() { saved_ = current_; }
    // Leaving edit mode with nothing unsaved.
    void GoBack() { current_ = saved_; }

    // The file name a list's caption gives for its first block: its source file's, or the
    // name the kept tape showed when it was saved.
    std::string SourceName(const TapeBlock& block) const;
    // The file name a caption gives for the list shown: its first block's, or, for a list with
    // no block that a save left, the file saved; none otherwise.
    std::string ListName(const TapeBlockList& blocks) const;

    // Removes the copies that neither tape is any more. Called once the list shown no longer
    // reads them (freed), as another thread may be reading a block of it until then.
    void ReleaseUnused();

private:
    struct Copy;
    struct Tape {
        std::string path;
        std::shared_ptr<const Copy> kept;
        TapeFileIdentity identity;
        // The list shown was read from the file as identity tells it (and has the blocks appended
        // since): only then do appended blocks go into it as they are.
        bool listed = false;
        // The list shown is what a save left in the file, and holds no block.
        bool savedEmpty = false;
    };
    // The bytes appended since the list was brought to the file, and what the file was before
    // them and after them.
    struct Appends {
        bool any = false;
        bool broken = false;   // the file was not left by one append as the next found it
        TapeFileIdentity before;
        TapeFileIdentity after;
        std::vector<uint8_t> bytes;
    };

    bool Keep(const TapeBlockList& blocks);
    bool IsTapesFile(const std::string& path) const;

    Tape current_;
    Tape saved_;
    Appends appends_;
    std::vector<std::shared_ptr<const Copy>> copies_;   // until released
};
