#include "current_tape.h"

#include <cstdio>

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

TapeBlockList CurrentTape::Load() const
{
    return current_.kept ? current_.kept->blocks : LoadTape(current_.path);
}

bool CurrentTape::TakeSaved(const std::string& path, const TapeBlockList& blocks)
{
    if (TapeReadsBackFrom(path)) {
        SetPath(path);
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
    current_ = saved_ = {current_.path, std::move(copy)};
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
