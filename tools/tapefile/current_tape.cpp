#include "current_tape.h"

#include <cstdio>
#include <filesystem>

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

bool CurrentTape::Open(const std::string& path, TapeBlockList& blocks)
{
    TapeFileIdentity identity;
    if (!LoadTapeToOpen(path, blocks, &identity))
        return false;
    SetPath(path, identity);
    return true;
}

bool CurrentTape::Load(TapeBlockList& blocks)
{
    if (current_.kept) {
        blocks = current_.kept->blocks;
        return true;
    }
    if (current_.path.empty()) {
        blocks.clear();
        return true;
    }
    return LoadTapeToOpen(current_.path, blocks, &current_.identity);
}

bool CurrentTape::IsTapesFile(const std::string& path) const
{
    namespace fs = std::filesystem;
    return !current_.path.empty() && fs::path(path).lexically_normal() == fs::path(current_.path).lexically_normal();
}

TapeResult CurrentTape::Save(const std::string& path, const TapeBlockList& blocks, TapeFormat format,
                             const std::function<bool()>& replaceChanged, TapeFileIdentity& written)
{
    const TapeOwnFile own{current_.identity, replaceChanged};
    const TapeResult result = WriteTape(path, blocks, format, IsTapesFile(path) ? &own : nullptr, &written);
    if (result.ok())
        Wrote(path, written);
    return result;
}

void CurrentTape::Wrote(const std::string& path, const TapeFileIdentity& identity)
{
    if (!IsTapesFile(path))
        return;
    current_.identity = identity;
    // Edit mode goes back to the same file as this program left it.
    if (saved_.path == current_.path)
        saved_.identity = identity;
}

bool CurrentTape::TakeSaved(const std::string& path, const TapeBlockList& blocks, const TapeFileIdentity& written)
{
    if (TapeReadsBackFrom(path)) {
        SetPath(path, written);
        return true;
    }
    return Keep(blocks);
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

void CurrentTape::ReleaseUnused()
{
    std::erase_if(copies_, [](const std::shared_ptr<const Copy>& copy) { return copy.use_count() == 1; });
}
