/*
 * Tests Brusk end to end through runBrusk: run captures the exit status and both streams, and
 * BruskFiles gives each test a fresh temporary folder for its files. Table cases check each option
 * error's exact message and status. Other tests cover usage pages, output naming, expansion by
 * zeros, mode choice, forced storage, tape length limits, appending and writing through standard
 * output. The last two run the produced PTP and TAP bodies on 8080 and Z80 emulators and require
 * the unpacked memory to equal the input. noise and packable give seeded, repeatable data that
 * packs badly or well.
 */
#include "brusk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/writer_suite.h"
#include "tool_run.h"
#include "z80_run.h"

namespace zv::tapetools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// argv holds no program name, matching runBrusk. The pointers stay valid while args lives, which
// covers the whole call.
Result run(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    std::istringstream in;  // standard input already closed
    const int status = runBrusk(static_cast<int>(argv.size()), argv.data(), out, err, in);
    return {status, out.str(), err.str()};
}

class BruskFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "brusk-XXXXXX").string();
        // mkdtemp fills in XXXXXX in place, so tmpl becomes the made folder's path; TearDown
        // removes the folder with everything in it.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const Bytes& data) const {
        // Replaces any file of that name with the bytes and returns the full path, ready to pass
        // as an argument.
        std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
        return path(name);
    }
    Bytes read(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }

    fs::path dir;
};

Bytes noise(size_t n, unsigned seed) {
    // A fixed seed gives the same bytes on every run. Random bytes leave packing little to work
    // with, which drives the ineffective-packing cases.
    std::mt19937 rng(seed);
    Bytes d(n);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
}

// Runs, phrases and a little noise: packs well in every mode.
Bytes packable(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes d;
    while (d.size() < n) {
        if (rng() % 2) {
            // Half the steps add a run of 3 to 202 equal bytes.
            d.insert(d.end(), 3 + rng() % 200, static_cast<uint8_t>(rng()));
        } else if (d.size() > 40) {
            // from lies between 19 and the last byte. Each copied byte is d[from + i], which can
            // be one appended earlier in this same loop when from is near the end, giving an
            // overlapping repeat.
            const size_t from = d.size() - 1 - rng() % (d.size() - 20);
            for (int i = 0; i < 12; ++i) d.push_back(d[from + static_cast<size_t>(i) % (d.size() - from)]);
        }
        // Each step ends with one random byte, and resize cuts the last step's overshoot so the
        // result is exactly n bytes.
        d.push_back(static_cast<uint8_t>(rng()));
    }
    d.resize(n);
    return d;
}

struct OptionErrorCase {
    std::vector<std::string> args;
    int status;
    std::string message;
};

class OptionErrors : public ::testing::TestWithParam<OptionErrorCase> {};

// Each failure prints only its message and an empty line on err, prints nothing on out, and exits
// with the code's magnitude.
TEST_P(OptionErrors, EndWithTheMessageAndStatus) {
    const Result r = run(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, GetParam().message + "\n\n");
    EXPECT_EQ(r.out, "");
}

const std::string kVramHelp =
    "Address of the VRAM located unpack routine must satisfy following condition:\n"
    "  addr >= 0xC030 AND addr <= 0xFDF0 AND (addr & 0xC03F) = 0xC030";

// -m values are reported as typed, including an empty one when -m ends the arguments. -vram with
// the default 8080 routine address reports 0x7F00, and a directory cannot be opened as input.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionErrors,
    ::testing::Values(
        OptionErrorCase{{"-m", "11", "x.bin"}, 5, "Bad packing mode specified: '11'!"},
        OptionErrorCase{{"-m", "5", "x.bin"}, 5, "Bad packing mode specified: '5'!"},
        OptionErrorCase{{"-m"}, 5, "Bad packing mode specified: ''!"},
        OptionErrorCase{{"-ptp", "-z80", "x.bin"}, 4, "Bad combination of options!"},
        OptionErrorCase{{"-vram", "x.bin"}, 4, "Bad combination of options!"},
        OptionErrorCase{{"-b", "x.bin"}, 4, "Bad combination of options!"},
        OptionErrorCase{{"-tap", "-i8080", "x.bin"}, 4, "Bad combination of options!"},
        OptionErrorCase{{"-i8080", "-z80", "x.bin"}, 4, "Bad combination of options!"},
        OptionErrorCase{{"-ptp", "-i8080", "-r", "0", "x.bin"}, 4, "Bad combination of options!"},
        OptionErrorCase{{"-i8080", "-vram", "-ra", "0xC071", "x.bin"}, 15,
                        "Bad address of the unpack routine on PMD 85: 0xC071\n" + kVramHelp},
        OptionErrorCase{{"-i8080", "-vram", "x.bin"}, 15,
                        "Bad address of the unpack routine on PMD 85: 0x7F00\n" + kVramHelp},
        OptionErrorCase{{"-a", "65536", "x.bin"}, 14, "After '-a' must follow address in range 0 to 65535!"},
        OptionErrorCase{{"x.bin", "-ra", "x"}, 14, "After '-ra' must follow address in range 0 to 65535!"},
        OptionErrorCase{{"x.bin", "-sp"}, 14, "After '-sp' must follow address in range 0 to 65535!"},
        OptionErrorCase{{"-cb", "8", "x.bin"}, 13, "After '-cb' must follow color in range 0 to 7!"},
        OptionErrorCase{{"-em", "0", "x.bin"}, 20,
                        "After '-em' must follow max size of the file after expanding! (max 65536)"},
        OptionErrorCase{{"-em", "65537", "x.bin"}, 20,
                        "After '-em' must follow max size of the file after expanding! (max 65536)"},
        OptionErrorCase{{"-n", "ABCDEFGHIJK", "x.bin"}, 21, "Bad tape block name 'ABCDEFGHIJK'!"},
        OptionErrorCase{{"-ptp", "-n", "ABCDEFGHI", "x.bin"}, 21, "Bad tape block name 'ABCDEFGHI'!"},
        // A PTP tape name holds what the windows' header editor takes: "žaba" in UTF-8 is refused.
        OptionErrorCase{{"-ptp", "-n", "\xC5\xBE" "aba", "x.bin"}, 21, "Bad tape block name '\xC5\xBE" "aba'!"},
        OptionErrorCase{{"-vb"}, 17, "Input file not specified!\nTry 'Brusk -h' for help."},
        OptionErrorCase{{"a.bin", "b.bin"}, 18, "Only one input file can be specified!"},
        OptionErrorCase{{"-o", "a", "-o", "b", "x.bin"}, 19, "Only one output file can be specified!"},
        OptionErrorCase{{"x.bin", "-o"}, 19, "Only one output file can be specified!"},
        OptionErrorCase{{"/nonexistent/x.bin"}, 6, "Can't open input file '/nonexistent/x.bin'!"},
        OptionErrorCase{{"."}, 6, "Can't open input file '.'!"}));

// The empty input stream lets both pauses end at once, so all three pages and the numeric-formats
// text arrive in one run.
TEST(Usage, ShowsThreePagesAndEndsWhenInputIsClosed) {
    const Result r = run({"-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Brusk v1.4 - ", 0), 0u);
    EXPECT_NE(r.out.find("Usage: Brusk [options] infile.ext\n\nCommon options:\n"), std::string::npos);
    EXPECT_NE(r.out.find("  -m 1234\t  pack only with given modes [all modes are trying]\n"), std::string::npos);
    EXPECT_NE(r.out.find("  -em size\t  expand input data max up to size bytes [65536]\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nPress ENTER ...\nOptions for PTP file / PMD 85:\n"), std::string::npos);
    EXPECT_NE(r.out.find("  -n name\t  name of the tape block (max. 8 characters)\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nOptions for TAP file (ZX Spectrum):\n"), std::string::npos);
    EXPECT_NE(r.out.find("  -hp\t\t  include POKE command for disabling tape headers\n"), std::string::npos);
    const std::string last = "\nAll numeric parameters must be nonnegative integers and can be in three forms:\n"
                             "  decimal (e.g. 12345)\n  octal (e.g. 01234)\n  hexadecimal (e.g. 0x1234)\n\n";
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
    EXPECT_EQ(r.err, "");

    // -v returns before x.bin is looked at, so the file's absence does not fail the run.
    const Result v = run({"-v", "x.bin"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "Brusk v1.4 - Zoravex team, 2024\n");
}

// Expected made names: an input ending in .pck gains a second .pck, .bin gives way to .ptp or
// .tap, a bare name gains .pck, and a folder in the input path is kept.
TEST_F(BruskFiles, OutputNamesFollowTheInput) {
    struct Case { std::string input; std::vector<std::string> options; std::string want; };
    fs::create_directory(dir / "d.dir");
    const Case cases[] = {
        {"x.pck", {}, "x.pck.pck"},
        {"prog.bin", {"-ptp"}, "prog.ptp"},
        {"prog.bin", {"-tap"}, "prog.tap"},
        {"prog", {}, "prog.pck"},
        {"d.dir/prog", {}, "d.dir/prog.pck"},
    };
    for (const Case& c : cases) {
        write(c.input, Bytes(100, 0));
        std::vector<std::string> args = c.options;
        args.push_back(path(c.input));
        EXPECT_EQ(run(args).status, 0) << c.input;
        EXPECT_TRUE(fs::exists(path(c.want))) << c.want;
    }
}

TEST_F(BruskFiles, TooLongInputIsRefused) {
    // 65537 bytes is one over kMaxSourceLength and exits with 8, while exactly 65536 bytes pack.
    const std::string in = write("big.bin", Bytes(65537, 0));
    const Result r = run({in});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err, "Can't retrieve length of the input file '" + in + "'!\n\n");
    EXPECT_EQ(run({write("max.bin", Bytes(65536, 0))}).status, 0);
}

TEST_F(BruskFiles, ExpandsByZeros) {
    struct Case { int size; int limit; int want; };
    // The rounding traced: 1000 goes to 1024; 1020 goes to 1040, since 1024 would add only 4; 1024
    // goes to 1040; and a limit of 1030 caps 1040 at 1030.
    for (const Case& c : {Case{1000, 65536, 1024}, Case{1020, 65536, 1040}, Case{1024, 65536, 1040},
                          Case{1024, 1030, 1030}}) {
        const std::string in = write("e.bin", Bytes(static_cast<size_t>(c.size), 1));
        const Result r = run({"-ez", "-em", std::to_string(c.limit), "-vb", in});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Source data length after expanding by zeros: " + std::to_string(c.want) + " bytes\n"),
                  std::string::npos) << c.size;
    }
}

TEST_F(BruskFiles, ExpandsAfterIneffectivePacking) {
    const std::string in = write("n.bin", noise(100, 5));
    // 100 noise bytes fail in mode 1 with status 16. With -ei they grow to 128 and then pack.
    EXPECT_EQ(run({"-m", "1", in}).status, 16);
    const Result r = run({"-m", "1", "-ei", "-em", "2000", "-vb", in});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Source data length expanded by zeros after ineffective packing to 128 bytes\n\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("Packed in mode: 1\nOriginal length: 128 bytes\n"), std::string::npos);
}

TEST_F(BruskFiles, TieGoesToTheLowerModeAndEachPackedModePrintsAnEmptyLine) {
    const std::string in = write("z.bin", Bytes(100, 0));
    // 100 zero bytes pack to 3 bytes in every mode, so mode 1 wins the tie, and the four empty
    // lines are one per mode. -m 43 gives a run with two empty lines that chooses mode 3, whose
    // stream differs.
    Result r = run({in});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n\n\n\nPacked in mode: 1\nOriginal length: 100 bytes\nNew length: 3 bytes (3.00%)\n\n\n");
    EXPECT_EQ(read("z.pck"), (Bytes{0x80, 0x21, 0x00}));
    r = run({"-m", "43", in});
    EXPECT_EQ(r.out, "\n\nPacked in mode: 3\nOriginal length: 100 bytes\nNew length: 3 bytes (3.00%)\n\n\n");
    EXPECT_EQ(read("z.pck"), (Bytes{0x00, 0x21, 0x80}));
}

TEST_F(BruskFiles, VerboseReportsEveryMode) {
    const std::string in = write("v.bin", Bytes(1000, 0));
    // Mode 2 with the VRAM 8080 routine at 0xC070: 11 packed bytes plus the 177-byte routine with
    // mover make 188, which is 18.80% of 1000.
    const Result r = run({"-vb", "-i8080", "-vram", "-ra", "0xC070", "-m", "2", in});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Reading input file '" + in + "'\nSource data length: 1000 bytes\n"
                     "Packing in mode: 2\n"
                     "  Packed data length: 11 bytes  Data: 4  Overhead: 7\n"
                     "  Unpack routine length: 139 bytes, with mover: 177 bytes (9 VRAM blocks)\n"
                     "  Total length: 188 bytes (18.80%)\n\n"
                     "Packed in mode: 2\nOriginal length: 1000 bytes\n"
                     "  Packed data length: 11 bytes  Data: 4  Overhead: 7\n"
                     "New length: 188 bytes (18.80%)\n\n"
                     "Writing to the output file '" + path("v.pck") + "'\n\n");
}

TEST_F(BruskFiles, IneffectivePackingStoresTheDataOnlyWhenForced) {
    const Bytes data = noise(300, 9);
    const std::string in = write("n.bin", data);
    // Without -force no PTP file is written. With -force the file holds the input unchanged, and
    // no routine is added despite -i8080.
    Result r = run({"-ptp", in});
    EXPECT_EQ(r.status, 16);
    EXPECT_EQ(r.err, "Packing ineffective!\n\n");
    EXPECT_FALSE(fs::exists(path("n.ptp")));

    r = run({"-force", "-i8080", in});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Packing ineffective!\n\n");
    EXPECT_NE(r.out.find("Source data cannot be packed and will be stored as is!\n"), std::string::npos);
    EXPECT_EQ(read("n.pck"), data);
}

TEST_F(BruskFiles, LengthsThatDoNotFitATapeBlockAreRefused) {
    struct Case { Bytes data; std::vector<std::string> options; std::string message; };
    // PTP bodies of 0, 65535 or 65536 bytes and a forced TAP body of 65534 fail with status 22.
    // 65536 zero bytes for TAP report the unpacked 65536 even though they pack small, while 65534
    // bytes as PTP succeed.
    const Case cases[] = {
        {Bytes{}, {"-ptp", "-force"}, "Length 0 does not fit in a tape block!"},
        {noise(65536, 2), {"-ptp", "-force"}, "Length 65536 does not fit in a tape block!"},
        {noise(65535, 2), {"-ptp", "-force"}, "Length 65535 does not fit in a tape block!"},
        {noise(65534, 2), {"-tap", "-force"}, "Length 65534 does not fit in a tape block!"},
        {Bytes(65536, 0), {"-tap"}, "Length 65536 does not fit in a tape block!"},
    };
    for (const Case& c : cases) {
        const std::string in = write("t.bin", c.data);
        std::vector<std::string> args = c.options;
        args.push_back(in);
        const Result r = run(args);
        EXPECT_EQ(r.status, 22) << c.message;
        EXPECT_NE(r.err.find(c.message + "\n\n"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path("t.ptp")) || fs::exists(path("t.tap")));
    }
    EXPECT_EQ(run({"-ptp", "-force", write("t.bin", noise(65534, 2))}).status, 0);
}

TEST_F(BruskFiles, PtpWithoutAddressStartsAtZero) {
    const std::string in = write("prog.bin", Bytes(100, 0));
    ASSERT_EQ(run({"-ptp", in}).status, 0);
    const Bytes ptp = read("prog.ptp");
    // A 3-byte body makes a 71-byte file. The start at 52 reads 0, the field at 54 holds the body
    // length less one, and the name at 56 is padded with spaces to 8.
    ASSERT_EQ(ptp.size(), 2u + 63 + 2 + 3 + 1);
    EXPECT_EQ(ptp[50], 0);
    EXPECT_EQ(ptp[51], '?');
    EXPECT_EQ(ptp[52] | (ptp[53] << 8), 0);
    EXPECT_EQ(ptp[54] | (ptp[55] << 8), 2);
    EXPECT_EQ(std::string(ptp.begin() + 56, ptp.begin() + 64), "prog    ");
    EXPECT_EQ(Bytes(ptp.begin() + 67, ptp.begin() + 70), (Bytes{0x80, 0x21, 0x00}));
}

TEST_F(BruskFiles, AppendKeepsWhatTheFileHeld) {
    const std::string in = write("a.bin", Bytes(100, 0));
    write("out.pck", Bytes{1, 2});
    // With -append the 3 packed bytes follow the file's 2. Without it the file holds only those 3,
    // and a missing folder fails to open with status 10.
    ASSERT_EQ(run({"-append", "-o", path("out.pck"), in}).status, 0);
    EXPECT_EQ(read("out.pck"), (Bytes{1, 2, 0x80, 0x21, 0x00}));
    ASSERT_EQ(run({"-o", path("out.pck"), in}).status, 0);
    EXPECT_EQ(read("out.pck"), (Bytes{0x80, 0x21, 0x00}));
    const Result r = run({"-o", path("no/such/dir/out.pck"), in});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "Can't open output file '" + path("no/such/dir/out.pck") + "'!\n\n");
}

// Without -o the output is named after the input, which lies beside it as t.bin.
WriterCase DefaultNameRow(const char* writer, const std::vector<std::string>& options, WriterCase::Kind kind) {
    // run cuts .ptp from the suite's output path and passes t.bin, so Brusk has to make the output
    // name itself. 12 and 10 are Brusk's write-failure and open-failure statuses.
    return WriterCase{.writer = writer,
                      .prepare = [](const std::string& folder) {
                          WriteWholeFile(folder + "t.bin", std::string(3000, 'x') + "packs well");
                          return "t.ptp";
                      },
                      .run = [options](const std::string&, const std::string& output) {
                          std::vector<std::string> args = options;
                          args.push_back(output.substr(0, output.size() - 4) + ".bin");
                          return run(args).status;
                      },
                      .failureStatus = 12,
                      .openFailureStatus = 10,
                      .kind = kind,
                      .namesItsOutput = true,
                      .old = SmallTape()};
}

// The first row names its output with -o, the second appends to it, and the last two let Brusk
// make the name.
INSTANTIATE_TEST_SUITE_P(Brusk, WriterOutput, ::testing::Values(
    WriterCase{"brusk",
               [](const std::string& folder) {
                   WriteWholeFile(folder + "t.bin", std::string(3000, 'x') + "packs well");
                   return "t.ptp";
               },
               [](const std::string& folder, const std::string& output) {
                   return run({"-ptp", "-o", output, folder + "t.bin"}).status;
               },
               12, 10},
    WriterCase{.writer = "brusk -append",
               .prepare = [](const std::string& folder) {
                   WriteWholeFile(folder + "t.bin", std::string(3000, 'x') + "packs well");
                   return "t.ptp";
               },
               .run = [](const std::string& folder, const std::string& output) {
                   return run({"-ptp", "-append", "-o", output, folder + "t.bin"}).status;
               },
               .failureStatus = 12,
               .openFailureStatus = 10,
               .kind = WriterCase::Kind::kAppends,
               .old = SmallTape()},
    DefaultNameRow("brusk, default name", {"-ptp"}, WriterCase::Kind::kReplaces),
    DefaultNameRow("brusk -append, default name", {"-ptp", "-append"}, WriterCase::Kind::kAppends)));

// brusk -o /dev/stdout t.bin | cmp - t.pck: the pipe carries the file's bytes alone, the reports
// go to standard error, and the pipe stays where it was (it has no name to replace). The link
// stands for /dev/stdout, so that a fault here cannot replace the system's own.
TEST_F(BruskFiles, StandardOutputOnAPipeCarriesTheFileAlone) {
    const std::string in = write("t.bin", packable(5000, 5));
    // A plain run first writes t.pck, the bytes the pipe must carry.
    ASSERT_EQ(run({in}).status, 0);
    const std::string expected = ReadWholeFile(path("t.pck"));
    fs::create_symlink("/proc/self/fd/1", dir / "stdout");
    const std::string standardOutput = path("stdout");
    for (const bool append : {false, true}) {
        const ChildResult child = RunInChild(
            [&] {
                std::vector<const char*> argv = {"-o", standardOutput.c_str(), in.c_str()};
                if (append) argv.insert(argv.begin(), "-append");
                std::ostringstream err;
                std::istringstream none;
                const int status = runBrusk(static_cast<int>(argv.size()), argv.data(), std::cout, err, none);
                // Returning 99 marks reports that did not reach err, so the child's status checks
                // both the exit status and where the reports went.
                return err.str().find("Packed in mode: ") != std::string::npos ? status : 99;
            },
            {.catchOutput = true});
        EXPECT_EQ(child.status, 0) << append;
        EXPECT_EQ(child.output, expected) << append;
    }
    // The link is still a link afterwards: writing through it did not replace it.
    EXPECT_TRUE(fs::is_symlink(standardOutput));
}

// brusk -ptp -o /dev/stdout t.bin >> f: the tape goes after what f held, through the shell's
// descriptor; f is neither cut nor replaced.
TEST_F(BruskFiles, StandardOutputAppendedToAFileKeepsItsBytes) {
    const std::string in = write("t.bin", packable(5000, 5));
    ASSERT_EQ(run({"-ptp", "-o", path("t.ptp"), in}).status, 0);
    const std::string tape = ReadWholeFile(path("t.ptp"));
    const std::string f = path("f");
    WriteWholeFile(f, "earlier bytes");
    struct stat before {};
    ASSERT_EQ(::stat(f.c_str(), &before), 0);
    // The child's standard output is f opened for appending, as with >> f.
    const ChildResult child = RunInChild([&] { return run({"-ptp", "-o", "/dev/stdout", in}).status; },
                                         {.outputFile = f, .appendOutput = true});
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(ReadWholeFile(f), "earlier bytes" + tape);
    struct stat after {};
    ASSERT_EQ(::stat(f.c_str(), &after), 0);
    // The same inode before and after shows that f was written through, not replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// The whole program: the PTP body, loaded at its start address and started there, unpacks to
// the input.
TEST_F(BruskFiles, PtpWith8080RoutineUnpacksOnTheProcessor) {
    const Bytes data = packable(20000, 3);
    const std::string in = write("game.bin", data);
    // -a 0x1000 sets the load and start address, and -n GAME is padded to 8 characters in the
    // header.
    const Result r = run({"-ptp", "-i8080", "-a", "0x1000", "-ra", "0x7F00", "-n", "GAME", in});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes ptp = read("game.ptp");
    const uint16_t start = static_cast<uint16_t>(ptp[52] | (ptp[53] << 8));
    // The header stores the body length less one, so one is added back.
    const size_t bodyLength = (ptp[54] | (ptp[55] << 8)) + 1u;
    EXPECT_EQ(start, 0x1000);
    EXPECT_EQ(std::string(ptp.begin() + 56, ptp.begin() + 64), "GAME    ");
    auto cpu = std::make_unique<CpuRun>();
    // The body alone is loaded at its start address and run from there. Afterwards the 20000
    // unpacked bytes must sit at that same address.
    cpu->load(start, Bytes(ptp.begin() + 67, ptp.begin() + 67 + static_cast<long>(bodyLength)));
    ASSERT_TRUE(cpu->call(Processor::Intel8080, start, 0xFF00, 20'000'000));
    EXPECT_EQ(Bytes(cpu->memory.begin() + start, cpu->memory.begin() + start + static_cast<long>(data.size())), data);
}

TEST_F(BruskFiles, TapWithZ80RoutineAndLoaderUnpacksOnTheProcessor) {
    const Bytes data = packable(12000, 4);
    const std::string in = write("spectrum.bin", data);
    const Result r = run({"-tap", "-z80", "-b", "-hp", in});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes tap = read("spectrum.tap");
    // Loader header and program, then the code header and the code.
    size_t i = 0;
    std::vector<Bytes> blocks;
    while (i < tap.size()) {
        // Each TAP block is a little-endian 2-byte length followed by that many bytes.
        const size_t len = tap[i] | (tap[i + 1] << 8);
        blocks.emplace_back(tap.begin() + static_cast<long>(i) + 2, tap.begin() + static_cast<long>(i + 2 + len));
        i += 2 + len;
    }
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(std::string(blocks[0].begin() + 2, blocks[0].begin() + 12), "spectrum  ");
    const Bytes& header = blocks[2];
    // Type 3 marks a code header. Its start is 0x8000, and its length is the unpacked 12000, not
    // the stored body's length.
    EXPECT_EQ(header[1], 3);
    EXPECT_EQ(header[14] | (header[15] << 8), 0x8000);
    EXPECT_EQ(header[16] | (header[17] << 8), 12000);
    // Dropping the flag byte and the checksum leaves the routine and the packed stream.
    const Bytes code(blocks[3].begin() + 1, blocks[3].end() - 1);
    auto cpu = std::make_unique<CpuRunZ80>();
    cpu->load(0x8000, code);
    // Runs from 0x8000 on the Z80, and the unpacked data must land back at 0x8000.
    ASSERT_TRUE(cpu->call(Processor::Z80, 0x8000, 0x0000, 20'000'000));
    EXPECT_EQ(Bytes(cpu->memory.begin() + 0x8000, cpu->memory.begin() + 0x8000 + static_cast<long>(data.size())), data);
}

}  // namespace
}  // namespace zv::tapetools
