#include "current_tape.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "common/output_files.h"

struct CurrentTape::Copy {
    explicit Copy(std::string file) : path(std::move(file)) {}
    ~Copy() { RemoveRegularFile(path); }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    std::string path;
    std::string name;   // what the caption showed for the list saved
    TapeBlockList blocks;
};

CurrentTape::~CurrentTape() = default;

SourceRead CurrentTape::Open(const std::string& path, TapeBlockList& blocks)
{
    TapeFileIdentity identity;
    const SourceRead read = LoadTapeToOpen(path, blocks, &identity);
    if (read == SourceRead::kOk) {
        SetPath(path, identity);
        current_.listed = true;
    }
    return read;
}

SourceRead CurrentTape::Load(TapeBlockList& blocks)
{
    appends_ = {};
    current_.savedEmpty = false;
    if (current_.kept) {
        blocks = current_.kept->blocks;
        return SourceRead::kOk;
    }
    if (current_.path.empty()) {
        blocks.clear();
        return SourceRead::kOk;
    }
    const SourceRead read = LoadTapeToOpen(current_.path, blocks, &current_.identity);
    current_.listed = read == SourceRead::kOk;
    if (!current_.listed)
        current_.identity = {};
    return read;
}

void CurrentTape::Appended(const TapeFileIdentity& before, const uint8_t* bytes, size_t count,
                           const TapeFileIdentity& after)
{
    if (!appends_.any) {
        appends_.any = true;
        appends_.before = before;
    } else if (!(before == appends_.after)) {
        appends_.broken = true;   // another program changed the file in between
    }
    // Bytes another program added beside the lock, or half a record a failed cut left, are in
    // the file and not in the list.
    if (!after.exists || after.size != before.size + static_cast<int64_t>(count))
        appends_.broken = true;
    if (count > 0)
        appends_.bytes.insert(appends_.bytes.end(), bytes, bytes + count);
    appends_.after = after;
}

bool CurrentTape::TakeAppended(TapeBlockList& blocks)
{
    Appends appends = std::exchange(appends_, {});
    if (current_.kept)
        return false;   // the list shown is the copy's, not the file's
    if (!appends.any)
        return current_.listed;
    // An empty list holds what a file holds that held nothing.
    const bool held = blocks.empty() ? appends.before.size == 0
                                     : current_.listed && current_.identity.exists &&
                                           appends.before == current_.identity;
    if (appends.broken || !held || !appends.after.exists ||
        !AppendReadBlocks(blocks, current_.path, std::move(appends.bytes)))
        return false;
    current_.identity = appends.after;
    current_.listed = true;
    return true;
}

bool CurrentTape::IsTapesFile(const std::string& path) const
{
    namespace fs = std::filesystem;
    return !current_.path.empty() && fs::path(path).lexically_normal() == fs::path(current_.path).lexically_normal();
}

TapeResult CurrentTape::Save(const TapeImage& image, const std::function<bool()>& replaceChanged,
                             TapeFileIdentity& written)
{
    const TapeOwnFile own{current_.identity, replaceChanged};
    const TapeResult result = WriteTapeImage(image, IsTapesFile(image.target) ? &own : nullptr, &written);
    if (result.ok())
        Wrote(image.target, written);
    return result;
}

void CurrentTape::Wrote(const std::string& path, const TapeFileIdentity& identity)
{
    if (!IsTapesFile(path))
        return;
    current_.identity = identity;
    // What was written need not be the list shown (a selection saved over the tape's file).
    current_.listed = false;
    // Edit mode goes back to the same file as this program left it.
    if (saved_.path == current_.path)
        saved_.identity = identity;
}

bool CurrentTape::TakeSaved(const std::string& path, const TapeBlockList& blocks, const TapeFileIdentity& written,
                            TapeBlockList& saved)
{
    if (TapeReadsBackFrom(path)) {
        SetPath(path, written);
        current_.listed = true;
        current_.savedEmpty = saved.empty();
        return true;
    }
    if (!Keep(blocks))
        return false;
    saved = current_.kept->blocks;
    return true;
}

bool CurrentTape::Keep(const TapeBlockList& blocks)
{
    std::string path;
    std::FILE* file = CreateOwnTemporaryFile("zv-tape", path);
    if (!file)
        return false;
    auto copy = std::make_shared<Copy>(path);   // removed when it goes
    if (!blocks.empty())
        copy->name = SourceName(blocks.front());
    const bool written = WriteTapeCopy(file, copy->path, blocks, copy->blocks).ok();
    if (std::fclose(file) != 0 || !written)
        return false;
    copies_.push_back(copy);
    // The file at the tape's name was not written: it stays the one the tape was read from.
    current_ = saved_ = {current_.path, std::move(copy), current_.identity};
    appends_ = {};
    return true;
}

std::string CurrentTape::SourceName(const TapeBlock& block) const
{
    const std::string& file = block.SourceFile();
    for (const auto& copy : copies_) {
        if (file == copy->path)
            return copy->name;
    }
    const size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string CurrentTape::ListName(const TapeBlockList& blocks) const
{
    if (!blocks.empty())
        return SourceName(blocks.front());
    if (!current_.savedEmpty)
        return {};
    const size_t slash = current_.path.find_last_of('/');
    return slash == std::string::npos ? current_.path : current_.path.substr(slash + 1);
}

void CurrentTape::ReleaseUnused()
{
    std::erase_if(copies_, [](const std::shared_ptr<const Copy>& copy) { return copy.use_count() == 1; });
}
