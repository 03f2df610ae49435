#include "tape_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "tape_file.h"
#include "common/text_encoding.h"

namespace {

// Half-periods shorter than this are noise or a glitch, never the pilot tone: silence on a
// coupled line crosses the middle at random.
constexpr int kShortestPilotEntry = 7;
constexpr int kPilotEntryBelow = 16;

std::string HeaderInfo(const TapeBlock& header)
{
    char number[8];
    std::snprintf(number, sizeof number, "%02u/", header.number);
    std::string text(1, static_cast<char>(header.type));
    text += ' ';
    text.append(reinterpret_cast<const char*>(header.name), kPtpNameLength);
    std::replace(text.begin(), text.end(), '\0', ' ');
    return number + Cp1250ToUtf8(text);
}

}  // namespace

TapeDecoder::TapeDecoder(Sink& sink) : sink_(sink), record_(2 + kMaxRecord) {}

void TapeDecoder::Start()
{
    polarity_ = true;
    sampleCount_ = 0;
    queue_.clear();
    count_ = 0;
    expectBody_ = false;
    info_.clear();
    info2_.clear();
    bytesLoaded_.clear();
    loadingShown_ = false;
    errorShown_ = false;
    WaitForPilot();
}

void TapeDecoder::Stop()
{
    FinishBlock(true);
    info_.clear();
    info2_.clear();
    bytesLoaded_.clear();
    loadingShown_ = false;
    errorShown_ = false;
    loadState_ = LoadState::kIdle;
    level_ = 0;
}

void TapeDecoder::TakeSamples(const uint8_t* samples, size_t count)
{
    int level = 0;
    for (size_t i = 0; i < count; ++i) {
        const int v = samples[i] - 128;
        if ((v < 0) == polarity_) {
            polarity_ = !polarity_;
            queue_.push_back(sampleCount_);
            sampleCount_ = 0;
        } else if (sampleCount_ < INT_MAX / 2) {
            ++sampleCount_;
        }
        level = std::max(level, v < 0 ? -v : v);
    }
    level_ = level;
}

int TapeDecoder::Take()
{
    const int entry = queue_.front();
    queue_.pop_front();
    return entry;
}

void TapeDecoder::WaitForPilot()
{
    state_ = kWaitPilot;
    count_ = 0;
    threshold_ = kPilotEntryBelow;
    loadState_ = LoadState::kWaitPilot;
}

void TapeDecoder::ProcessQueue()
{
    while (queue_.size() >= 2) {
        switch (state_) {
        case kWaitPilot: {
            const int entry = Take();
            if (entry < kPilotEntryBelow && entry >= kShortestPilotEntry) {
                state_ = kCountPilot;
                pilotCount_ = kPilotLength - 1;
            }
            break;
        }
        case kCountPilot: {
            const int entry = Take();
            if (entry > threshold_ || entry < kShortestPilotEntry) {
                WaitForPilot();
                break;
            }
            last_ = entry;
            if (--pilotCount_ == 0) {
                threshold_ = entry + 5;
                timeout_ = kFirstByteTimeout;
                state_ = kWaitFirstStart;
                loadState_ = LoadState::kWaitFirstByte;
            }
            break;
        }
        case kWaitFirstStart:
        case kWaitStart: {
            const int entry = Take();
            if (entry > 2 * threshold_) {
                // A gap: it ends a record between bytes; before the first byte it is passed over.
                if (state_ == kWaitStart)
                    EndAfterGap();
                break;
            }
            if (entry > threshold_) {
                // The long half-period into a start cell
                if (state_ == kWaitFirstStart)
                    threshold_ = (entry + last_ + 3) / 2;
                last_ = entry;
                state_ = kBits;
                bitCount_ = 9;
                bitValue_ = 0;
                loadState_ = LoadState::kLoading;
                break;
            }
            last_ = entry;
            if (--timeout_ <= 0)
                EndAfterGap();
            break;
        }
        case kBits: {
            if (Take() > threshold_)
                bitValue_ ^= 1;   // the level did not change between the cells: the bit did
            else
                Take();           // two half cells of the same bit
            if (--bitCount_ >= 1) {
                byte_ = static_cast<uint8_t>((byte_ >> 1) | (bitValue_ << 7));
                break;
            }
            // The first stop cell
            if (bitValue_ == 1) {
                StoreByte();
                break;
            }
            if (count_ > 9) {
                errorShown_ = true;
                Put(byte_);
                FinishBlock();
            }
            WaitForPilot();
            break;
        }
        }
    }
    if (count_ >= 1) {
        loadingShown_ = true;
        char text[8];
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(count_));
        bytesLoaded_ = text;
        errorShown_ = false;
    }
}

void TapeDecoder::Put(uint8_t byte)
{
    if (count_ < kMaxRecord)
        record_[2 + count_++] = byte;
}

bool TapeDecoder::IsHeaderRecord() const
{
    TapeBlock header;
    return count_ == static_cast<size_t>(kHeaderRecordLength) && ParseHeaderRecord(record_.data() + 2, header) &&
           !header.headerSumBad;
}

void TapeDecoder::StoreByte()
{
    Put(byte_);
    bool ended = false;
    if (expectBody_) {
        ended = --expected_ <= 0;
    } else {
        // A header ends at its 63rd byte: a player may leave less than the byte timeout
        // between it and its body.
        ended = IsHeaderRecord();
    }
    if (ended || count_ >= kMaxRecord) {
        FinishBlock();
        return;
    }
    state_ = kWaitStart;
    timeout_ = kByteTimeout;
}

void TapeDecoder::EndAfterGap()
{
    if (count_ < static_cast<size_t>(kShortestRecord)) {
        info_.clear();
        info2_.clear();
    }
    FinishBlock();
}

void TapeDecoder::FinishBlock(bool stopped)
{
    // A body shorter than a record's least is kept when it came whole, as announced, or as far
    // as it came when the recording stops in it: the bytes read are the body found.
    const bool keptBody = expectBody_ && (expected_ <= 0 || stopped);
    if (count_ >= static_cast<size_t>(kShortestRecord) || (keptBody && count_ > 0)) {
        TapeBlock header;
        if (IsHeaderRecord()) {
            ParseHeaderRecord(record_.data() + 2, header);
            info_ = HeaderInfo(header);
            char values[16];
            std::snprintf(values, sizeof values, "%04X,%04X", header.start, header.length);
            info2_ = values;
            expectBody_ = true;
            expected_ = header.length + 2;
        } else {
            expectBody_ = false;
        }
        record_[0] = static_cast<uint8_t>(count_ & 0xFF);
        record_[1] = static_cast<uint8_t>(count_ >> 8);
        sink_.AppendRecord(record_.data(), count_ + 2);
        if (!expectBody_)
            sink_.RecordsChanged();
    }
    loadingShown_ = false;
    bytesLoaded_.clear();
    count_ = 0;
    state_ = kCountPilot;
    pilotCount_ = 1;
}
