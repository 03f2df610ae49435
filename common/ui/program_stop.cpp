#include "common/ui/program_stop.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include "common/command_guard.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"

namespace {

// What the handler reads: the pipe's end it writes into, and whether a stop has come already.
std::atomic<int> stopPipe{-1};
std::atomic<bool> stopSeen{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The runners a stop replaced, put back at the end.
MessageBoxRunner previousBoxes;
FileDialogRunner previousDialogs;

// A modal window that is slow to go is tried again this much later.
constexpr int kRetryMs = 10;

void OnStopSignal(int signal)
{
    const int saved = errno;
    if (stopSeen.exchange(true)) {
        // A second stop ends the program at once, as the signal does by default. It is held while
        // its handler runs, so it comes as soon as the handler returns.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        ::sigaction(signal, &byDefault, nullptr);
        ::raise(signal);
    } else {
        const char byte = 1;
        // One byte into an empty pipe always fits; the descriptor never waits.
        (void)!::write(stopPipe.load(), &byte, 1);
    }
    errno = saved;
}

// A box shown while the program stops: a report goes to standard error, a question is answered
// as by a box closed without a button.
BoxResult AnswerAtOnce(QWidget*, const MessageBoxRequest& request)
{
    switch (request.buttons) {
    case BoxButtons::Ok:
        std::fprintf(stderr, "%s: %s\n", request.title.c_str(), request.text.c_str());
        return BoxResult::Ok;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoDefaultNo:
        return BoxResult::No;
    case BoxButtons::YesNoCancel:
        break;
    }
    return BoxResult::Cancel;
}

void EndWindow(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

}  // namespace

void EndModalWindows()
{
    // Menus first: each runs a loop of its own, also over a modal window.
    for (int i = 0; i < 32 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    QList<QPointer<QWidget>> modal;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isModal())
            modal.append(window);
    }
    for (const QPointer<QWidget>& window : modal) {
        if (window && window->isVisible())
            EndWindow(window);
    }
}

ProgramStop::ProgramStop(std::function<void()> close, std::function<void()> quiet)
    : close_(std::move(close)), quiet_(std::move(quiet))
{
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { SignalCame(); });
    stopSeen = false;
    stopPipe = pipe_[1];

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction current {};
        if (::sigaction(kSignals[i], nullptr, &current) != 0)
            continue;
        // A signal the program was started to ignore stays ignored.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
            continue;
        installed_[i] = ::sigaction(kSignals[i], &action, &previous_[i]) == 0;
    }
}

ProgramStop::~ProgramStop()
{
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (installed_[i])
            ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    stopPipe = -1;
    delete notifier_;
    for (const int fd : pipe_) {
        if (fd >= 0)
            ::close(fd);
    }
    if (stopping_) {
        qApp->removeEventFilter(this);
        SetMessageBoxRunner(std::move(previousBoxes));
        SetFileDialogRunner(std::move(previousDialogs));
    }
}

void ProgramStop::SignalCame()
{
    char bytes[16];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    if (stopping_)
        return;
    stopping_ = true;
    // Nothing is asked from here on: a caller whose box or dialog ends now and that shows another
    // gets its answer at once.
    previousBoxes = SetMessageBoxRunner(AnswerAtOnce);
    previousDialogs = SetFileDialogRunner([](QWidget*, FileDialogRequest&, QString&) { return false; });
    if (quiet_)
        quiet_();
    qApp->installEventFilter(this);
    EndModalWindows();
    // Queued: each nested loop returns first, and its caller goes on before the close.
    QTimer::singleShot(0, this, &ProgramStop::CloseFromMainLoop);
}

void ProgramStop::CloseFromMainLoop()
{
    if (closed_)
        return;
    // The main loop is the first; a loop nested in it belongs to a modal window or menu still
    // going, which a caller waits for, and a command whose box has just been answered may show
    // another.
    if (QThread::currentThread()->loopLevel() > 1 || CommandUnderWay::Any() || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget()) {
        EndModalWindows();
        QTimer::singleShot(kRetryMs, this, &ProgramStop::CloseFromMainLoop);
        return;
    }
    closed_ = true;
    close_();
}

bool ProgramStop::eventFilter(QObject* watched, QEvent* event)
{
    // A modal window or menu that a caller shows while the program stops goes again at once.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && (window->isModal() || window->windowType() == Qt::Popup))
            QTimer::singleShot(0, window, [window] { EndWindow(window); });
    }
    return QObject::eventFilter(watched, event);
}
