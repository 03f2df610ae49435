/*
 * Implements the byte streams and the text readers over them. MemoryStream holds a byte vector and
 * a position. FileStream reads a file in blocks and writes through a ReplacingFile that Commit
 * finishes. BoundedStream reads its inner stream in pieces and reads as ended once its position
 * reaches start plus limit. The readers take one byte at a time through StreamReadChar and undo a
 * look-ahead with StreamUnreadChar, which seeks to the position minus one, so every stream must
 * step back cheaply. A 0 byte is stepped back over as soon as it is read, so it ends the text for
 * every later read.
 */
#include "common/text_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/text_encoding.h"

int MemoryStream::Read(void* buffer, int count) {
    // A position past the data, which Seek allows, reads as the end rather than failing.
    if (count <= 0 || pos_ >= static_cast<int64_t>(data_.size())) return 0;
    const int64_t left = static_cast<int64_t>(data_.size()) - pos_;
    const int n = count < left ? count : static_cast<int>(left);
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int MemoryStream::Write(const void* data, int count) {
    if (count <= 0) return 0;
    const size_t end = static_cast<size_t>(pos_) + static_cast<size_t>(count);
    // A write past the end grows the vector to the write's end; after a Seek beyond the data,
    // resize fills the gap with zeros.
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + pos_, data, static_cast<size_t>(count));
    pos_ += count;
    return count;
}

bool MemoryStream::Seek(int64_t position) {
    // Any position from 0 up is taken, even one past the data; Read there returns 0.
    if (position < 0) return false;
    pos_ = position;
    return true;
}

FileStream::~FileStream() { Close(); }

bool FileStream::OpenRead(const std::string& path) {
    // Closing first drops any uncommitted output, so the old target file stays as it was.
    Close();
    in_ = OpenRegularFile(path, RegularAccess::kRead);
    block_.clear();
    blockStart_ = 0;
    blockAt_ = 0;
    return in_ != nullptr;
}

bool FileStream::Create(const std::string& path, const OutputOptions& options) {
    Close();
    out_ = std::make_unique<ReplacingFile>(path, options);
    // A failed create shows as a null File(); the stream then holds nothing.
    if (out_->File() == nullptr) {
        out_.reset();
        return false;
    }
    return true;
}

bool FileStream::Commit() {
    if (!out_) return false;
    const bool ok = out_->Commit();
    // The writer is dropped whether or not the commit worked, so a second Commit returns false.
    out_.reset();
    return ok;
}

void FileStream::Close() {
    if (in_ != nullptr) std::fclose(in_);
    in_ = nullptr;
    out_.reset();
}

int FileStream::Read(void* buffer, int count) {
    if (in_ == nullptr || count <= 0) return 0;
    auto* to = static_cast<uint8_t*>(buffer);
    int done = 0;
    while (done < count) {
        // When the block is used up, blockStart_ moves past it and the next block is read. A short
        // read at the end of the file gives a smaller block, and an empty one ends the loop with
        // fewer bytes than asked.
        if (blockAt_ == block_.size()) {
            blockStart_ += static_cast<int64_t>(block_.size());
            block_.resize(kReadBlock);
            // The vector is first grown to a full block so fread has room, then cut to what fread
            // returned.
            block_.resize(std::fread(block_.data(), 1, kReadBlock, in_));
            blockAt_ = 0;
            if (block_.empty()) break;
        }
        const size_t n = std::min(block_.size() - blockAt_, static_cast<size_t>(count - done));
        std::memcpy(to + done, block_.data() + blockAt_, n);
        blockAt_ += n;
        done += static_cast<int>(n);
    }
    return done;
}

int FileStream::Write(const void* data, int count) {
    if (!out_ || count <= 0) return 0;
    return static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(count), out_->File()));
}

int64_t FileStream::Position() const {
    // While reading, the position comes from the block alone, with no system call.
    if (in_ != nullptr) return blockStart_ + static_cast<int64_t>(blockAt_);
    return out_ ? ::ftello(out_->File()) : 0;
}

bool FileStream::Seek(int64_t position) {
    if (position < 0) return false;
    if (in_ != nullptr) {
        // A seek inside the held block, including to its very end, only moves blockAt_. Seeking to
        // the end leaves blockAt_ equal to the size, so the next Read loads the following block.
        if (position >= blockStart_ && position <= blockStart_ + static_cast<int64_t>(block_.size())) {
            blockAt_ = static_cast<size_t>(position - blockStart_);
            return true;
        }
        // Otherwise the file is repositioned and the block emptied with blockStart_ at the target,
        // so the next Read adds 0 to blockStart_ and refills from there.
        if (::fseeko(in_, position, SEEK_SET) != 0) return false;
        block_.clear();
        blockStart_ = position;
        blockAt_ = 0;
        return true;
    }
    return out_ && ::fseeko(out_->File(), position, SEEK_SET) == 0;
}

BoundedStream::BoundedStream(ByteStream& inner, int64_t limit)
    : inner_(inner), start_(inner.Position()), limit_(std::max<int64_t>(limit, 0)), position_(start_) {}

bool BoundedStream::Fill() {
    const int64_t left = start_ + limit_ - position_;
    piece_.clear();
    pieceStart_ = position_;
    // pieceStart_ is set even when nothing is read, so the empty piece at position_ makes the next
    // Read call Fill again.
    if (left <= 0 || !inner_.Seek(position_)) return false;
    piece_.resize(static_cast<size_t>(std::min<int64_t>(kPiece, left)));
    // The piece never reaches past the limit, and a negative Read result counts as 0 bytes.
    piece_.resize(static_cast<size_t>(std::max(inner_.Read(piece_.data(), static_cast<int>(piece_.size())), 0)));
    return !piece_.empty();
}

int BoundedStream::Read(void* buffer, int count) {
    auto* to = static_cast<uint8_t*>(buffer);
    int done = 0;
    while (done < count) {
        const int64_t left = start_ + limit_ - position_;
        if (left <= 0) break;
        // A position outside the held piece, after a Seek or past its end, reads a new piece; a
        // one-byte step back within it does not touch the inner stream.
        if (position_ < pieceStart_ || position_ >= pieceStart_ + static_cast<int64_t>(piece_.size())) {
            if (!Fill()) break;
        }
        const auto at = static_cast<size_t>(position_ - pieceStart_);
        // n is the least of what the piece, the request and the limit leave. Example: limit 8, a
        // piece of 8 at 0, position 6, count 5 gives min(2, 5, 2) = 2.
        const auto n = static_cast<int>(std::min<int64_t>({static_cast<int64_t>(piece_.size() - at), count - done, left}));
        std::memcpy(to + done, piece_.data() + at, static_cast<size_t>(n));
        position_ += n;
        done += n;
    }
    return done;
}

bool BoundedStream::Seek(int64_t position) {
    // The limit itself is a valid place to stand; it reads as the end.
    if (position < start_ || position > start_ + limit_) return false;
    position_ = position;
    return true;
}

bool BoundedStream::BeyondLimit() {
    uint8_t b;
    // Reads the byte just past the limit straight from inner, moving inner's position; Fill seeks
    // before each read, so later reads are not disturbed.
    return inner_.Seek(start_ + limit_) && inner_.Read(&b, 1) == 1;
}

TextEnd BoundedStream::End() {
    if (position_ >= start_ + limit_) return BeyondLimit() ? TextEnd::kLimit : TextEnd::kEnd;
    uint8_t b;
    // Before the limit a byte is peeked and position_ stepped back, so End consumes no text.
    if (Read(&b, 1) != 1) return TextEnd::kEnd;
    --position_;
    return b == 0 ? TextEnd::kZeroByte : TextEnd::kNone;
}

TextEnd BoundedStream::ReadLine(std::string& text) {
    bool lineEnded = false;
    if (StreamReadLine(*this, text, &lineEnded)) return End();
    // A line closed by its line end gives kNone even if the text stops right after it. Example:
    // "ab\ncd" with limit 3 reads "ab" with its LF and gives kNone, though End afterward gives
    // kLimit.
    return lineEnded ? TextEnd::kNone : End();
}

int StreamReadChar(ByteStream& stream) {
    uint8_t b;
    if (stream.Read(&b, 1) != 1) return 0;
    if (b == 0) StreamUnreadChar(stream);  // the text ends here, for every later read too
    return b;
}

void StreamUnreadChar(ByteStream& stream) {
    const int64_t pos = stream.Position();
    // At position 0 nothing happens, so stepping back at the start is not a failed seek.
    if (pos > 0) stream.Seek(pos - 1);
}

bool StreamSkipBlanks(ByteStream& stream, bool crossLines, bool skipBlanks, int* lineCounter) {
    for (;;) {
        const int c = StreamReadChar(stream);
        if (skipBlanks && (c == '\t' || c == ' ')) continue;
        if (crossLines && c == '\n') {
            if (lineCounter) ++*lineCounter;
            continue;
        }
        if (crossLines && c == '\r') {
            // A lone CR ends a line; of CR LF the LF is counted when it is read next.
            const int next = StreamReadChar(stream);
            if (next != '\n' && lineCounter) ++*lineCounter;
            // The look-ahead is stepped back unless it was 0: at the end nothing was consumed, and
            // a 0 byte was already stepped back by StreamReadChar, so a second step would land on
            // the CR.
            if (next != 0) StreamUnreadChar(stream);
            continue;
        }
        if (c == 0) return true;
        // The character read is put back so the caller stands on it.
        StreamUnreadChar(stream);
        return false;
    }
}

bool StreamSkipEmptyLines(ByteStream& stream) {
    int lines = 0;
    for (;;) {
        if (StreamSkipBlanks(stream, true, true, &lines)) return true;
        if (lines > 0) return false;
        // No line end was crossed, so a non-blank character of the current line stands here; it is
        // consumed and the skip tried again.
        StreamReadChar(stream);
    }
}

int StreamReadNumber(ByteStream& stream, int* lineCounter) {
    // With crossLines false a line end is not skipped, so lineCounter is never changed here.
    StreamSkipBlanks(stream, false, true, lineCounter);
    int value = 0;
    bool any = false;
    for (;;) {
        const int c = StreamReadChar(stream);
        if (c < '0' || c > '9') {
            // At the end or a 0 byte nothing is put back, as StreamReadChar already left the
            // position there.
            if (c != 0) StreamUnreadChar(stream);
            break;
        }
        const int d = c - '0';
        // Saturates at INT_MAX and stays there. Example: value 2147483647 and digit 0: (INT_MAX -
        // 0) / 10 = 214748364 is below value, so INT_MAX.
        value = value > (INT_MAX - d) / 10 ? INT_MAX : value * 10 + d;
        any = true;
    }
    return any ? value : -1;
}

bool StreamReadLine(ByteStream& stream, std::string& text, bool* lineEnded) {
    text.clear();
    if (lineEnded) *lineEnded = false;
    int c = StreamReadChar(stream);
    if (c == 0) return true;
    std::string bytes;
    bytes.reserve(128);
    // Bytes are collected raw and decoded once, so a whole line is read as UTF-8 or as
    // Windows-1250.
    while (c != 0 && c != '\r' && c != '\n') {
        bytes += static_cast<char>(c);
        c = StreamReadChar(stream);
    }
    if (c == '\r') {
        const int next = StreamReadChar(stream);
        // CR LF counts as one line end; any other byte after a CR is put back. A 0 byte there was
        // already stepped back.
        if (next != '\n' && next != 0) StreamUnreadChar(stream);
    }
    if (lineEnded) *lineEnded = c != 0;
    text = DecodeText(bytes);
    return false;
}

void StreamWriteLine(ByteStream& stream, std::string_view text, bool lfToCrLf, bool endWithCrLf) {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        // A CR is put before each LF whatever stands before it in the text.
        if (c == '\n' && lfToCrLf) out += '\r';
        out += c;
    }
    if (endWithCrLf) out += "\r\n";
    stream.Write(out.data(), static_cast<int>(out.size()));
}
