#pragma once
// A command under way: one that waits for the user in a message box, a file dialog or a modal
// window. The loop such a box runs also runs whatever else comes meanwhile (a file a later start
// hands over, the controls step, a stop from outside, a window's close), while the command still
// holds what it took (the paused machine, the recorder it is ending). Every box, dialog and modal
// window a command shows raises one for as long as it is open; what would start a command on its
// own waits while any is raised, and goes on from a listener told once the last has gone.
//
// GUI thread only.

#include <functional>

class CommandUnderWay {
public:
    CommandUnderWay();
    ~CommandUnderWay();
    CommandUnderWay(const CommandUnderWay&) = delete;
    CommandUnderWay& operator=(const CommandUnderWay&) = delete;

    // Whether a box, dialog or modal window of a command is open.
    static bool Any();

    // Told, while it lives, each time the last open one has gone: still inside the command that
    // showed it, which goes on after the call, so it only schedules what waited (a zero-delay
    // timer).
    class EndListener {
    public:
        explicit EndListener(std::function<void()> ended);
        ~EndListener();
        EndListener(const EndListener&) = delete;
        EndListener& operator=(const EndListener&) = delete;

    private:
        friend class CommandUnderWay;
        std::function<void()> ended_;
    };
};
