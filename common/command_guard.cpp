#include "common/command_guard.h"

#include <utility>

namespace {

int depth = 0;

std::function<void()>& EndHook()
{
    static std::function<void()> hook;
    return hook;
}

}  // namespace

CommandUnderWay::CommandUnderWay() { ++depth; }

CommandUnderWay::~CommandUnderWay()
{
    if (--depth == 0 && EndHook())
        EndHook()();
}

bool CommandUnderWay::Any() { return depth > 0; }

std::function<void()> CommandUnderWay::SetEndHook(std::function<void()> hook)
{
    return std::exchange(EndHook(), std::move(hook));
}
