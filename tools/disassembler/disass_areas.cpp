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

int DisassAreaList::Insert(const DisassArea& area)
{
    const auto at = std::upper_bound(areas_.begin(), areas_.end(), area,
                                     [](const DisassArea& a, const DisassArea& b) { return a.from < b.from; });
    const auto index = at - areas_.begin();
    areas_.insert(at, area);
    return static_cast<int>(index);
}

void DisassAreaList::Remove(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it >= 0 && *it < static_cast<int>(areas_.size()))
            areas_.erase(areas_.begin() + *it);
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

int DisassAreaList::Load(ByteStream& stream)
{
    areas_.clear();
    int line = 1;
    while (!StreamSkipBlanks(stream, true, true, &line)) {
        DisassArea area;
        if (!ReadRecord(stream, area))
            return line;
        areas_.push_back(area);
    }
    return 0;
}
