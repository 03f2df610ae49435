#include "Centronics.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "IifGPIO.h"
#include "IifIMS2.h"
#include "PrinterFont.h"
#include "common/output_files.h"

namespace {
constexpr uint8_t kBS = 0x08, kHT = 0x09, kLF = 0x0A, kFF = 0x0C, kCR = 0x0D, kSO = 0x0E;
constexpr uint8_t kDC4 = 0x14, kCAN = 0x18, kESC = 0x1B, kDEL = 0x7F;

// Bytes that follow an escape command before any bit-image data; -1 for an unknown command.
int HeaderLength(uint8_t command)
{
    switch (command) {
    case kSO: case '0': case '1': case '2': case '4': case '5': case '@': case 'E': case 'F':
        return 0;
    case '!': case '-': case '3': case 'A': case 'R': case 'W':
        return 1;
    case 'K': case 'L': case 'Y':
        return 2;
    case '*':
        return 3;   // m, nL, nH
    default:
        return -1;
    }
}

bool IsGraphics(uint8_t command)
{
    return command == '*' || command == 'K' || command == 'L' || command == 'Y';
}
}  // namespace

Centronics::Centronics(IifGPIO* board, int port, bool invertData, IifIMS2* ims2)
    : connector(board, port, invertData, ims2, MakeCallback<&Centronics::Receive>(this))
{
    PrinterFont();
    ResetState();
}

Centronics::~Centronics() = default;

void Centronics::Detach()
{
    connector.Detach();
}

bool Centronics::QueryFlag(uint32_t bit) const
{
    return bit == kPaperOutLamp && paperOut.load(std::memory_order_relaxed);
}

void Centronics::ResetState()
{
    x = kLeftMargin;
    y = kTopMargin;
    // The computer waits for an acknowledge while its line prints or the paper is out; the new
    // sheet drops the rest of the line, so it gets its acknowledge now.
    if (paperOut.load(std::memory_order_relaxed) || printing)
        connector.Acknowledge();
    paperOut.store(false, std::memory_order_relaxed);
    connector.ResetHandshake();
    count = printIndex = printClock = 0;
    printing = false;
    ResetModes(true);
}

void Centronics::ResetModes(bool escapeState)
{
    lineSpacing = 12;
    doubleWidth = lineDoubleWidth = italic = bold = underline = alternate = false;
    if (escapeState) {
        inEscape = awaitingCommand = false;
        command = 0;
        escStart = -1;
        headerLeft = headerIndex = graphicsLeft = 0;
    }
}

void Centronics::Receive(uint8_t byte)
{
    if (printing)
        return;   // busy: the computer did not wait for its acknowledge
    if (!inEscape) {
        if (byte == kDEL) {
            if (count > 0 && buffer[count - 1] >= 0x20 && command == 0)
                --count;
            connector.Acknowledge();
            return;
        }
        if (byte == kCAN) {
            count = 0;
            connector.Acknowledge();
            return;
        }
    }
    buffer[count++] = byte;
    bool lineEnd = false;
    if (inEscape || byte < 0x20)
        lineEnd = ReceiveControl(byte);
    else
        command = 0;
    if (lineEnd || count == kBufferSize)
        StartPrinting();
    else
        connector.Acknowledge();
}

void Centronics::StartPrinting()
{
    inEscape = awaitingCommand = false;
    command = 0;
    escStart = -1;
    printClock = 0;
    printIndex = 0;
    printing = true;
}

void Centronics::EndSequence()
{
    inEscape = false;
    awaitingCommand = false;
    escStart = -1;
}

Centronics::Step Centronics::SequenceByte(uint8_t byte)
{
    if (awaitingCommand) {
        awaitingCommand = false;
        const int length = HeaderLength(byte);
        if (length < 0) {
            command = 0;
            return Step::Unknown;
        }
        command = byte;
        headerLeft = length;
        headerIndex = 0;
        graphicsLeft = 0;
        if (length == 0) {
            EndSequence();
            return Step::Complete;
        }
        return Step::Pending;
    }
    if (headerLeft > 0) {
        header[headerIndex++] = byte;
        if (--headerLeft > 0)
            return Step::Pending;
        if (IsGraphics(command)) {
            graphicsLeft = header[headerIndex - 2] | header[headerIndex - 1] << 8;
            if (graphicsLeft > 0)
                return Step::Complete;   // the header is complete; data follow
        }
        EndSequence();
        return Step::Complete;
    }
    if (--graphicsLeft <= 0)
        EndSequence();
    return Step::Data;
}

bool Centronics::ReceiveControl(uint8_t byte)
{
    if (!inEscape) {
        switch (byte) {
        case kESC:
            inEscape = awaitingCommand = true;
            escStart = count - 1;
            return false;
        case kBS: case kHT: case kSO: case kDC4:
            return false;
        case kLF: case kFF: case kCR:
            return true;
        default:
            --count;   // other control codes mean nothing to this printer
            return false;
        }
    }
    if (SequenceByte(byte) == Step::Unknown) {
        count = escStart;   // an unknown command goes together with its ESC
        EndSequence();
    }
    return false;
}

void Centronics::PrintControl(uint8_t byte)
{
    if (inEscape) {
        switch (SequenceByte(byte)) {
        case Step::Complete: ApplySequence(); break;
        case Step::Data: RenderGraphics(byte); break;
        default: break;
        }
        return;
    }
    switch (byte) {
    case kBS:
        x = std::max(kLeftMargin, x - 6);
        break;
    case kHT: {
        const int column = ((x - kLeftMargin) / 6 + 8) & ~7;
        x = kLeftMargin + column * 6;
        LineFeed();
        break;
    }
    case kLF:
        lineDoubleWidth = false;
        x = kLeftMargin;
        y += lineSpacing;
        LineFeed();
        break;
    case kFF:
        lineDoubleWidth = false;
        x = kLeftMargin;
        y = kPageEnd;
        LineFeed();
        break;
    case kCR:
        lineDoubleWidth = false;
        x = kLeftMargin;
        break;
    case kSO:
        lineDoubleWidth = true;
        break;
    case kDC4:
        lineDoubleWidth = false;
        break;
    case kESC:
        inEscape = awaitingCommand = true;
        escStart = printIndex - 1;
        break;
    default:
        break;
    }
}

void Centronics::ApplySequence()
{
    const uint8_t n = header[0];
    switch (command) {
    case kSO: lineDoubleWidth = true; break;
    case '!':
        underline = n & 0x80;
        italic = n & 0x40;
        doubleWidth = n & 0x20;
        bold = n & 0x08;
        break;
    case '-':
        if (n == 1 || n == '1')
            underline = true;
        else if (n == 0 || n == '0')
            underline = false;
        break;
    case '0': lineSpacing = 9; break;
    case '1': lineSpacing = 8; break;
    case '2': lineSpacing = 12; break;
    case '3': lineSpacing = n / 3; break;
    case '4': italic = true; break;
    case '5': italic = false; break;
    case '@': ResetModes(false); break;
    case 'A':
        if (n < 86)
            lineSpacing = n;
        break;
    case 'E': bold = true; break;
    case 'F': bold = false; break;
    case 'R': alternate = n == 1; break;
    case 'W':
        if (n == 1 || n == '1') {
            doubleWidth = true;
        } else if (n == 0 || n == '0') {
            doubleWidth = false;
            lineDoubleWidth = false;
        }
        break;
    default:
        break;   // bit images: the data follow
    }
}

void Centronics::RenderGraphics(uint8_t column)
{
    if (x >= kRightEdge)
        return;
    for (int i = 0; i < 8 && y + i < kPageEnd; ++i)
        if (column & (0x80 >> i))
            queue.PushDot(x, y + i);
    ++x;
}

void Centronics::RenderChar(uint8_t c)
{
    int index = c;
    if (alternate && c >= 0x20 && c <= 0x7F)
        index = c + 128;
    PrinterGlyph glyph = PrinterGlyphFor(index);
    if (bold)
        for (uint8_t& row : glyph)
            row |= row >> 1;
    if (italic) {
        glyph[0] >>= 2;
        glyph[1] >>= 2;
        for (int r = 2; r <= 5; ++r)
            glyph[r] >>= 1;
    }
    const bool wide = doubleWidth || lineDoubleWidth;
    const int step = wide ? 2 : 1;
    for (int r = 0; r < kPrinterGlyphRows && y + r < kPageEnd; ++r) {
        uint8_t row = glyph[r];
        if (r == 10 && underline)
            row = 0x3F;
        for (int i = 0; i < 6; ++i) {
            const int dx = x + i * step;
            if (dx >= kRightEdge)
                break;
            if (row & (0x20 >> i)) {
                queue.PushDot(dx, y + r);
                if (wide)
                    queue.PushDot(dx + 1, y + r);
            }
        }
    }
    x += wide ? 12 : 6;
}

void Centronics::LineFeed()
{
    if (x >= kRightEdge) {
        x = kLeftMargin;
        y += lineSpacing;
        lineDoubleWidth = false;
    }
    if (y >= kPageEnd && printing && !paperOut.load(std::memory_order_relaxed)) {
        paperOut.store(true, std::memory_order_relaxed);
        beepRequest.store(true, std::memory_order_relaxed);
    }
}

int Centronics::Tick(int clock, int cycles)
{
    ApplyRequests();
    connector.Tick(cycles);
    if (printing && !paperOut.load(std::memory_order_relaxed))
        PrintStep(cycles);
    if (!printing || paperOut.load(std::memory_order_relaxed))
        return connector.QuietCycles();
    return std::min(connector.QuietCycles(), std::max(kCharClocks - 1 - printClock, 0));
}

void Centronics::PrintStep(int cycles)
{
    printClock += cycles;
    if (printClock < kCharClocks)
        return;
    printClock = kCharClocks - kControlClocks;
    const uint8_t byte = buffer[printIndex++];
    if (byte >= 0x20 && !inEscape) {
        RenderChar(byte);
        LineFeed();
        printClock = 0;
    } else {
        PrintControl(byte);
    }
    if (printIndex >= count) {
        printing = false;
        count = printIndex = 0;
        inEscape = awaitingCommand = false;
        command = 0;
        escStart = -1;
        if (!paperOut.load(std::memory_order_relaxed))
            connector.Acknowledge();
    }
}

CentronicsFile::CentronicsFile(IifGPIO* board, int port, bool invertData, const std::string& fileName, IifIMS2* ims2)
    : connector(board, port, invertData, ims2, MakeCallback<&CentronicsFile::Receive>(this)), fileName(fileName)
{
    OpenFile();
}

CentronicsFile::~CentronicsFile()
{
    CloseFile();
}

void CentronicsFile::Detach()
{
    connector.Detach();
}

void CentronicsFile::OpenFile()
{
    connector.ResetHandshake();
    Reopen();
    closed = Closed::Untried;
}

bool CentronicsFile::Reopen()
{
    CloseFile();
    if (fileName.empty())
        return false;
    auto opened = std::make_unique<OutputFile>(fileName, OutputFile::Mode::kAppend,
                                               OutputOptions{.wait = OutputWait::kNeverToWrite});
    if (opened->IsOpen())
        file = std::move(opened);
    return file != nullptr;
}

void CentronicsFile::CloseFile()
{
    file.reset();
}

bool CentronicsFile::IsOpen() const
{
    return file != nullptr;
}

void CentronicsFile::StopCapture(Closed why)
{
    // A file the failed write left without a name (one it made and removed again) gives its inode
    // up at the close: it is not kept.
    struct stat st;
    ended.reset();
    if (why == Closed::Ended && file && file->Seekable() && fstat(file->Descriptor(), &st) == 0 && st.st_nlink > 0)
        ended = EndedFile{st.st_dev, st.st_ino};
    CloseFile();
    closed = why;
    failure = why == Closed::Refused ? Failure::OpenRefused : Failure::WriteFailed;
}

void CentronicsFile::ApplyRequests()
{
    if (!clearRequest.exchange(false, std::memory_order_acquire))
        return;
    connector.ResetHandshake();
    if (!file) {
        // What stands at the name of a file the capture never opened is not the capture's.
        if (closed == Closed::Ended)
            RemoveEndedFile();
        return;
    }
    // The file cut is the one the next byte goes to, under the lock the capture holds on it: one
    // moved away keeps its bytes.
    if (FollowName() && file->Seekable() && ftruncate(file->Descriptor(), 0) != 0) {
        // nothing to report: the capture goes on appending
    }
}

// Removed under the lock every writer of the file takes, and only while the name holds the file
// the write ended: a file given the name since is not the capture's, and stays.
void CentronicsFile::RemoveEndedFile()
{
    if (!ended)
        return;
    const int fd = OpenForUpdate(fileName, UpdateOpen::kExisting);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_dev == ended->device && st.st_ino == ended->inode &&
        RemoveRegularFileIfStill(fileName, ended->device, ended->inode))
        ended.reset();   // its inode may be given to another file now
    close(fd);
}

// A regular file deleted, moved or replaced from outside is made again, or taken, at its name: the
// capture's file is what its name holds. A pipe, a device or a descriptor this process holds is
// never made anew. What stands at the name then and cannot be opened is not the capture's file,
// and the capture stops: false.
bool CentronicsFile::FollowName()
{
    if (!file->Seekable() || file->StillNamed() || Reopen())
        return true;
    StopCapture(Closed::Refused);
    return false;
}

int CentronicsFile::Tick(int clock, int cycles)
{
    ApplyRequests();
    connector.Tick(cycles);
    return connector.QuietCycles();
}

void CentronicsFile::Receive(uint8_t byte)
{
    connector.Acknowledge();
    if (!file) {
        // A named pipe whose reader has come since the capture was set up opens now. Tried
        // once: refused, the capture stays closed, not tried and told again at every byte.
        if (closed != Closed::Untried || fileName.empty())
            return;
        if (!Reopen()) {
            StopCapture(Closed::Refused);
            return;
        }
    }
    if (!FollowName())
        return;
    // A byte a pipe's reader does not take at once is not waited for; the capture ends.
    if (!file->Append(&byte, 1))
        StopCapture(Closed::Ended);
}
