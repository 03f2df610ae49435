#include "Centronics.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "IifGPIO.h"
#include "IifIMS2.h"
#include "PrinterFont.h"
#include "PrinterTestSupport.h"
#include "common/test_support.h"
#include "common/writer_suite.h"

namespace {

constexpr uint8_t ESC = 0x1B, CR = 0x0D, LF = 0x0A, FF = 0x0C, CAN = 0x18;

// The dots a glyph makes with its top left corner at (x, y).
std::vector<Dot> GlyphDots(int character, int x, int y, bool bold = false, bool wide = false)
{
    std::vector<Dot> dots;
    const PrinterGlyph& glyph = PrinterGlyphFor(character);
    for (int r = 0; r < kPrinterGlyphRows; ++r) {
        uint8_t row = glyph[r];
        if (bold)
            row |= row >> 1;
        for (int i = 0; i < 6; ++i)
            if (row & (0x20 >> i)) {
                dots.emplace_back(x + i * (wide ? 2 : 1), y + r);
                if (wide)
                    dots.emplace_back(x + i * 2 + 1, y + r);
            }
    }
    return dots;
}

std::vector<Dot> Concat(std::initializer_list<std::vector<Dot>> parts)
{
    std::vector<Dot> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<Dot> Sorted(std::vector<Dot> dots)
{
    std::sort(dots.begin(), dots.end());
    return dots;
}

// A Centronics printer on port A of the GPIO board in mode 1, and the computer's side of the
// handshake: a byte is written when /OBF shows the last one acknowledged.
class CentronicsTest : public ::testing::Test {
protected:
    explicit CentronicsTest(bool invert = false) : printer(&board, 0, invert, nullptr)
    {
        board.Reset();
        board.WritePort(0x4F, 0xA0, 0);
    }
    bool Acknowledged() { return board.ReadPort(0x4E, 0) & 0x80; }
    // Runs the printer until the computer may send again; false when it never may.
    bool WaitForAcknowledge(int limit = 20000000)
    {
        for (int clocks = 0; !Acknowledged(); clocks += 64) {
            if (clocks > limit)
                return false;
            printer.Tick(0, 64);
        }
        return true;
    }
    void Send(std::initializer_list<int> bytes)
    {
        for (int b : bytes) {
            ASSERT_TRUE(WaitForAcknowledge());
            board.WritePort(0x4C, uint8_t(b), 0);
        }
    }
    void SendText(const std::string& text)
    {
        for (char c : text)
            Send({uint8_t(c)});
    }
    std::vector<Dot> Printed()
    {
        EXPECT_TRUE(WaitForAcknowledge());
        return Sorted(DrainDots(printer));
    }

    IifGPIO board;
    Centronics printer;
};

struct BoldCase {
    const char* name;
    std::vector<int> boldOn;
};
class CentronicsBold : public CentronicsTest, public ::testing::WithParamInterface<BoldCase> {};

TEST_P(CentronicsBold, PrintsTheRestOfTheLineInBold)
{
    SendText("AB");
    for (int b : GetParam().boldOn)
        Send({b});
    SendText("CD");
    Send({CR});
    EXPECT_EQ(Printed(), Sorted(Concat({GlyphDots('A', 8, 12), GlyphDots('B', 14, 12),
                                        GlyphDots('C', 20, 12, true), GlyphDots('D', 26, 12, true)})));
}

INSTANTIATE_TEST_SUITE_P(Table, CentronicsBold, ::testing::Values(
    BoldCase{"EscE", {ESC, 'E'}},
    BoldCase{"EscBang", {ESC, '!', 0x08}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CentronicsTest, ALineOf81CharactersWrapsAfter80)
{
    SendText(std::string(81, 'H'));
    Send({CR});
    std::vector<Dot> expected;
    for (int i = 0; i < 80; ++i)
        expected = Concat({expected, GlyphDots('H', 8 + 6 * i, 12)});
    expected = Concat({expected, GlyphDots('H', 8, 24)});
    EXPECT_EQ(Printed(), Sorted(expected));
}

TEST_F(CentronicsTest, EachCharacterTakes13653Clocks)
{
    SendText("A");
    Send({CR});
    printer.Tick(0, 13652);
    EXPECT_TRUE(DrainDots(printer).empty());
    printer.Tick(0, 1);
    EXPECT_EQ(Sorted(DrainDots(printer)), Sorted(GlyphDots('A', 8, 12)));
}

TEST_F(CentronicsTest, FormFeedRunsOutOfPaperAndHoldsTheComputerUntilANewSheet)
{
    SendText("A");
    Send({FF});
    EXPECT_FALSE(WaitForAcknowledge(200000));
    EXPECT_TRUE(printer.QueryFlag(PrinterDevice::kPaperOutLamp));
    EXPECT_TRUE(printer.TakeBeepRequest());
    EXPECT_FALSE(printer.TakeBeepRequest());
    printer.Reset();
    printer.Tick(0, 1);
    EXPECT_TRUE(Acknowledged());
    EXPECT_FALSE(printer.QueryFlag(PrinterDevice::kPaperOutLamp));
    EXPECT_TRUE(DrainDots(printer).empty());
    SendText("B");
    Send({CR});
    EXPECT_EQ(Printed(), Sorted(GlyphDots('B', 8, 12)));
}

TEST_F(CentronicsTest, ANewSheetWhileALinePrintsStillAcknowledgesTheComputer)
{
    SendText("ABC");
    Send({CR});
    printer.Tick(0, 20000);
    ASSERT_TRUE(printer.Printing());
    ASSERT_FALSE(Acknowledged());
    printer.Reset();
    printer.Tick(0, 1);
    EXPECT_TRUE(Acknowledged());
    EXPECT_FALSE(printer.Printing());
}

struct LineCase {
    const char* name;
    std::vector<int> bytes;
    std::vector<Dot> dots;
};
class CentronicsLine : public CentronicsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CentronicsLine, PrintsTheExpectedDots)
{
    for (int b : GetParam().bytes)
        Send({b});
    EXPECT_EQ(Printed(), Sorted(GetParam().dots));
}

std::vector<Dot> Underlined(std::vector<Dot> dots, int x, int y)
{
    for (int i = 0; i < 6; ++i)
        dots.emplace_back(x + i, y + 10);
    return dots;
}

INSTANTIATE_TEST_SUITE_P(Table, CentronicsLine, ::testing::Values(
    LineCase{"CancelDropsTheLine", {'A', 'B', CAN, 'C', CR}, GlyphDots('C', 8, 12)},
    LineCase{"DeleteTakesTheLastCharacter", {'A', 'B', 0x7F, 'C', CR},
             Concat({GlyphDots('A', 8, 12), GlyphDots('C', 14, 12)})},
    LineCase{"UnknownEscapeLeavesNeitherByte", {'A', ESC, 'Z', 'B', CR},
             Concat({GlyphDots('A', 8, 12), GlyphDots('B', 14, 12)})},
    LineCase{"OtherControlCodesAreDropped", {'A', 0x07, 0x01, 'B', CR},
             Concat({GlyphDots('A', 8, 12), GlyphDots('B', 14, 12)})},
    LineCase{"Underline", {ESC, '-', 1, 'A', ESC, '-', '0', 'B', CR},
             Concat({Underlined(GlyphDots('A', 8, 12), 8, 12), GlyphDots('B', 14, 12)})},
    LineCase{"AlternateSet", {ESC, 'R', 1, 'A', ESC, 'R', 0, 'A', CR},
             Concat({GlyphDots(0xC1, 8, 12), GlyphDots('A', 14, 12)})},
    LineCase{"DoubleWidth", {ESC, 'W', 1, 'A', ESC, 'W', 0, 'B', CR},
             Concat({GlyphDots('A', 8, 12, false, true), GlyphDots('B', 20, 12)})},
    LineCase{"ShiftOutLastsTheLine", {0x0E, 'A', LF, 'B', CR},
             Concat({GlyphDots('A', 8, 12, false, true), GlyphDots('B', 8, 24)})},
    LineCase{"LineSpacing", {ESC, 'A', 20, 'A', LF, 'B', CR},
             Concat({GlyphDots('A', 8, 12), GlyphDots('B', 8, 32)})},
    LineCase{"TabToTheNinthColumn", {'A', 0x09, 'B', CR},
             Concat({GlyphDots('A', 8, 12), GlyphDots('B', 56, 12)})},
    LineCase{"BitImage", {ESC, 'K', 2, 0, 0x81, 0x0D, 'A', CR},   // a data byte may look like CR
             Concat({{{8, 12}, {8, 19}, {9, 16}, {9, 17}, {9, 19}}, GlyphDots('A', 10, 12)})}),
    [](const auto& info) { return std::string(info.param.name); });

class CentronicsInverted : public CentronicsTest {
protected:
    CentronicsInverted() : CentronicsTest(true) {}
};

TEST_F(CentronicsInverted, TheComplementedByteIsPrinted)
{
    Send({0xBE, uint8_t(~CR)});
    EXPECT_EQ(Printed(), Sorted(GlyphDots('A', 8, 12)));
}

TEST(CentronicsPortB, TakesBytesOnPortBWithItsOwnHandshakeLines)
{
    IifGPIO board;
    Centronics printer(&board, 1, false, nullptr);
    board.Reset();
    board.WritePort(0x4F, 0x84, 0);   // group B in mode 1, port B output
    auto free = [&board] { return (board.ReadPort(0x4E, 0) & 0x02) != 0; };   // /OBF B
    ASSERT_TRUE(free());
    board.WritePort(0x4D, 'A', 0);
    EXPECT_TRUE(free());
    board.WritePort(0x4D, CR, 0);
    EXPECT_FALSE(free());
    for (int i = 0; i < 100 && !free(); ++i)
        printer.Tick(0, 1000);
    EXPECT_TRUE(free());
    EXPECT_EQ(Sorted(DrainDots(printer)), Sorted(GlyphDots('A', 8, 12)));
}

TEST(CentronicsIms2, TakesTheByteOnTheStrobeAndDropsReadyUntilItIsAcknowledged)
{
    IifIMS2 ims;
    ims.Reset();
    ims.WritePort(0x7F, 0x82, 0);   // A out, B in, C out
    ims.WritePort(0x7E, 0x80, 0);   // line 7 released
    Centronics printer(nullptr, 0, false, &ims);
    auto ready = [&ims] { return !(ims.ReadPort(0x7D, 0) & 0x02); };
    auto send = [&ims](uint8_t b) {
        ims.WritePort(0x7C, uint8_t(~b), 0);   // the bus is active low
        ims.WritePort(0x7E, 0x80, 0);
        ims.WritePort(0x7E, 0x00, 0);          // line 7 becomes active
        ims.WritePort(0x7E, 0x80, 0);
    };
    EXPECT_TRUE(ready());
    send('A');
    EXPECT_FALSE(ready());
    printer.Tick(0, 29);
    EXPECT_FALSE(ready());
    printer.Tick(0, 1);
    EXPECT_TRUE(ready());
    send(CR);
    for (int i = 0; i < 100 && !ready(); ++i)
        printer.Tick(0, 1000);
    EXPECT_TRUE(ready());
    EXPECT_EQ(Sorted(DrainDots(printer)), Sorted(GlyphDots('A', 8, 12)));
}

TEST(PrinterFont, KeepsTheFixedGlyphs)
{
    for (int n = 0; n < 64; ++n) {
        const PrinterGlyph& g = PrinterGlyphFor(128 + n);
        for (int r = 0; r < 12; ++r) {
            const int band = r / 4;
            const uint8_t want = uint8_t((n >> (2 * band) & 1 ? 0x38 : 0) | (n >> (2 * band + 1) & 1 ? 0x07 : 0));
            ASSERT_EQ(g[r], want) << "mosaic " << 128 + n << " row " << r;
        }
    }
    for (uint8_t row : PrinterGlyphFor(251))
        EXPECT_EQ(row, 0x3F);
    for (int c = 252; c <= 255; ++c)
        for (uint8_t row : PrinterGlyphFor(c))
            EXPECT_EQ(row, 0);
}

TEST(PrinterFont, LettersLeaveRow10ForTheUnderlineAndDrawSomething)
{
    for (int c = 32; c <= 250; ++c) {
        if (c >= 128 && c < 192)
            continue;
        const PrinterGlyph& g = PrinterGlyphFor(c);
        EXPECT_EQ(g[10], 0) << c;
        int dots = 0;
        for (uint8_t row : g) {
            EXPECT_EQ(row & 0xC0, 0) << c;
            dots += row != 0;
        }
        if (c != 32) {
            EXPECT_GT(dots, 0) << c;
        }
    }
}

class CaptureFile : public ::testing::Test {
protected:
    CaptureFile()
    {
        path = std::filesystem::path(::testing::TempDir()) / ("capture-" + std::to_string(getpid()) + ".prn");
        std::filesystem::remove(path);
    }
    // The connector hooks itself up at the board's reset.
    void Start()
    {
        board.Reset();
        board.WritePort(0x4F, 0xA0, 0);
    }
    ~CaptureFile() override { std::filesystem::remove(path); }
    void Send(const std::string& text)
    {
        for (char c : text) {
            ASSERT_TRUE(board.ReadPort(0x4E, 0) & 0x80) << "acknowledged at once";
            board.WritePort(0x4C, uint8_t(c), 0);
        }
    }
    std::string Contents()
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path path;
    IifGPIO board;
};

TEST_F(CaptureFile, AppendsEveryByteAndMakesTheFileAgainWhenItWasDeleted)
{
    {
        std::ofstream(path) << "old ";
    }
    CentronicsFile capture(&board, 0, false, path.string(), nullptr);
    Start();
    ASSERT_TRUE(capture.IsOpen());
    Send("AB\r\n");
    EXPECT_EQ(Contents(), "old AB\r\n");
    std::filesystem::remove(path);
    Send("C");
    EXPECT_EQ(Contents(), "C");
}

TEST_F(CaptureFile, ClearingEmptiesTheFileOnTheEmulationThread)
{
    CentronicsFile capture(&board, 0, false, path.string(), nullptr);
    Start();
    Send("ABC");
    capture.Clear();
    EXPECT_EQ(Contents(), "ABC");
    capture.Tick(0, 4);
    EXPECT_EQ(Contents(), "");
    Send("D");
    EXPECT_EQ(Contents(), "D");
}

TEST_F(CaptureFile, WithoutAFileTheBytesAreStillAcknowledged)
{
    CentronicsFile capture(&board, 0, false, "", nullptr);
    Start();
    EXPECT_FALSE(capture.IsOpen());
    Send("AB");
}

// Clear removes only a regular file, and cuts only one the capture opened itself: not a pipe
// nobody reads, nor a link, nor a file this process was handed as a descriptor.
TEST_F(CaptureFile, ClearingCutsOrRemovesOnlyARegularFileOfItsOwn)
{
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink("missing/file.prn", dir / "link");
    for (const std::string& name : {pipe, dir / "link"}) {
        CentronicsFile capture(&board, 0, false, name, nullptr);
        ASSERT_FALSE(capture.IsOpen()) << name;
        capture.Clear();
        capture.ApplyRequests();
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(name))) << name;
    }

    const std::string shared = dir / "shared";
    WriteWholeFile(shared, "kept ");
    const int fd = open(shared.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        CentronicsFile capture(&board, 0, false, "/proc/self/fd/" + std::to_string(fd), nullptr);
        Start();
        ASSERT_TRUE(capture.IsOpen());
        Send("AB");
        capture.Clear();
        capture.ApplyRequests();
        Send("C");
    }
    close(fd);
    EXPECT_EQ(ReadWholeFile(shared), "kept ABC");
}

// After a byte the pipe did not take, nothing more is written until the file is opened again,
// as applying the printer settings does.
TEST_F(CaptureFile, AnEndedCaptureStaysEndedUntilTheFileIsOpenedAgain)
{
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ChildResult child = RunInChild(
        [&] {
            CentronicsFile capture(&board, 0, false, pipe, nullptr);
            Start();
            int sent = 0;
            while (capture.IsOpen() && ++sent < 1000000)
                board.WritePort(0x4C, 'x', 0);
            if (capture.IsOpen() || capture.TakeFailure() != CentronicsFile::Failure::WriteFailed)
                return 1;
            char buffer[65536];
            ssize_t taken = 0;
            for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
                taken += n;
            if (taken != sent - 1)
                return 2;   // the byte that ended the capture is lost, no other
            Send("lost");
            if (read(reader, buffer, sizeof buffer) > 0)
                return 3;
            capture.OpenFile();
            Send("kept");
            return read(reader, buffer, sizeof buffer) == 4 && std::string(buffer, 4) == "kept" ? 0 : 4;
        },
        {.timeoutSeconds = 20});
    close(reader);
    EXPECT_EQ(child.status, 0) << "-1: a write waited for the reader";
}

// A capture that a write ended part way (a full disk) is removed by Clear, so that the space
// can be freed.
TEST_F(CaptureFile, ClearingRemovesTheFileOfACaptureThatAFullDiskEnded)
{
    const ChildResult child = RunInChild(
        [&] {
            CentronicsFile capture(&board, 0, false, path.string(), nullptr);
            Start();
            for (int i = 0; i < 100 && capture.IsOpen(); ++i)
                board.WritePort(0x4C, 'x', 0);
            if (capture.IsOpen() || capture.TakeFailure() != CentronicsFile::Failure::WriteFailed)
                return 1;
            if (!std::filesystem::exists(path))
                return 2;
            capture.Clear();
            capture.ApplyRequests();
            return 0;
        },
        {.fileSizeLimit = 10});
    EXPECT_EQ(child.status, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// What the user does with the capture's file before emptying it.
struct MovedCapture {
    const char* what;
    bool ended;            // a full disk ended the capture first
    bool otherAtTheName;   // another file is given the name once the capture's file has moved
    const char* named;     // what the name holds at the end, "-" for nothing
};

std::ostream& operator<<(std::ostream& os, const MovedCapture& c) { return os << c.what; }

class CaptureMovedAway : public CaptureFile, public ::testing::WithParamInterface<MovedCapture> {};

// The capture has printed 52 bytes when its file is moved to another name. Emptying it then cuts
// only the file at the capture's name, the one its next byte goes to; the moved file keeps its
// bytes. A capture that a full disk ended keeps no file, and a file given its name since stays.
TEST_P(CaptureMovedAway, OnlyTheCapturesFileAtTheNameIsEmptied)
{
    const MovedCapture& row = GetParam();
    const std::string printed(52, 'x');
    const std::filesystem::path kept = path.string() + ".keep";
    const ChildResult child = RunInChild(
        [&] {
            CentronicsFile capture(&board, 0, false, path.string(), nullptr);
            Start();
            for (char c : printed + (row.ended ? "y" : ""))
                board.WritePort(0x4C, uint8_t(c), 0);
            const auto told = row.ended ? CentronicsFile::Failure::WriteFailed : CentronicsFile::Failure::None;
            if (capture.TakeFailure() != told)
                return 1;
            std::filesystem::rename(path, kept);
            if (row.otherAtTheName)
                WriteWholeFile(path, "other");
            capture.Clear();
            capture.ApplyRequests();
            Send("Z");
            return capture.TakeFailure() == CentronicsFile::Failure::None ? 0 : 2;
        },
        {.fileSizeLimit = printed.size()});
    const std::string moved = ReadWholeFile(kept);
    std::filesystem::remove(kept);
    ASSERT_EQ(child.status, 0);
    EXPECT_EQ(moved, printed) << "the moved file was emptied";
    EXPECT_EQ(std::filesystem::exists(path) ? Contents() : "-", row.named);
}

INSTANTIATE_TEST_SUITE_P(Table, CaptureMovedAway, ::testing::Values(
    MovedCapture{"moved away", false, false, "Z"},
    MovedCapture{"replaced by another file", false, true, "Z"},
    MovedCapture{"ended, its name holding another file", true, true, "other"}));

// The setup finds no reader on the pipe; the program that reads it starts before the computer
// prints.
TEST_F(CaptureFile, APipeWhoseReaderCameAfterTheSetupOpensAtTheFirstByte)
{
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CentronicsFile capture(&board, 0, false, pipe, nullptr);
    ASSERT_FALSE(capture.IsOpen());
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    Start();
    Send("AB");
    EXPECT_TRUE(capture.IsOpen());
    EXPECT_EQ(capture.TakeFailure(), CentronicsFile::Failure::None);
    char buffer[8] = {};
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "AB");
    close(reader);
}

// Why a capture's file cannot be opened, from the setup through the first byte.
enum class Refusal { MissingFolder, PipeWithoutReader, FileHeldUnderALock, AnotherUsersFileInAStickyFolder };

std::ostream& operator<<(std::ostream& os, Refusal r)
{
    static const char* const names[] = {"a missing folder", "a named pipe nobody reads",
                                        "a file another holds under a lock",
                                        "another user's file in a sticky folder"};
    return os << names[int(r)];
}

class RefusedCapture : public CaptureFile, public ::testing::WithParamInterface<Refusal> {
protected:
    // What stands at the name, so that a change shows.
    static std::string Standing(const std::string& name)
    {
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0)
            return "nothing";
        if (S_ISFIFO(st.st_mode))
            return "a named pipe";
        return "a file of uid " + std::to_string(st.st_uid) + " holding \"" + ReadWholeFile(name) + "\"";
    }
};

// The computer's first byte finds the file refused: that is told once, nothing is written,
// Clear leaves what stands there, and the capture stays closed, also once the cause has gone,
// until it is opened again (a hard reset or the printer settings applied).
TEST_P(RefusedCapture, IsToldOnceAtTheFirstByteAndStaysClosedUntilOpenedAgain)
{
    constexpr uid_t kNobody = 65534;
    TempDir dir;
    std::string output;
    std::string old;   // what the file holds before the capture
    int held = -1;     // the lock's holder
    switch (GetParam()) {
    case Refusal::MissingFolder:
        output = dir / "missing/capture.prn";
        break;
    case Refusal::PipeWithoutReader:
        output = dir / "pipe";
        ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
        break;
    case Refusal::FileHeldUnderALock:
        output = dir / "locked.prn";
        WriteWholeFile(output, old = "kept");
        held = open(output.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        break;
    case Refusal::AnotherUsersFileInAStickyFolder:
        if (geteuid() != 0)
            GTEST_SKIP() << "planting another user's file needs root";
        ASSERT_EQ(mkdir((dir / "S").c_str(), 0700), 0);
        ASSERT_EQ(chmod((dir / "S").c_str(), 01777), 0);
        output = dir / "S/print.txt";
        WriteWholeFile(output, old = "kept");
        ASSERT_EQ(lchown(output.c_str(), kNobody, kNobody), 0);
        break;
    }
    const std::string before = Standing(output);

    CentronicsFile capture(&board, 0, false, output, nullptr);
    Start();
    ASSERT_FALSE(capture.IsOpen());
    EXPECT_EQ(capture.TakeFailure(), CentronicsFile::Failure::None) << "told before anything was printed";
    Send("AB");
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_EQ(capture.TakeFailure(), CentronicsFile::Failure::OpenRefused);
    Send("CD");
    EXPECT_EQ(capture.TakeFailure(), CentronicsFile::Failure::None) << "told again";
    capture.Clear();
    capture.ApplyRequests();
    EXPECT_EQ(Standing(output), before) << "Clear took what the capture could not open";

    int reader = -1;
    switch (GetParam()) {
    case Refusal::MissingFolder:
        ASSERT_EQ(mkdir((dir / "missing").c_str(), 0700), 0);
        break;
    case Refusal::PipeWithoutReader:
        reader = open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        break;
    case Refusal::FileHeldUnderALock:
        close(held);
        break;
    case Refusal::AnotherUsersFileInAStickyFolder:
        ASSERT_EQ(lchown(output.c_str(), 0, 0), 0);
        break;
    }
    const std::string cleared = Standing(output);
    Send("EF");
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_EQ(capture.TakeFailure(), CentronicsFile::Failure::None);
    EXPECT_EQ(Standing(output), cleared);
    char buffer[8] = {};
    if (reader >= 0) {
        EXPECT_LT(read(reader, buffer, sizeof buffer), 1);
    }

    capture.OpenFile();
    ASSERT_TRUE(capture.IsOpen());
    Send("G");
    if (reader >= 0) {
        EXPECT_EQ(read(reader, buffer, sizeof buffer), 1);
        EXPECT_EQ(buffer[0], 'G');
        close(reader);
    } else {
        EXPECT_EQ(ReadWholeFile(output), old + "G");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedCapture,
                         ::testing::Values(Refusal::MissingFolder, Refusal::PipeWithoutReader,
                                           Refusal::FileHeldUnderALock, Refusal::AnotherUsersFileInAStickyFolder));

// What a BASIC program prints, in lines as the computer sends them.
std::string PrintedText()
{
    std::string text;
    for (int line = 10; line <= 300; line += 10)
        text += std::to_string(line) + " PRINT \"ZORAVEX\"\r\n";
    return text;
}

// A capture file on port A of the GPIO board, the board reset and the port in mode 1, and the
// computer's side of the handshake.
struct PrintingTo {
    explicit PrintingTo(const std::string& output) : capture(&board, 0, false, output, nullptr)
    {
        board.Reset();
        board.WritePort(0x4F, 0xA0, 0);
    }
    void Send(char c) { board.WritePort(0x4C, uint8_t(c), 0); }
    bool Acknowledged() { return board.ReadPort(0x4E, 0) & 0x80; }

    IifGPIO board;
    CentronicsFile capture;
};

// 0 when every byte was written, 1 when the capture told that its file could not be opened or
// that a byte ended it.
int PrintInto(const std::string& output)
{
    PrintingTo printing(output);
    for (char c : PrintedText())
        printing.Send(c);
    return printing.capture.TakeFailure() != CentronicsFile::Failure::None ? 1 : 0;
}

// The emulation goes on while the pipe's reader takes nothing: every byte is acknowledged at
// once, the one the full pipe does not take ends the capture, and that is told once.
int PrintIntoAStalledPipe(const std::string& output)
{
    PrintingTo printing(output);
    CentronicsFile& capture = printing.capture;
    if (!capture.IsOpen())
        return 2;
    for (int sent = 0; sent < 1000000 && capture.IsOpen(); ++sent)
        printing.Send('x');
    if (capture.IsOpen())
        return 3;   // the pipe took everything
    if (capture.TakeFailure() != CentronicsFile::Failure::WriteFailed ||
        capture.TakeFailure() != CentronicsFile::Failure::None)
        return 4;
    for (int i = 0; i < 100; ++i) {
        if (!printing.Acknowledged())
            return 5;   // the computer waits for an acknowledge
        printing.Send('y');
    }
    return capture.TakeFailure() != CentronicsFile::Failure::None ? 6 : 0;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Centronics, WriterOutput, ::testing::Values(
    WriterCase{.writer = "Centronics capture file",
               .prepare = [](const std::string&) { return "capture.prn"; },
               .run = [](const std::string&, const std::string& output) { return PrintInto(output); },
               .failureStatus = 1,
               .kind = WriterCase::Kind::kAppends,
               .opensWithoutWaiting = true,
               .writesAsItGoes = true,
               .stall = [](const std::string&, const std::string& output) { return PrintIntoAStalledPipe(output); }}));
