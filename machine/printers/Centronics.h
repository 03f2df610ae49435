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
// and written without waiting (common/output_files.h). A byte that is not taken at once, or
// whose write fails, ends the capture, which the GUI thread is told; it stays ended until the
// file is opened again (the printer settings applied).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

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

    void Tick(int clock, int cycles);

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

    void Tick(int clock, int cycles);

    // Appends to the file, made when missing; a named pipe that nobody reads is not opened.
    void OpenFile();
    void CloseFile();
    bool IsOpen() const;
    const std::string& FileName() const { return fileName; }

    // GUI thread: empties the file; carried out at the next tick on the emulation thread. Only a
    // regular file of the capture's own is cut, or, while none is open, removed.
    void Clear() { clearRequest.store(true, std::memory_order_release); }
    void ApplyRequests();

    void Receive(uint8_t byte);

    // True once after a byte ended the capture; for the GUI thread, which tells the user.
    bool TakeFailure() { return failed.exchange(false); }

private:
    void Reopen();
    void EndCapture();

    CentronicsConnector connector;
    std::string fileName;
    std::unique_ptr<OutputFile> file;
    std::atomic<bool> clearRequest{false};
    std::atomic<bool> failed{false};
};
