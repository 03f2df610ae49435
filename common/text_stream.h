#pragma once
// Byte streams and the text readers and writers that work on them, for the configuration,
// list and listing files that are parsed by hand. A 0 byte ends the text for the readers:
// they stop there and do not read past it. Lines end with CR LF, a lone LF or a lone CR.
// Text is UTF-8; a line that is not valid UTF-8 is read as Windows-1250.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_helpers.h"

class ByteStream {
public:
    virtual ~ByteStream() = default;
    virtual int Read(void* buffer, int count) = 0;         // bytes read, 0 at the end
    virtual int Write(const void* data, int count) = 0;    // bytes written
    virtual int64_t Position() const = 0;
    virtual bool Seek(int64_t position) = 0;               // from the start
};

class MemoryStream final : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string_view bytes) : data_(bytes.begin(), bytes.end()) {}

    int Read(void* buffer, int count) override;
    int Write(const void* data, int count) override;
    int64_t Position() const override { return pos_; }
    bool Seek(int64_t position) override;

    const std::vector<uint8_t>& Data() const { return data_; }
    std::string Text() const { return std::string(data_.begin(), data_.end()); }

private:
    std::vector<uint8_t> data_;
    int64_t pos_ = 0;
};

// A regular file opened for reading (the readers step back in it, so anything else is refused,
// and the open never waits), or a file created for writing through a temporary file that
// Commit renames over the target (without Commit the old file stays as it was).
class FileStream final : public ByteStream {
public:
    FileStream() = default;
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    bool OpenRead(const std::string& path);
    bool Create(const std::string& path, const OutputOptions& options = {});
    bool Commit();  // after Create: true when everything was written and the file is in place
    void Close();

    int Read(void* buffer, int count) override;
    int Write(const void* data, int count) override;
    int64_t Position() const override;
    bool Seek(int64_t position) override;

private:
    // The readers step back a byte at a time: a file read is taken in blocks and stepped in
    // here, where the stdio stream would ask the system for its position at every step.
    static constexpr size_t kReadBlock = 64 * 1024;

    std::FILE* in_ = nullptr;
    std::vector<uint8_t> block_;   // read from the file at blockStart_
    int64_t blockStart_ = 0;
    size_t blockAt_ = 0;           // the next byte to read in the block
    std::unique_ptr<ReplacingFile> out_;
};

// How a text read through a BoundedStream ends where it stands now.
enum class TextEnd {
    kNone,       // a byte of text stands there: the text goes on
    kEnd,        // the stream's end
    kZeroByte,   // a 0 byte stands there (the readers stop at it)
    kLimit,      // the limit, with bytes of the stream beyond it
};

// A stream read up to a limit: past its first `limit` bytes (from where it is made on) it
// reads as ended, so that every reader over it, whatever it skips or counts, stops there. The
// readers of the files a user names read through one, each with its own named limit; after a
// reader meets the end, End tells whether the text ended, stopped at a 0 byte or at the limit.
class BoundedStream final : public ByteStream {
public:
    // Reads inner from where it stands; inner is read ahead, so that its own position means
    // nothing while this one is in use.
    BoundedStream(ByteStream& inner, int64_t limit);

    int Read(void* buffer, int count) override;
    int Write(const void*, int) override { return 0; }
    int64_t Position() const override { return position_; }
    bool Seek(int64_t position) override;   // within the limit

    int64_t Limit() const { return limit_; }
    // The reading stands at the limit: End is kLimit or kEnd.
    bool AtLimit() const { return position_ >= start_ + limit_; }
    // Whether any byte stands beyond the limit, looked at without reading the text before it:
    // a reader that refuses a text over its limit asks this before it reads anything.
    bool BeyondLimit();
    TextEnd End();
    // Reads a line as StreamReadLine does. kNone when it ended with its line end or the text
    // goes on after it; otherwise what stopped it (kEnd: the last line, without a line end).
    // Where no line stands, the text empty, what ends the text there.
    TextEnd ReadLine(std::string& text);

private:
    // The readers take a byte at a time and step back: the inner stream is read in pieces,
    // and the steps go within the piece held.
    static constexpr int kPiece = 64 * 1024;
    // The piece at position_, read anew; false when the stream has no byte there.
    bool Fill();

    ByteStream& inner_;
    int64_t start_;
    int64_t limit_;
    int64_t position_;           // of the next byte read, as the inner stream counts
    std::vector<uint8_t> piece_;
    int64_t pieceStart_ = 0;     // where piece_ was read from
};

// The next byte, or 0 at the end of the stream (a 0 byte is not read past).
int StreamReadChar(ByteStream& stream);

// Steps back one byte when the position is above 0.
void StreamUnreadChar(ByteStream& stream);

// Skips TABs and spaces (with skipBlanks) and line ends (with crossLines, adding 1 to
// *lineCounter for each). True when the end of the stream was reached; false when the
// stream stands on the next character to read.
bool StreamSkipBlanks(ByteStream& stream, bool crossLines, bool skipBlanks, int* lineCounter = nullptr);

// Skips the rest of the current line and every following empty or blank line. True at the
// end of the stream; false when standing on the first non-blank character of a later line.
bool StreamSkipEmptyLines(ByteStream& stream);

// Skips TABs and spaces on the current line, then reads decimal digits. The number (a value
// beyond the largest int stops growing there), or -1 when no digit stands there; the
// stream is left on the first character after the digits.
int StreamReadNumber(ByteStream& stream, int* lineCounter = nullptr);

// True, with text empty, when the stream was already at its end; otherwise false with the
// line read (its line end consumed). lineEnded, when given, tells whether a line end ended it
// (else the end of the stream or a 0 byte did).
bool StreamReadLine(ByteStream& stream, std::string& text, bool* lineEnded = nullptr);

// Writes the text, with a CR before every LF when lfToCrLf, then CR LF when endWithCrLf.
void StreamWriteLine(ByteStream& stream, std::string_view text, bool lfToCrLf, bool endWithCrLf);
