/*
 * Counts nested commands in a file-wide depth and calls each registered listener when the
 * outermost guard ends; listeners join and leave a static list in their constructor and
 * destructor.
 */
#include "common/command_guard.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

int depth = 0;

std::vector<CommandUnderWay::EndListener*>& Listeners()
{
    static std::vector<CommandUnderWay::EndListener*> listeners;
    return listeners;
}

}  // namespace

CommandUnderWay::CommandUnderWay() { ++depth; }

CommandUnderWay::~CommandUnderWay()
{
    if (--depth != 0)
        return;
    // A listener may go while others are told.
    const std::vector<EndListener*> told = Listeners();
    // Walks the copy but checks each entry against the live list first, so a listener erased by an
    // earlier call is skipped.
    for (EndListener* listener : told) {
        if (std::find(Listeners().begin(), Listeners().end(), listener) != Listeners().end())
            listener->ended_();
    }
}

bool CommandUnderWay::Any() { return depth > 0; }

CommandUnderWay::EndListener::EndListener(std::function<void()> ended) : ended_(std::move(ended))
{
    Listeners().push_back(this);
}

CommandUnderWay::EndListener::~EndListener() { std::erase(Listeners(), this); }
