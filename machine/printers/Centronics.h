#pragma once
// A dot-matrix character printer on a Centronics connector. It collects a line of bytes and,
// at the line's end, prints it dot by dot onto the sheet, one character per 13653 clocks, with
// the control codes BS, HT, LF, FF, CR, SO, DC4 and escape sequences of the ESC/P kind: bold,
// italic, underline, double width, an alternate character set, line spacing and bit images.
// The computer gets its acknowledge when a byte has been stored, or, for the byte that ends a
// line, when the line has been printed. Bytes sent while a line prints are not taken.
//
// CentronicsFile takes the same connector and appends every byte to a file. Its bytes are
// written on the emulation thread, which never waits for them: a named pipe or a device is opened
// and written without waiting (common/output_files.h). A file that cannot be opened when the
// capture is set up (a named pipe nobody reads yet) is tried once more at the first byte the
// computer sends; refused then too, the capture never starts. A byte that is not taken at once,
// or whose write fails, ends the capture. Either is told to the GUI thread once, and the capture
// stays closed until the file is opened again (a hard reset or the printer settings applied).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

#include "CentronicsConnector.h"
#include "PrinterDevice.h"

class IifGPIO;
class IifIMS2;
class OutputFile;

class Centronics : public PrinterDevice {
public:
    static constexpr int kBufferSize = 8192;
    static constexpr int kCharClocks = 13653;
    static constexpr int kControlClocks = 30;
    static constexpr int kLeftMargin = 8;
    static constexpr int kTopMargin = 12;
    static constexpr int kRightEdge = 488;
    static constexpr int kPageEnd = 828;

    // On the GPIO board (port 0 A, 1 B) or on the IMS-2 interface.
    Centronics(IifGPIO* board, int port, bool invertData, IifIMS2* ims2);
    ~Centronics() override;
    void Detach();

    // Clock listener; answers the cycles that may pass before the ready line returns or the
    // next buffered byte prints.
    int Tick(int clock, int cycles);

    const char* GetName() const override { return "Centronics Printer"; }
    int GetPaperWidth() const override { return 496; }
    int GetPaperHeight() const override { return 842; }
    int GetOriginY() const override { return 12; }
    int GetOriginX() const override { return 8; }
    int GetAreaWidth() const override { return 480; }
    int GetAreaHeight() const override { return 816; }
    bool IsYInverted() const override { return false; }
    int GetDotSize() const override { return 2; }
    uint32_t GetFlags() const override { return kPaperOutLamp; }
    bool QueryFlag(uint32_t bit) const override;

    // True once after the paper ran out: the window sounds the host's beep.
    bool TakeBeepRequest() { return beepRequest.exchange(false, std::memory_order_relaxed); }

    // A byte from the computer as the connector delivers it.
    void Receive(uint8_t byte);

    int PrintX() const { return x; }
    int PrintY() const { return y; }
    bool Printing() const { return printing; }
    int Buffered() const { return count; }

protected:
    void ResetState() override;

private:
    enum class Step { Pending, Complete, Data, Unknown };

    bool ReceiveControl(uint8_t byte);   // true at a line end
    void PrintControl(uint8_t byte);
    Step SequenceByte(uint8_t byte);
    void ApplySequence();
    void StartPrinting();
    void PrintStep(int cycles);   // the print clock, and the next buffered byte when it is due
    void EndSequence();
    void ResetModes(bool escapeState);
    void RenderChar(uint8_t c);
    void RenderGraphics(uint8_t column);
    void LineFeed();

    CentronicsConnector connector;

    uint8_t buffer[kBufferSize];
    int count = 0;
    int printIndex = 0;
    int printClock = 0;
    bool printing = false;
    std::atomic<bool> paperOut{false};
    std::atomic<bool> beepRequest{false};

    // Escape sequence, while it is received and again while it is printed
    bool inEscape = false;
    bool awaitingCommand = false;
    uint8_t command = 0;    // kept after the sequence until the next printable byte
    int escStart = -1;
    int headerLeft = 0;
    int headerIndex = 0;
    uint8_t header[3] = {};
    int graphicsLeft = 0;

    int x = kLeftMargin, y = kTopMargin;
    int lineSpacing = 12;
    bool doubleWidth = false, lineDoubleWidth = false;
    bool italic = false, bold = false, underline = false, alternate = false;
};

class CentronicsFile {
public:
    CentronicsFile(IifGPIO* board, int port, bool invertData, const std::string& fileName, IifIMS2* ims2);
    ~CentronicsFile();
    CentronicsFile(const CentronicsFile&) = delete;
    CentronicsFile& operator=(const CentronicsFile&) = delete;
    void Detach();

    // Clock listener; answers the cycles that may pass before the ready line returns.
    int Tick(int clock, int cycles);

    // Appends to the file, made when missing. One that cannot be opened now (a named pipe that
    // nobody reads) is tried again at the next byte the computer sends.
    void OpenFile();
    void CloseFile();
    bool IsOpen() const;
    const std::string& FileName() const { return fileName; }

    // GUI thread: empties the file; carried out at the next tick on the emulation thread. Only a
    // regular file of the capture's own, at its name, is cut: one moved away keeps its bytes, and
    // the capture goes on, as at its next byte, with what the name holds now. After a write failed
    // and ended the capture, its file is removed, so that a full disk can be freed, but only while
    // the name still holds it. A file the capture could not open is left alone.
    void Clear() { clearRequest.store(true, std::memory_order_release); }
    void ApplyRequests();

    void Receive(uint8_t byte);

    // How the capture stopped, once; for the GUI thread, which tells the user.
    enum class Failure : uint8_t {
        None,
        OpenRefused,   // the file could not be opened, so nothing was written to it
        WriteFailed,   // a write failed or would have waited: the capture ended part way
    };
    Failure TakeFailure() { return failure.exchange(Failure::None); }

private:
    // Why no file is open: it has not been tried at a byte yet, it was refused then, or a write
    // ended the capture.
    enum class Closed { Untried, Refused, Ended };

    bool Reopen();
    bool FollowName();
    void StopCapture(Closed why);
    void RemoveEndedFile();

    // Which regular file a write ended: only that file is removed at the name. No descriptor is
    // kept, so that a file the user deletes frees its space.
    struct EndedFile {
        dev_t device;
        ino_t inode;
    };

    CentronicsConnector connector;
    std::string fileName;
    std::unique_ptr<OutputFile> file;
    Closed closed = Closed::Untried;
    std::optional<EndedFile> ended;
    std::atomic<bool> clearRequest{false};
    std::atomic<Failure> failure{Failure::None};
};
