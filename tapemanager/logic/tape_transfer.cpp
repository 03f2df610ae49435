/*
 * Plays a block list, or decodes a recording, in one call, with a host and a sink that stand in
 * for the tape manager's devices. PlayTape runs a TapePlayer against WholeTapeHost, whose time is
 * the count of samples handed out, until the player returns false or the host has been told to
 * stop. DecodeToTape feeds a TapeDecoder piece by piece, and FileSink appends each record it finds
 * to one output file that is committed or dropped as a whole at the end.
 */
#include "tape_transfer.h"

#include <algorithm>
#include <memory>

#include "common/output_files.h"

#include "tape_decoder.h"

namespace {

class WholeTapeHost : public TapePlayerHost {
public:
    WholeTapeHost(const TapeBlockList& blocks, int autoStop, int first)
        : blocks_(blocks), autoStop_(autoStop), playIndex_(first)
    {
    }

    bool Stopped() const { return stopped_; }
    // Samples given so far, which stand for the output's time.
    void Played(size_t samples) { played_ += samples; }

    int BlockCount() const override { return static_cast<int>(blocks_.size()); }
    TapeBlock BlockAt(int index) const override { return blocks_[static_cast<size_t>(index)]; }
    int PlayIndex() const override { return playIndex_; }
    void SelectPlayBlock(int index) override { playIndex_ = index; }
    // A cursor of 0 makes stop-at-cursor match only the wrap to block 0, so it plays like stop at
    // end.
    int ListCursor() const override { return 0; }
    int AutoStop() const override { return autoStop_; }
    // Time is the samples given divided by 43200: 86400 samples make 2 seconds.
    double OutputTime() const override { return static_cast<double>(played_) / tape_signal::kPlayRate; }
    void TimeCounterRunning(bool) override {}
    void ShowTime(const std::string&, const std::string&) override {}
    void StopGracefully() override { stopped_ = true; }
    // Both a graceful stop and an unreadable source set stopped_, which ends PlayTape's loop.
    void SourceUnreadable(const std::string&) override { stopped_ = true; }

private:
    const TapeBlockList& blocks_;
    int autoStop_;
    int playIndex_;
    size_t played_ = 0;
    bool stopped_ = false;
};

// The records go one after another into one output, opened at the first of them and kept for
// the whole run, so that a named pipe or /dev/stdout takes the whole tape.
class FileSink : public TapeDecoder::Sink {
public:
    explicit FileSink(const std::string& path) : path_(path) {}
    bool Failed() const { return failed_; }
    int Appended() const { return appended_; }
    // A failed run leaves the tape as it was.
    bool Finish()
    {
        // After any failed append, all that this run appended is dropped and Commit is not called.
        if (out_ && failed_)
            out_->DropAppended();
        // No output opened, as when no record was found, counts as finished; a failure also
        // returns true here, and DecodeToTape turns it into -1 through Failed.
        return !out_ || failed_ || out_->Commit();
    }

    bool AppendRecord(const uint8_t* bytes, size_t count) override
    {
        // The output is opened at the first record only, so a run that finds no record never opens
        // the file.
        if (!out_)
            out_ = std::make_unique<OutputFile>(path_, OutputFile::Mode::kAppend,
                                                OutputOptions{.wait = OutputWait::kForReader});
        const bool ok = out_->Append(bytes, count);
        // failed_ stays set once any append fails; appended_ counts only the appends that
        // succeeded.
        failed_ |= !ok;
        appended_ += ok ? 1 : 0;
        return ok;
    }
    void RecordsChanged() override {}

private:
    std::string path_;
    std::unique_ptr<OutputFile> out_;
    bool failed_ = false;
    int appended_ = 0;
};

}  // namespace

std::vector<uint8_t> PlayTape(const TapeBlockList& blocks, bool phaseSwapped, int autoStop, int first, int bufferSize)
{
    std::vector<uint8_t> signal;
    // A first index outside the list gives an empty signal.
    if (first < 0 || first >= static_cast<int>(blocks.size()))
        return signal;
    WholeTapeHost host(blocks, autoStop, first);
    TapePlayer player(host);
    player.SetPhaseSwapped(phaseSwapped);
    // An unreadable first block also gives an empty signal.
    if (!player.PreparePlayBlock(true, true))
        return signal;
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    while (!host.Stopped()) {
        int size = bufferSize;
        // The buffer for which FillBuffer returns false is not added.
        if (!player.FillBuffer(buffer.data(), size))
            break;
        signal.insert(signal.end(), buffer.begin(), buffer.begin() + size);
        // Counting the samples moves the host's time on, as an output playing them would.
        host.Played(static_cast<size_t>(size));
    }
    return signal;
}

int DecodeToTape(const std::vector<uint8_t>& samples, const std::string& tapeFile, size_t pieceSize)
{
    FileSink sink(tapeFile);
    TapeDecoder decoder(sink);
    decoder.Start();
    for (size_t at = 0; at < samples.size(); at += pieceSize) {
        // The last piece takes what remains, so the samples need not be a multiple of pieceSize.
        const size_t n = std::min(pieceSize, samples.size() - at);
        decoder.TakeSamples(samples.data() + at, n);
        // Each piece is processed before the next is handed over, as an input would deliver them.
        decoder.ProcessQueue();
    }
    decoder.Stop();
    const bool finished = sink.Finish();
    // -1 when any append or the commit failed; otherwise the count of records appended, 0 when
    // none was found.
    return sink.Failed() || !finished ? -1 : sink.Appended();
}
