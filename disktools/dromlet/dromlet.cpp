/*
 * Implements the dromlet console command, which formats, lists, adds to, erases from and extracts
 * from a .p32 disk image with a CP/M style directory. Run calls RunCommand, which parses the
 * arguments into option bits and names held in members, then opens and optionally formats the
 * image through fs_. It then loads the directory, runs one action, and writes the directory back
 * after an add or an erase. The actions walk fs_'s FindFirstMatch/FindNextMatch over the pattern
 * that ValidateCpmName filled, and move file data through disk::HostFile one block at a time.
 */
#include "dromlet.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <termios.h>
#include <unistd.h>

#include "common/output_files.h"

namespace zv::dromlet {

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive ASCII match where '?' takes one character and '*' takes any run. On a mismatch
// it backtracks only to the last '*' and lets that star take one more character. Trace "A*.COM" on
// "ab.com": 'A' matches 'a' and the '*' is noted. '.' then fails on 'b', so the star takes 'b'.
// After that ".com" matches and m reaches the end of the mask.
bool WildcardMatch(std::string_view mask, std::string_view name)
{
    size_t m = 0, n = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "AB*" matches "ab".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::string UpperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string FormatLine(const char* format, auto... values)
{
    char line[96];
    // snprintf cuts anything past 95 characters and keeps the line terminated.
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

void WaitForKeyOnTerminal()
{
    // When input is not a terminal (for example piped), there is no key to wait for, so the pause
    // is skipped.
    if (!isatty(STDIN_FILENO))
        return;
    termios saved {};
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return;
    termios raw = saved;
    // Canonical mode and echo are turned off, so one keypress returns without Enter and is not
    // shown. VMIN 1 with VTIME 0 makes read block until exactly one byte arrives.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return;
    char key;
    ssize_t ignored = read(STDIN_FILENO, &key, 1);
    (void)ignored;
    // The saved settings come back whatever the read returned, so the terminal is left as it was.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

bool HostMaskMatches(std::string_view mask, std::string_view name)
{
    if (WildcardMatch(mask, name))
        return true;
    // A mask ending in ".*" also takes names with no dot. For example, "*.*" fails on "README"
    // because it needs a '.', but the stripped mask "*" matches it.
    return EndsWith(mask, ".*") && name.find('.') == std::string_view::npos &&
           WildcardMatch(mask.substr(0, mask.size() - 2), name);
}

Dromlet::Dromlet(std::ostream& out, KeyWait waitKey)
    : out_(out), waitKey_(std::move(waitKey)), fs_(out)
{
}

int Dromlet::Run(const std::vector<std::string>& args)
{
    out_ << "\nDromlet utility\nv1.2\n\n";
    int status = RunCommand(args);
    // The image is closed here whichever path RunCommand left by.
    fs_.CloseImage();
    out_ << "\n";
    out_.flush();
    return status;
}

// A full format writes the boot sector, the signature and the directory apart: a stop waits
// until all are written, so that no image is left half formatted.
bool Dromlet::Format()
{
    const StopsHeld formatting;
    // The boot sector is written only for a full format or a freshly created image; a quick format
    // only clears the directory.
    if ((options & (kMayCreate | kFullFormat)) && !fs_.WriteBootSector())
        return false;
    if (options & (kFullFormat | kQuickFormat)) {
        if (!fs_.ClearDirectory())
            return false;
        if (options & kQuickFormat)
            out_ << "Directory of image '" << imageName << "' was cleaned.\n";
    }
    return true;
}

int Dromlet::RunCommand(const std::vector<std::string>& args)
{
    if (!ParseCommandLine(args)) {
        PrintUsage(args.empty() ? std::string_view("dromlet") : std::string_view(args[0]));
        return 1;
    }
    fs_.imageName = imageName;
    bool created = false;
    // Creating a missing image is allowed only for /a, or for a bare /f through kMayCreate.
    if (!fs_.OpenImage(imageFolder + imageName, (options & (kMayCreate | kAddFiles)) != 0, &created))
        return 1;
    // A new image has no boot sector yet, so setting kMayCreate makes Format write one even for /a
    // alone.
    if (created)
        options |= kMayCreate;
    if (!Format())
        return 1;
    if (!fs_.LoadDirectory())
        return 1;
    // A format without /a ends here. With /a the run goes on to add files to the fresh image.
    if ((options & (kFullFormat | kQuickFormat)) && !(options & kAddFiles))
        return 0;
    // ValidateCpmName fills pattern_, which the catalogue, erase and extract loops match against.
    if (!ValidateCpmName(cpmName, &pattern_)) {
        fs_.currentFileName = cpmName;
        fs_.ReportStatus(StatusCode::BadName);
        return 1;
    }
    // A directory that could not be written back leaves the image without the command's
    // changes, so that run does not end as a success.
    if (options & kCatalogue) {
        ShowCatalogue();
    } else if (options & kAddFiles) {
        AddFiles();
        if (!fs_.SaveDirectory())
            return 1;
    } else if (options & kEraseFiles) {
        EraseFiles();
        if (!fs_.SaveDirectory())
            return 1;
    } else if (options & kExtractFiles) {
        ExtractFiles();
    }
    // Files that an action skipped or did not find still end the run with status 0.
    return 0;
}

bool Dromlet::ParseCommandLine(const std::vector<std::string>& args)
{
    options = 0;
    hostFolder.clear();
    cpmName.clear();
    if (args.size() < 2)
        return false;
    // args[0] is the program path and args[1] the image; options start at args[2].
    SplitName image = SplitPath(args[1]);
    imageFolder = image.folder;
    imageName = image.name;
    auto dot = imageName.rfind('.');
    // Only an exact lowercase ".p32" after the last dot counts, so "disk.img" becomes
    // "disk.img.p32" and "disk.P32" becomes "disk.P32.p32".
    if (dot == std::string::npos || imageName.substr(dot) != ".p32")
        imageName += ".p32";

    unsigned awaitingName = 0;   // the option whose name argument comes next
    bool nameGiven = false;
    // This stays true while /a, /e or /x still waits for its name. A name after /c is optional, so
    // /c never sets it.
    bool lastWantsName = false;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Whatever argument follows a name-taking option becomes its name, even if it looks like
        // an option.
        if (awaitingName) {
            // Only /a and /x reach host files, so a folder is refused for /c and /e. Our folder
            // separator is also the option mark: a name argument that starts with it is taken
            // whole, so "/c /f" reports "/f" as a badly formed name.
            bool hostFiles = (awaitingName & (kAddFiles | kExtractFiles)) != 0;
            SplitName split = (hostFiles || arg.empty() || arg[0] != '/') ? SplitPath(arg) : SplitName{"", arg};
            if (!hostFiles && !split.folder.empty())
                return false;
            hostFolder = split.folder;
            cpmName = split.name;
            nameGiven = true;
            awaitingName = 0;
            lastWantsName = false;
            continue;
        }
        // Every other argument must be exactly a slash and one letter.
        if (arg.size() != 2 || arg[0] != '/')
            return false;
        unsigned bit = 0;
        switch (arg[1]) {
        case 'a': bit = kAddFiles; break;
        case 'c': bit = kCatalogue; break;
        case 'e': bit = kEraseFiles; break;
        case 'f': bit = kFullFormat; break;
        case 'q': bit = kQuickFormat; break;
        case 'x': bit = kExtractFiles; break;
        default: return false;
        }
        // A repeated option sets its bit only once, and a repeated name option keeps the last name
        // given.
        options |= bit;
        if (bit & (kAddFiles | kCatalogue | kEraseFiles | kExtractFiles)) {
            awaitingName = bit;
            lastWantsName = bit != kCatalogue;
        } else {
            lastWantsName = false;
        }
    }
    unsigned o = options;
    auto count = [](unsigned bits) { return std::popcount(bits); };
    // Fails when no option was given, or when the last /a, /e or /x never got its name.
    if (o == 0 || lastWantsName)
        return false;
    if ((o & kFullFormat) && (o & kQuickFormat))
        return false;
    if ((o & kEraseFiles) && (o & kExtractFiles))
        return false;
    // Together these checks allow /c, /e or /x alone, or /f, /q and /a in any mix except /f with
    // /q. popcount counts distinct option bits, so /e /a gives 2 and is refused.
    if ((o & kCatalogue) && count(o) > 1)
        return false;
    if ((o & (kFullFormat | kQuickFormat | kAddFiles)) && (o & (kEraseFiles | kExtractFiles | kCatalogue)))
        return false;
    if ((o & (kEraseFiles | kExtractFiles)) && count(o) > 1)
        return false;
    // A catalogue without a name lists every file.
    if ((o & kCatalogue) && !nameGiven)
        cpmName = "*.*";
    // Only a bare /f may create the image; /f with /a gets creation through the /a flag instead.
    if (o == kFullFormat)
        options |= kMayCreate;
    return true;
}

void Dromlet::PrintUsage(std::string_view programPath)
{
    std::string name = SplitPath(programPath).name;
    auto dot = name.rfind('.');
    // A leading dot is kept, so ".tool" stays whole while "dromlet.exe" becomes "dromlet".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    out_ << "Syntax:\n"
         << "  " << name << " imagefile[.p32] /c [ cpm_name ]\n"
         << "  " << name << " imagefile[.p32] [ /f | /q ] [ /a [path/]cpm_name ]\n"
         << "  " << name << " imagefile[.p32] /e cpm_name\n"
         << "  " << name << " imagefile[.p32] /x [path/]cpm_name\n"
         << "    /c\tshow catalogue of the image\n"
         << "    /f\tfull format of the image\n"
         << "    /q\tquick format of the image\n"
         << "    /a\tadd file(s) to the image (image will be created if not exist)\n"
         << "    /e\terase file(s) from the image\n"
         << "    /x\textract file(s) from the image\n"
         << "    'imagefile' is name of the file of the image\n"
         << "    'cpm_name' is the file name in CP/M 8.3 format\n"
         << "\t       which can contain wildchars '*' or '?'\n"
         << "\t       and can be with dir-path of the file(s) to add or extract\n";
}

void Dromlet::ShowCatalogue()
{
    out_ << "Catalogue of '" << imageName << "', mask: '" << cpmName << "'\n\n"
         << "Name          RECS  SIZE  RH\tName          RECS  SIZE  RH\n"
         << "----------------------------\t----------------------------\n";
    std::vector<EntryInfo> files;
    // CountFileRecords works over the entry's whole key, so the records of every extent are
    // counted.
    for (int i = fs_.FindFirstMatch(pattern_); i >= 0; i = fs_.FindNextMatch()) {
        EntryInfo info = fs_.LoadEntryInfo(i);
        info.records = fs_.CountFileRecords(KeyOf(fs_.Entry(i)));
        info.sizeK = SizeInK(info.records);
        files.push_back(info);
    }
    // stable_sort keeps directory order among entries with the same name.
    std::stable_sort(files.begin(), files.end(),
                     [](const EntryInfo& a, const EntryInfo& b) { return a.name < b.name; });
    int totalK = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        const EntryInfo& f = files[k];
        totalK += f.sizeK;
        // Two files go on each row: an even index ends with a tab, an odd one with a newline.
        out_ << FormatLine("%-12s  %4d %4dK  %c%c", f.name.c_str(), f.records, f.sizeK,
                           f.readOnly ? 'R' : '-', f.hidden ? 'H' : '-')
             << (k % 2 == 0 ? "\t" : "\n");
        // The listing pauses after every 32 files (16 rows). The carriage return then lets the
        // next row overwrite the prompt.
        if ((k + 1) % 32 == 0) {
            out_ << "Press any key to continue..." << std::flush;
            if (waitKey_)
                waitKey_();
            out_ << "\r";
        }
    }
    // An odd count leaves the last row open, so it is ended here.
    if (files.size() % 2 != 0)
        out_ << "\n";
    // Free space is the free blocks times the block size in K, and integer division drops any
    // remainder.
    out_ << "\n"
         << FormatLine("%dK in %d file(s), %dK free", totalK, static_cast<int>(files.size()),
                       fs_.CountFreeBlocks() * (kBlockSize / 1024))
         << "\n\n";
}

void Dromlet::AddFiles()
{
    namespace fs = std::filesystem;
    out_ << "Adding file(s) to '" << imageName << "'\n"
         << "  path: '" << hostFolder << "', mask: '" << cpmName << "'\n\n";

    std::vector<fs::directory_entry> found;
    std::error_code error;
    // An empty folder part means the current folder. A listing error ends the add with the
    // invalid-path message.
    fs::directory_iterator it(hostFolder.empty() ? fs::path(".") : fs::path(hostFolder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        if (HostMaskMatches(cpmName, it->path().filename().string()))
            found.push_back(*it);
    }
    if (error || found.empty()) {
        out_ << "\nPath or file/mask '" << hostFolder << cpmName << " is invalid!!!\n\n";
        return;
    }
    // Sorting by file name adds the files in the same order on every run.
    std::sort(found.begin(), found.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename() < b.path().filename();
    });

    std::array<uint8_t, kBlockSize> buffer;
    int added = 0;
    for (const fs::directory_entry& entry : found) {
        std::error_code typeError;
        // This also skips entries whose type cannot be read.
        if (!entry.is_regular_file(typeError))
            continue;   // folders and devices
        std::string hostName = entry.path().filename().string();
        // The host name is uppercased before the 8.3 check, so "data.bin" is checked as
        // "DATA.BIN".
        fs_.currentFileName = UpperAscii(hostName);
        NamePattern name;
        // A '?' or '*' would be stored in the directory and make the image unreadable.
        if (!ValidateCpmName(fs_.currentFileName, &name) || name.wildcard) {
            fs_.ReportStatus(StatusCode::BadName);
            continue;
        }
        // If the image already has a file of that name, that file is left alone and this host file
        // is skipped.
        if (fs_.FindFirstMatch(name) >= 0) {
            fs_.ReportStatus(StatusCode::FileInImage);
            continue;
        }
        disk::HostFile file;
        if (!file.OpenForReading(hostFolder + hostName)) {
            fs_.ReportStatus(StatusCode::FileOpen);
            continue;
        }
        int64_t size = file.Size();
        // All three counts round up. Records are per kRecordSize, entries per 32768 bytes with at
        // least one, blocks per kBlockSize. A 40000-byte file needs 2 entries; an empty one needs
        // 1 entry and no blocks.
        int64_t records = (size + kRecordSize - 1) / kRecordSize;
        int64_t entriesNeeded = std::max<int64_t>(1, (size + 32767) / 32768);
        int64_t blocksNeeded = (size + kBlockSize - 1) / kBlockSize;
        // A full directory or a full disk ends the whole add, not just this file; files already
        // added stay.
        if (fs_.CountFreeEntries() < entriesNeeded) {
            fs_.ReportStatus(StatusCode::DirectoryFull);
            break;
        }
        if (fs_.CountFreeBlocks() < blocksNeeded) {
            fs_.ReportStatus(StatusCode::DiskFull);
            break;
        }

        // On a failure part way the file's entries and blocks are given back, so the image never
        // keeps a file with a wrong length.
        P32FileSystem::Snapshot before = fs_.TakeSnapshot();
        int64_t remaining = size;
        int blocks = 0;
        int entryIndex = -1;
        while (true) {
            // A new entry opens at block 0 and again each time the previous one holds
            // kBlocksPerEntry blocks. The finished entry is marked full with rc 0x80 and ex
            // (blocks-1)/8, so 16 blocks give ex 15/8 = 1.
            if (blocks % kBlocksPerEntry == 0) {
                if (blocks > 0) {
                    fs_.Entry(entryIndex).ex = static_cast<uint8_t>((blocks - 1) / 8);
                    fs_.Entry(entryIndex).rc = 0x80;
                }
                entryIndex = fs_.FindFreeEntry();
                CpmDirEntry& e = fs_.Entry(entryIndex);
                e = CpmDirEntry{};
                std::copy_n(name.chars.begin(), 8, e.name);
                std::copy_n(name.chars.begin() + 8, 3, e.extension);
            }
            // This break fires only for an empty file, which keeps its one entry without blocks.
            // Otherwise the break at the end of the loop leaves before an extra entry is opened.
            if (remaining == 0)
                break;
            int block = fs_.FindFreeBlock();
            // The block is marked used at once, so the next FindFreeBlock returns a different one.
            fs_.SetBlockUsed(block, true);
            fs_.Entry(entryIndex).blocks[blocks % kBlocksPerEntry] = static_cast<uint8_t>(block);
            // Zeroing pads the last, partial block.
            buffer.fill(0);
            size_t piece = static_cast<size_t>(std::min<int64_t>(remaining, kBlockSize));
            if (!file.Read(buffer.data(), piece)) {
                // A read failure undoes this file and ends the whole add without the summary line.
                fs_.RestoreSnapshot(before);
                fs_.ReportStatus(StatusCode::FileRead);
                return;
            }
            if (!fs_.WriteBlock(block, buffer.data())) {
                fs_.RestoreSnapshot(before);
                return;
            }
            ++blocks;
            remaining -= static_cast<int64_t>(piece);
            if (remaining == 0)
                break;
        }
        if (blocks > 0) {
            fs_.Entry(entryIndex).ex = static_cast<uint8_t>((blocks - 1) / 8);
            // rc holds the records in the last extent, records mod 128, where 0 means full: 156
            // records give 28 and 256 give 0x80. For an empty file blocks is 0, so the zeroed
            // entry keeps rc 0.
            int lastRecords = static_cast<int>(records % 128);
            fs_.Entry(entryIndex).rc = static_cast<uint8_t>(lastRecords == 0 ? 0x80 : lastRecords);
        }
        file.Close();
        out_ << "File '" << fs_.currentFileName << "' added\n";
        ++added;
    }
    out_ << "\nDone. " << added << " file(s) added.\n\n";
}

void Dromlet::EraseFiles()
{
    out_ << "Erasing file(s) from '" << imageName << "', mask: '" << cpmName << "'\n\n";
    int erased = 0;
    for (int i = fs_.FindFirstMatch(pattern_); i >= 0; i = fs_.FindNextMatch()) {
        // Erasing only marks each entry of the key free; the loop itself does not touch any
        // blocks.
        EntryKey key = KeyOf(fs_.Entry(i));
        // Every extent of the file goes, also one standing before its first entry.
        for (int j = fs_.FindExtentEntry(key, 0); j >= 0; j = fs_.FindExtentEntry(key, j + 1))
            fs_.Entry(j).user = kFreeEntry;
        // The name is printed from the key without its first byte.
        out_ << "File '" << std::string(key.begin() + 1, key.end()) << "' eresed\n";
        ++erased;
    }
    out_ << "\nDone. " << erased << " file(s) erased.\n\n";
}

void Dromlet::ExtractFiles()
{
    out_ << "Extracting file(s) from '" << imageName << "'\n"
         << "  path: '" << hostFolder << "', mask: '" << cpmName << "'\n\n";
    std::array<uint8_t, kBlockSize> buffer;
    int extracted = 0;
    for (int i = fs_.FindFirstMatch(pattern_); i >= 0; i = fs_.FindNextMatch()) {
        EntryKey key = KeyOf(fs_.Entry(i));
        fs_.currentFileName = fs_.LoadEntryInfo(i).name;
        // remaining counts the records still to write across all extents of the file.
        int remaining = fs_.CountFileRecords(key);
        disk::HostFile file;
        // The name comes from the image: what stands there in the folder is never followed or
        // written into, only replaced.
        if (!file.CreateReplacing(hostFolder + fs_.currentFileName, {.derivedName = true})) {
            // Any failure to start an output file ends the whole extraction.
            fs_.ReportStatus(StatusCode::FileExists);
            return;
        }
        // The file's data run in the order of its extents, wherever the entries stand.
        std::vector<int> extents;
        for (int j = fs_.FindExtentEntry(key, 0); j >= 0; j = fs_.FindExtentEntry(key, j + 1))
            extents.push_back(j);
        // The extent number joins s2 and ex as s2*32+ex, so s2 1 with ex 3 sorts as 35, after s2 0
        // with ex 31.
        auto extentNumber = [this](int j) { return fs_.Entry(j).s2 * 32 + fs_.Entry(j).ex; };
        std::stable_sort(extents.begin(), extents.end(),
                         [&](int a, int b) { return extentNumber(a) < extentNumber(b); });
        for (int j : extents) {
            for (uint8_t block : fs_.Entry(j).blocks) {
                // Block number 0 marks the end of the entry's block list.
                if (block == 0)
                    break;
                int length;
                // Each full block takes kRecordsPerBlock records. The last block gives only
                // remaining*kRecordSize bytes, and blocks past the record count give 0 bytes and
                // are skipped.
                if (remaining > kRecordsPerBlock) {
                    length = kBlockSize;
                    remaining -= kRecordsPerBlock;
                } else {
                    length = remaining * kRecordSize;
                    remaining = 0;
                }
                if (length == 0)
                    continue;
                // Returning here skips Commit, so the HostFile destructor closes the output
                // uncommitted.
                if (!fs_.ReadBlock(block, buffer.data(), length))
                    return;
                if (!file.Write(buffer.data(), static_cast<size_t>(length))) {
                    fs_.ReportStatus(StatusCode::FileWrite);
                    return;
                }
            }
        }
        // A failed Commit is reported as a write failure and ends the extraction.
        if (!file.Commit()) {
            fs_.ReportStatus(StatusCode::FileWrite);
            return;
        }
        out_ << "File '" << fs_.currentFileName << "' extracted\n";
        ++extracted;
    }
    // An exact name gets either the one-file message or FileNotFound. A wildcard run always gets
    // the count summary.
    if (extracted == 1 && !pattern_.wildcard) {
        out_ << "File '" << cpmName << "' was extracted\n\n";
    } else if (extracted == 0 && !pattern_.wildcard) {
        fs_.currentFileName = cpmName;
        fs_.ReportStatus(StatusCode::FileNotFound);
    } else {
        out_ << "\nDone. " << extracted << " file(s) extracted.\n\n";
    }
}

}  // namespace zv::dromlet
