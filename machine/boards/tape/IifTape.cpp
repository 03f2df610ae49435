#include "IifTape.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kModelAlfa = 5;
constexpr int kModelAlfa2 = 6;

// Lengths in phase flips (two flips a bit)
constexpr int kFirstHeaderLeader = 6718;   // about 2.8 s
constexpr int kPauseBeforeHeader = 3598;   // about 1.5 s
constexpr int kBodyLeader = 1200;          // 0.5 s
constexpr int kFastVersion2Wait = 2400;    // the traps take bytes meanwhile; then the block plays on
constexpr int kFastByteWait = 18766;       // version 1 fast: longest wait for the machine to read a byte
constexpr int kFastNextWait = 2400;
constexpr int kDataBitFlips = 16;
constexpr int kStopBitFlips = 4;
constexpr int kTrailer = 480;
constexpr int kHeadlessGap = 480;           // 0.2 s of silence ends a headless block
constexpr int kAfterBodyWait = 4800;
constexpr int kAfterHeadlessWait = 4320;

// Positions in the recorded buffer, laid out as PTP records
constexpr int kPreambleFFEnd = 2 + 16;
constexpr int kPreamble00End = kPreambleFFEnd + 16;
constexpr int kPreamble55End = kPreamble00End + 16;
constexpr int kHeaderEnd = kPreamble55End + 15;   // 65
constexpr int kHeaderRecordLength = 63;

}  // namespace

IifTape::IifTape(int model, int version)
    : model(model), version(version), recorded(kRecordBufferSize, 0)
{
    // The machine's data writes show as the transmit buffer filling; its command writes as RTS
    // being set, which this board wires to CTS.
    SetUpdateClosure(kTxRdy, MakeCallback<&IifTape::OnReceive>(this));
    SetUpdateClosure(kRts, MakeCallback<&IifTape::OnCommandWrite>(this));
    RestartRecognition();
    SetTxClock(phase);
    SetRxClock(phase);
    SetDsr(true);
    SetRxD(true);
}

// ---- Ports ----

void IifTape::WritePort(uint8_t port, uint8_t value, int clock)
{
    const uint8_t base = (model == kModelAlfa || model == kModelAlfa2) ? 0xF0 : 0x1C;
    const uint8_t reg = port & 0xFD;
    if (reg == base)
        Write(1, value);
    else if (reg == base + 1)
        Write(0, value);
}

uint8_t IifTape::ReadPort(uint8_t port, int clock)
{
    const uint8_t base = (model == kModelAlfa || model == kModelAlfa2) ? 0xF0 : 0x1C;
    const uint8_t reg = port & 0xFD;
    if (reg == base)
        return Read(1);
    if (reg == base + 1)
        return Read(0);
    return 0xFF;
}

void IifTape::Reset()
{
    ChipUSART8251::Reset(false);
    EndSave();
    event(kEventReset);
}

IifTape::EventCallback IifTape::SetEventCallback(EventCallback cb)
{
    return std::exchange(event, cb);
}

IifTape::SoundCallback IifTape::SetSoundCallback(SoundCallback cb)
{
    return std::exchange(sound, cb);
}

int IifTape::GetState() const
{
    if (PlayPhase() != kPlayIdle)
        return kStatePlaying;
    if (Recognition() != kSeekLeadFF)
        return kStateRecognising;
    return 0;
}

// ---- Playing ----

void IifTape::StartBlock(const uint8_t* data, int length, HeaderRecord header, FastLoad fast, StartedBy first)
{
    std::vector<uint8_t> bytes;
    if (data && length > 0)
        bytes.assign(data, data + std::min(length, kMaxBlockLength));
    Begin(std::move(bytes), header, fast, first);
}

void IifTape::Begin(std::vector<uint8_t>&& bytes, HeaderRecord header, FastLoad fast, StartedBy first)
{
    // A deck plays or records, not both. No byte is recognised while a block plays, so the
    // browser's next record, started from inside event 2, finds no save to end.
    if (!bytes.empty())
        CutSave();
    SetPlayState(kPlayIdle);
    fastFlag = false;
    headerFlag = header == HeaderRecord::kYes;
    playBuffer = std::move(bytes);
    if (playBuffer.empty()) {
        play = nullptr;
        SetRemaining(0);
        return;
    }
    play = playBuffer.data();
    SetRemaining(static_cast<int>(playBuffer.size()));
    if (headerFlag && first == StartedBy::kUser) {
        SetPlayState(kPlayLeader);
        playCountdown = kFirstHeaderLeader;
    } else if (headerFlag) {
        SetPlayState(kPlayPause);
        playCountdown = kPauseBeforeHeader;
    } else {
        fastFlag = fast == FastLoad::kOn;
        if (fastFlag && version == kVersion2) {
            SetPlayState(kPlayDataBits);
            playCountdown = kFastVersion2Wait;
        } else {
            SetPlayState(kPlayLeader);
            playCountdown = kBodyLeader;
        }
    }
    bitLevel = true;
}

void IifTape::Finish()
{
    SetPlayState(kPlayIdle);
    play = nullptr;
    // the browser may start the next record from inside the callback
    event(kEventPlayed);
}

void IifTape::RequestStartBlock(std::vector<uint8_t> bytes, HeaderRecord header, FastLoad fast, StartedBy first)
{
    if (bytes.size() > static_cast<size_t>(kMaxBlockLength))
        bytes.resize(kMaxBlockLength);
    Request r;
    r.stop = bytes.empty();
    r.bytes = std::move(bytes);
    r.header = header;
    r.fast = fast;
    r.first = first;
    Post(std::move(r));
}

void IifTape::RequestStop()
{
    Post(Request{});
}

void IifTape::Post(Request&& r)
{
    std::lock_guard lock(requestMutex);
    request = std::move(r);
    requestPending.store(true, std::memory_order_release);
}

void IifTape::ApplyRequest()
{
    Request r;
    {
        std::lock_guard lock(requestMutex);
        r = std::move(request);
        request = Request{};
        requestPending.store(false, std::memory_order_relaxed);
    }
    if (r.stop)
        r.bytes.clear();
    Begin(std::move(r.bytes), r.header, r.fast, r.first);
}

int IifTape::Clock(int clock, int cycles)
{
    if (requestPending.load(std::memory_order_acquire))
        ApplyRequest();
    accumulator += cycles;
    while (accumulator >= kFlipCycles) {
        accumulator -= kFlipCycles;
        phase = !phase;
        if (!Flip(clock))
            break;
    }
    return std::max(kFlipCycles - 1 - accumulator, 0);
}

// One phase flip; false when the listener stops for this call and leaves the cycles still
// accumulated to the next one.
bool IifTape::Flip(int clock)
{
    if (version == kVersion1) {
        // The clocks move before the receive line: a rising receive clock then samples the
        // level of the flip before, the middle of the bit. Sampling the line as it changes
        // would take the first start bit, which starts on a rising edge and lasts three flips
        // to line the bits up, for a data bit.
        SetTxClock(phase);
        SetRxClock(phase);
    }
    const int state = PlayPhase();
    if (state != kPlayIdle && state != kPlayPause) {
        const bool signal = phase != bitLevel;
        if (version == kVersion1) {
            if (!fastFlag)
                SetRxD(bitLevel);
        } else {
            SetDsr(signal);
        }
        if (event(kEventMonitor) && !fastFlag && sound)
            sound(kSoundSource, signal, clock - accumulator);
    }

    if (Recognition() != kSeekLeadFF || position > 2)
        RecognitionTimer();
    if (!play)
        return false;
    PlayStep();
    return true;
}

void IifTape::PlayStep()
{
    switch (PlayPhase()) {
    case kPlayLeader:
        if (fastFlag && version == kVersion1) {
            // Whole bytes straight into the receiver, each as soon as the machine has read the
            // one before, or after the longest wait.
            --playCountdown;
            if (RxRdy() && playCountdown != 0)
                break;
            PutReceivedByte(*play++);
            playCountdown = kFastByteWait;
            const int left = BytesRemaining() - 1;
            SetRemaining(left);
            if (left == 0)
                Finish();
        } else if (--playCountdown == 0) {
            if (StartBitWaitsForPhase()) {
                playCountdown = 1;   // one flip more of leader
                break;
            }
            SetPlayState(kPlayStartBit);
            // version 1 starts the bit on a rising receive clock edge
            playCountdown = (version == kVersion1 && !phase) ? 3 : 2;
            bitLevel = false;
        }
        break;
    case kPlayStartBit:
        if (--playCountdown == 0) {
            SetPlayState(kPlayDataBits);
            playCountdown = kDataBitFlips;
            if (!fastFlag) {
                shift = *play++;
                bitLevel = shift & 1;
            }
        }
        break;
    case kPlayDataBits:
        if (fastFlag && version == kVersion2) {
            // the traps took no byte in time: the block goes on at normal speed
            if (--playCountdown == 0) {
                if (StartBitWaitsForPhase()) {
                    playCountdown = 1;
                    break;
                }
                SetPlayState(kPlayStartBit);
                playCountdown = 2;
                bitLevel = false;
                fastFlag = false;
            }
        } else if (--playCountdown == 0) {
            SetPlayState(kPlayStopBits);
            playCountdown = kStopBitFlips;
            bitLevel = true;
        } else if (playCountdown % 2 == 0) {
            shift >>= 1;
            bitLevel = shift & 1;
        }
        break;
    case kPlayStopBits:
        if (--playCountdown == 0) {
            const int left = BytesRemaining() - 1;
            SetRemaining(left);
            if (left > 0) {
                SetPlayState(kPlayStartBit);
                playCountdown = 2;
                bitLevel = false;
            } else if (headerFlag) {
                Finish();
            } else {
                SetPlayState(kPlayTrailer);
                playCountdown = kTrailer;
                SetDsr(true);
            }
        }
        break;
    case kPlayTrailer:
        if (--playCountdown == 0)
            Finish();
        break;
    case kPlayPause:
        if (--playCountdown == 0) {
            SetPlayState(kPlayLeader);
            playCountdown = kFirstHeaderLeader;
            SetDsr(true);
        }
        break;
    default:
        break;
    }
}

// On version 2 every bit cell starts as the phase goes low, its first half carrying the bit and
// its second half the complement, so that a block gives the same signal whenever it starts, as a
// recorded tape does. It matters: the monitor keeps the polarity it measured on the leader among
// its work bytes, and a block it loads over them (a picture saved from video RAM) brings back the
// polarity of the load before. A byte frame is an even number of flips, so only the first start
// bit after a leader or a fast-loading wait can fall on the other phase; it waits one flip, which
// the line spends on the tone it was sending.
bool IifTape::StartBitWaitsForPhase() const
{
    // The start bit set now goes out from the next flip, which turns the phase over.
    return version == kVersion2 && !phase;
}

void IifTape::TransmitClock(bool level)
{
    SetTxClock(level);
}

// ---- Fast loading ----

bool IifTape::FastNextByte(uint8_t& byte)
{
    if (!play || PlayPhase() != kPlayDataBits)
        return false;
    byte = *play++;
    const int left = BytesRemaining() - 1;
    SetRemaining(left);
    if (left == 0)
        Finish();
    else
        playCountdown = kFastNextWait;
    return true;
}

bool IifTape::FastBlockReady() const
{
    if (!play)
        return false;
    const int state = PlayPhase();
    return version == kVersion2 ? state == kPlayDataBits : state == kPlayLeader;
}

bool IifTape::FastGetBlock(const uint8_t*& data, int& length)
{
    if (!FastBlockReady()) {
        data = nullptr;
        length = 0;
        return false;
    }
    data = play;
    length = BytesRemaining();
    return true;
}

void IifTape::FastEndBlock(int count)
{
    if (!FastBlockReady())
        return;
    count = std::clamp(count, 0, BytesRemaining());
    play += count;
    const int left = BytesRemaining() - count;
    SetRemaining(left);
    if (left == 0)
        Finish();
    else
        playCountdown = kFastNextWait;
}

// ---- Recording ----

int IifTape::GetRecordedBlock(const uint8_t*& buffer) const
{
    buffer = recorded.data();
    return position;
}

void IifTape::OnCommandWrite()
{
    SetCts(RtsPin());
}

// A data byte written by the machine: only a byte still in the transmit buffer, and only while
// no block plays, but for the rest of a save being dropped, which leaves at once then too: a
// save cut by the block ends in moments instead of going on at tape speed.
void IifTape::OnReceive()
{
    if (Peek(0) & 0x01)
        return;
    if (PlayPhase() != kPlayIdle && Recognition() != kDropping)
        return;
    Recognise(TakeTransmitByte());
}

void IifTape::Recognise(uint8_t value)
{
    switch (Recognition()) {
    case kSeekLeadFF:
    case kSeekLead00:
    case kSeekLead55:
        SeekLeadIn(value);
        break;
    case kHeader: {
        recorded[position] = value;
        recognitionCountdown = kSilenceLimit;
        if (++position < kHeaderEnd)
            break;
        // the header's own checksum is not checked here
        if (!event(kEventHeaderSaved))
            return DropRestOfSave();
        // a body longer than a record holds is recorded up to that, and then told cut
        const int bodyLength = std::min(AnnouncedBodyLength(), kLongestRecord);
        StoreWord(0, kHeaderRecordLength);
        StoreWord(position, bodyLength);
        position += 2;
        end = position + bodyLength;
        SetRecognition(kBody);
        // the machine's further bytes leave the transmitter at once
        SetFastTransfer(true);
        break;
    }
    case kBody:
        recorded[position] = value;
        recognitionCountdown = kSilenceLimit;
        if (++position < end)
            break;
        if (AnnouncedBodyLength() > kLongestRecord) {
            EndSave();
            return DropRestOfSave();
        }
        if (!event(kEventBlockSaved))
            return DropRestOfSave();
        SetRecognition(kAfterBlock);
        position = 2;
        recognitionCountdown = kAfterBodyWait;
        break;
    case kAfterBlock:
        recorded[position] = value;
        SetRecognition(kHeadless);
        ++position;
        recognitionCountdown = kHeadlessGap;
        break;
    case kHeadless:
        recorded[position] = value;
        recognitionCountdown = kHeadlessGap;
        if (++position == kHeadlessEnd)
            CloseHeadless();
        break;
    case kDropping:
        recognitionCountdown = kSilenceLimit;
        break;
    default:
        break;
    }
}

// The lead-in, 16 x FFh, 16 x 00h and 16 x 55h. A byte that breaks it is looked at again as the
// first byte of a new one, and of a longer run of FFh the last 16 count: a save whose lead-in
// follows FFh bytes (a body cut short, ending in them) is still found.
void IifTape::SeekLeadIn(uint8_t value)
{
    const int state = Recognition();
    const uint8_t expected = state == kSeekLeadFF ? 0xFF : state == kSeekLead00 ? 0x00 : 0x55;
    if (value != expected) {
        if (state == kSeekLead00 && position == kPreambleFFEnd && value == 0xFF) {
            recognitionCountdown = kSilenceLimit;
            return;
        }
        RestartRecognition();
        if (state != kSeekLeadFF)
            SeekLeadIn(value);
        return;
    }
    recorded[position] = value;
    recognitionCountdown = kSilenceLimit;
    ++position;
    if (position == kPreambleFFEnd)
        SetRecognition(kSeekLead00);
    else if (position == kPreamble00End)
        SetRecognition(kSeekLead55);
    else if (position == kPreamble55End)
        SetRecognition(kHeader);
}

// Each state but the first ends after its silence, the first once part of a lead-in came.
void IifTape::RecognitionTimer()
{
    if (--recognitionCountdown > 0)
        return;
    switch (Recognition()) {
    case kHeadless:
        CloseHeadless();
        break;
    case kAfterBlock:
    case kDropping:
        RestartRecognition();
        break;
    default:
        // the machine fell silent inside a save
        EndSave();
        break;
    }
}

void IifTape::CloseHeadless()
{
    StoreWord(0, position - 2);
    if (!event(kEventBlockSaved))
        return DropRestOfSave();
    SetRecognition(kAfterBlock);
    position = 2;
    recognitionCountdown = kAfterHeadlessWait;
}

// Ends the save under way and starts the recognition afresh. A body cut short is told with its
// header record and a body record of the bytes that came (event 7); headless data is closed as
// a silence closes it; a lead-in or header alone holds nothing to keep.
void IifTape::EndSave()
{
    const int state = Recognition();
    if (state == kBody) {
        StoreWord(kHeaderEnd, position - (kHeaderEnd + 2));
        event(kEventBlockCut);
    } else if (state == kHeadless) {
        StoreWord(0, position - 2);
        event(kEventBlockSaved);
    }
    RestartRecognition();
}

// A block starts: the save under way ends, and what the machine still sends of it is dropped.
void IifTape::CutSave()
{
    const bool underWay = SaveUnderWay();
    EndSave();
    if (underWay)
        DropRestOfSave();
}

// Bytes of a save have come and more are due: a lead-in begun, a header, a body, headless data,
// or the rest of a save being dropped. A block recognised whole may be the end of its save.
bool IifTape::SaveUnderWay() const
{
    switch (Recognition()) {
    case kSeekLeadFF:
        return position > 2;
    case kAfterBlock:
        return false;
    default:
        return true;
    }
}

// The header's length field + 2: the data bytes and their sum.
int IifTape::AnnouncedBodyLength() const
{
    return (recorded[kPreamble55End + 4] | (recorded[kPreamble55End + 5] << 8)) + 2;
}

// The rest of a refused or cut save is no new one: its bytes leave the transmitter at once and
// are dropped until the machine falls silent, so that a body ending in FFh leaves no lead-in
// behind and the machine's save ends in moments.
void IifTape::DropRestOfSave()
{
    SetRecognition(kDropping);
    position = 2;
    recognitionCountdown = kSilenceLimit;
    SetFastTransfer(true);
}

void IifTape::RestartRecognition()
{
    SetRecognition(kSeekLeadFF);
    position = 2;
    SetFastTransfer(false);
}

void IifTape::StoreWord(int at, int value)
{
    recorded[at] = static_cast<uint8_t>(value & 0xFF);
    recorded[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}
