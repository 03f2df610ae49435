#pragma once
// One running emulator per program file and user. The first instance listens on a local socket
// named after the program's canonical path, in a folder only this user can make files in; a later
// start connects to it, hands over the file named on its command line (or only asks it to come to
// the front) and ends. Neither side says a word to a peer that runs as another user.
//
// The first instance holds an exclusive lock on a file beside the socket for its whole life, so
// that a later start knows it runs even when its socket cannot be reached: that start tries
// again for a while and then ends, saying so, and never runs beside it. When the lock file's
// name no longer holds the locked file (a cleaner removed it), the instance makes the name again
// under a new lock, on a timer, before it lets the old one go. Only the holder of the lock
// removes a socket that answers no connection (one a crashed instance left behind) and listens
// at its name; it listens again, on the same timer, whenever its listener has stopped (Qt stops
// one whose accept failed, as when no descriptor is free) or its socket has lost its name.
//
// The listener reads a few connections at a time; one beyond them is told to try again and
// closed at once. A connection is read only up to one message of one name, and closed when it
// sends more, or nothing for a while. A message is answered, and acted on only once its start
// has read that answer: a start that gave up waiting (the instance was stopped for a while) has
// said that it was not answered, and its file is not opened behind its back. Without a trusted
// folder, or with a path too long for a socket, a start runs on its own.
//
// GUI thread.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class QTimer;

// Where a user's instances meet: $XDG_RUNTIME_DIR (may be empty) and the temporary folder.
struct InstancePlace {
    QString runtimeDir;
    QString tempDir;

    static InstancePlace FromEnvironment();
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    // Stops listening, and removes the lock file while its name still holds this instance's.
    ~SingleInstance() override;

    // The socket's name for a program file: a hash of its canonical path, so that copies of the
    // program in other folders run apart.
    static QString ServerName(const QString& programPath);

    // The folder this user's sockets live in, or empty when none can be trusted: the runtime
    // folder when it is this user's with mode 0700, else "zoravex3-<uid>" below the temporary
    // folder, made here with mode 0700 when missing and used only when it is so. Nothing is chmod-ed.
    static QString SocketFolder(const InstancePlace& place);

    // The socket's full path for a program file, or empty: no trusted folder, or a path longer
    // than a local socket takes.
    static QString SocketPath(const QString& programPath, const InstancePlace& place);

    // The file whose lock the first instance holds for its life, beside the socket.
    static QString LockPath(const QString& socketPath);

    // True when this one must end: another instance of this user took the hand-over, or one runs
    // (it holds the lock) and did not take it within the answer time (Unanswered). Otherwise this
    // one runs, and listens at the path unless it is empty or another user's socket holds it.
    // file: the command line's file, if one was named.
    bool Check(const QString& socketPath, const std::optional<QString>& file);
    // Whether Check ended this start because the running instance did not answer.
    bool Unanswered() const { return unanswered_; }
    bool IsListening() const;

    // How long a later start goes on trying to reach the instance that holds the lock: one that
    // is still starting, is busy with other connections, or listens again soon. The tests take a
    // shorter time.
    static constexpr int kAnswerMs = 5000;
    void SetAnswerTime(int ms) { answerMs_ = ms; }

    // A connection that has not handed its message over this long after it was taken is closed,
    // however it sends, so that none holds a listener's resources for long: a later start sends
    // its message whole at once. So is one whose start has not read the answer this long after
    // it went, and its message is not acted on. The tests take a shorter time.
    static constexpr int kHandOverMs = 3000;
    void SetHandOverTime(int ms) { handOverMs_ = ms; }

    // The connections read at once; any further one is told to try again and closed as it is
    // taken, so that a flood of connections holds no more descriptors than these.
    static constexpr int kMaxHandOvers = 8;

    // How often the first instance looks that it still listens at its socket's name and that the
    // lock file's name still holds its lock.
    static constexpr int kWatchMs = 500;

    // Whether the receiver takes a file handed over now, beside the files already promised: taken
    // from starts that have not yet read that answer, and so not yet received. A start whose file
    // it does not take is told to try again, as one beyond the connections read at once is.
    // Without it, every file.
    void SetRoomForFile(std::function<bool(const QString& path, int promised)> hasRoom) { hasRoom_ = std::move(hasRoom); }

Q_SIGNALS:
    // A later start: bring the window to the front, and open the file when one was named.
    void activationRequested();
    void fileReceived(const QString& path);

private:
    enum class Listening { kOnlyAFreeName, kRemovingAStaleSocket };

    bool TakeLifeLock(int& error);
    bool RetakeLifeLock();
    void ReleaseLifeLock();
    bool HoldsLifeLock() const;
    bool Listen(Listening how);
    bool SocketStillNamed() const;
    void Watch();
    void OnNewConnection();
    void Take(QLocalSocket* socket);
    void ActOnceTheAnswerIsRead(QLocalSocket* socket, const QString& file);
    void Act(const QString& file);

    QString socketPath_;
    QLocalServer* server_ = nullptr;
    QTimer* watch_ = nullptr;
    int lockFd_ = -1;
    dev_t socketDevice_ = 0;   // what the socket's name held once it listened
    ino_t socketInode_ = 0;
    int connections_ = 0;      // taken and not yet gone
    bool unanswered_ = false;
    int answerMs_ = kAnswerMs;
    int handOverMs_ = kHandOverMs;
    std::function<bool(const QString&, int)> hasRoom_;
    int promisedFiles_ = 0;   // answered as taken, not yet received
};
