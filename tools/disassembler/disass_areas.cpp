#include "disass_areas.h"

#include <algorithm>
#include <cstdio>

#include "common/text_stream.h"

int NextFreeAddress(const DisassArea& area)
{
    if (area.type == kAreaWords) {
        const int length = area.to - area.from + 1;
        return (area.from + length + (length & 1)) & 0xFFFF;
    }
    return (area.to + 1) & 0xFFFF;
}

int64_t DisassAreaList::TotalLength() const
{
    int64_t length = 0;
    for (const DisassArea& a : areas_)
        length += a.to - a.from + 1;
    return length;
}

int DisassAreaList::Insert(const DisassArea& area)
{
    if (Full())
        return -1;
    const auto at = std::upper_bound(areas_.begin(), areas_.end(), area,
                                     [](const DisassArea& a, const DisassArea& b) { return a.from < b.from; });
    const auto index = at - areas_.begin();
    areas_.insert(at, area);
    return static_cast<int>(index);
}

void DisassAreaList::Remove(const std::vector<int>& rows)
{
    // One pass over the list, however many rows go.
    std::vector<bool> goes(areas_.size());
    for (int row : rows)
        if (row >= 0 && row < static_cast<int>(areas_.size()))
            goes[size_t(row)] = true;
    size_t kept = 0;
    for (size_t i = 0; i < areas_.size(); ++i)
        if (!goes[i])
            areas_[kept++] = areas_[i];
    areas_.resize(kept);
}

std::string DisassAreaList::FileText() const
{
    std::string text;
    char line[64];
    for (const DisassArea& a : areas_) {
        std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d\r\n", a.from, a.to, a.offset, a.type, a.dwLabel ? 1 : 0);
        text += line;
    }
    return text;
}

namespace {

// One record: five numbers, each of the first four followed directly by a comma.
bool ReadRecord(ByteStream& stream, DisassArea& area)
{
    int n[5];
    for (int i = 0; i < 5; ++i) {
        n[i] = StreamReadNumber(stream);
        if (n[i] < 0 || (i < 4 && StreamReadChar(stream) != ',')) {
            return false;
        }
    }
    if (n[0] > 0xFFFF || n[1] > 0xFFFF || n[1] < n[0] || n[2] > 0xFFFF || n[3] >= kAreaTypes || n[4] > 1)
        return false;
    area = {n[0], n[1], n[2], n[3], n[4] == 1};
    return true;
}

}  // namespace

AreaFileRead DisassAreaList::Load(ByteStream& stream)
{
    areas_.clear();
    BoundedStream text(stream, kMostBytes);
    int line = 1;
    // The text ends on that line, or stops there: a 0 byte is a bad record, and the limit stops
    // the reading with its own message.
    auto endAt = [&text](int line) {
        const TextEnd end = text.End();
        if (end == TextEnd::kLimit)
            return AreaFileRead{line, false, true};
        return end == TextEnd::kEnd ? AreaFileRead{} : AreaFileRead{line, false};
    };
    while (!StreamSkipBlanks(text, true, true, &line)) {
        if (Full())
            return {line, true};
        DisassArea area;
        const bool read = ReadRecord(text, area);
        // A record the limit stops in may go on past it.
        if (!read || (text.AtLimit() && text.End() == TextEnd::kLimit)) {
            const AreaFileRead stop = endAt(line);
            return stop == AreaFileRead{} ? AreaFileRead{line, false} : stop;
        }
        areas_.push_back(area);
    }
    return endAt(line);
}
