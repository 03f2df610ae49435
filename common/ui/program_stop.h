#pragma once
// A desktop program stopped from outside ends as its window's close ends it: SIGTERM (a logout
// or a shutdown, kill), SIGINT (Ctrl+C in its terminal) and SIGHUP (its terminal closed). SIGKILL
// cannot be caught.
//
// The signal's handler only writes one byte into a pipe of the program's own (errno kept), which
// a socket notifier reads on the GUI thread, in whatever event loop runs there. Then, asking
// nothing and showing no box: the message boxes and file dialogs of common/ui (and through the
// program's own hook, its own runners) answer at once as if closed, a box's report going to
// standard error; an open menu is closed and every modal window rejected, so that each nested
// loop returns, as does any modal window or menu shown from then on; and once the main loop
// runs again with no modal window left and no command under way (common/command_guard.h), the
// program's close runs. A second stop signal ends the
// program at once, by that signal. A signal ignored at start (nohup, a script's background job)
// stays ignored.
//
// One at a time, on the GUI thread. Its end puts back the handlers and runners it replaced.

#include <functional>
#include <iterator>

#include <QObject>

#include <signal.h>

class QSocketNotifier;

class ProgramStop : public QObject {
public:
    // close: the window's close, asking nothing; it ends the program's main loop.
    // quiet: what makes the program's own boxes and dialogs answer at once (may be empty).
    explicit ProgramStop(std::function<void()> close, std::function<void()> quiet = {});
    ~ProgramStop() override;
    ProgramStop(const ProgramStop&) = delete;
    ProgramStop& operator=(const ProgramStop&) = delete;

    // A stop signal has come.
    bool Stopping() const { return stopping_; }

    // The signals taken as a stop.
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SignalCame();
    void CloseFromMainLoop();

    std::function<void()> close_;
    std::function<void()> quiet_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    bool stopping_ = false;
    bool closed_ = false;
    struct sigaction previous_[std::size(kSignals)] {};
    bool installed_[std::size(kSignals)] {};
};

// Ends every open menu and modal window as the user's Escape would: a dialog is rejected, so that
// the loop it runs in returns, another modal window closed.
void EndModalWindows();
