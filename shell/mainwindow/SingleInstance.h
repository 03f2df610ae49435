#pragma once
// One running emulator per program file and user. The first instance listens on a local socket
// named after the program's canonical path; a later start connects to it, hands over the file
// named on its command line (or only asks it to come to the front) and ends. Neither side says a
// word to a peer that runs as another user.
//
// What says that an instance runs is a name in Linux's abstract socket namespace (the token),
// bound and listened on for the instance's whole life: no cleaner can remove it, and it goes only
// with the process. It is made from this user's id and the program's canonical path alone, never
// from a folder or the environment, so a later start finds it whatever runtime or temporary
// folder it sees (removed, made anew, another one, none), and hands over through it. Any local
// user may bind such a name first: a start that finds the name another user's (or a socket there
// that takes no connection) takes one beside it under a random name, which no one can know before
// it is bound, and later starts find that one in the kernel's list of sockets. A name is asked
// who listens (the peer's uid) before anything is sent.
//
// Beside the token the instance listens at a path, in a folder only this user can make files in,
// and holds an exclusive lock on a file beside that socket for its whole life: starts of older
// builds look for these, and a start in another network namespace (which has abstract names of
// its own) meets the instance only there. The lock also keeps two starts at once apart where
// another user holds the token's name: a later start that cannot reach a running instance tries
// again for a while and then ends, saying so, and never runs beside it. When the lock file's name
// no longer holds the locked file (a cleaner removed it), the instance makes the name again under
// a new lock, on a timer, before it lets the old one go, and listens again at the socket's name
// (its folder made again where it is this user's folder in the temporary folder). A socket is made
// aside and takes the name only while it is free, so that the instance removes nothing at the
// name that it did not make: only its own socket, and, while it holds the lock, a socket that
// answers no connection (one a crashed instance left behind).
//
// The listener reads a few connections at a time; one beyond them is told to try again and
// closed at once. A connection is read only up to one message of one name, and closed when it
// sends more, or nothing for a while. Until a receiver takes hand-overs (the main window is not
// made yet, or a start-up error's box stands in its place), every start is told to try again, and
// so is one whose file the receiver has no room for (files wait behind an open box, or the window
// closes). Otherwise the message is answered; a start of this build then confirms that it has
// read the answer, and the instance decides, alone, whether it acts (the confirmation came within
// the hand-over time, and the file still has room) and tells the start, which ends as told: with
// 0 only when the running emulator took the file (it opens at once, or once the open box is
// answered; a close of the emulator before that drops it). A start that waits for the decision
// past its own time goes, and the decision, which can no longer reach it, lets the file go.
// A start of an older build, which does not confirm, has its file opened once it has read the
// answer. A start that gave up waiting has said that it was not answered, and its file is not
// opened behind its back.
//
// GUI thread.

#include <QByteArray>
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
    // Stops listening, removes the socket's name and the lock file while they still hold this
    // instance's own, and lets the token go.
    ~SingleInstance() override;

    // Where a program's instances meet: the socket's path, empty where no folder can be trusted
    // or the path is too long for a socket; and the token's abstract name, from the program's
    // canonical path alone.
    struct Names {
        QString socketPath;
        QByteArray token;
    };
    static Names NamesFor(const QString& programPath, const InstancePlace& place);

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

    // The token's abstract name (without its leading zero byte) for a key: this user's id and a
    // hash of the key, which is the program's canonical path for NamesFor. Empty for an empty key.
    static QByteArray TokenName(const QString& key);

    // How a start that does not run ended.
    enum class Ending {
        kRuns,         // it did not end: this one runs
        kHandedOver,   // the running instance opens its file (or comes to the front)
        kUnanswered,   // one runs (its token or its lock is held) and did not answer in time
        kBusy,         // one runs and answered "try again" until the time was up
        kNotTaken,     // one runs and let the file go: the start read its answer, or waited
                       // for the decision, too late
    };

    // True when this one must end (Ended tells how). Otherwise this one runs, and listens at the
    // socket's path unless it is empty or another user's socket holds it, and at its token.
    // file: the command line's file, if one was named.
    bool Check(const Names& names, const std::optional<QString>& file);
    // The same with the socket's path as the token's key: starts that meet only in one folder, as
    // the tests' do, each in a folder of its own.
    bool Check(const QString& socketPath, const std::optional<QString>& file)
    {
        return Check(Names{socketPath, TokenName(socketPath)}, file);
    }
    Ending Ended() const { return ending_; }
    bool Unanswered() const { return ending_ == Ending::kUnanswered; }
    // Whether the instance listens at the socket's path (starts of older builds come there).
    bool IsListening() const;

    // How long a later start goes on trying to reach the instance that holds the token or the
    // lock: one that is still starting, is busy with other connections, or listens again soon.
    // A start whose file was let go (it read its answer late) tries once more for as long. The
    // tests take a shorter time.
    static constexpr int kAnswerMs = 5000;
    void SetAnswerTime(int ms) { answerMs_ = ms; }

    // A connection that has not handed its message over this long after it was taken is closed,
    // however it sends, so that none holds a listener's resources for long: a later start sends
    // its message whole at once. So is one whose start has not read (or confirmed) the answer this
    // long after it went, and its message is not acted on. The tests take a shorter time.
    static constexpr int kHandOverMs = 3000;
    void SetHandOverTime(int ms) { handOverMs_ = ms; }

    // The connections read at once; any further one is told to try again and closed as it is
    // taken, so that a flood of connections holds no more descriptors than these.
    static constexpr int kMaxHandOvers = 8;

    // How often the first instance looks that it still listens at its socket's name and that the
    // lock file's name still holds its lock.
    static constexpr int kWatchMs = 500;

    // Whether the receiver takes a file handed over now, beside the files already promised: taken
    // from starts that have not yet read that answer, and so not yet received. Asked as the
    // message comes, and again as its start confirms. A start whose file it does not take is told
    // to try again, as one beyond the connections read at once is, or, once it has confirmed,
    // that its file was let go. Without it, every file.
    void SetRoomForFile(std::function<bool(const QString& path, int promised)> hasRoom) { hasRoom_ = std::move(hasRoom); }

    // Whether a receiver takes hand-overs now. While none does, every start is told to try again,
    // one that names no file too: nothing would open its file or come to the front. From the
    // check on, one does.
    void SetReceiving(bool receiving) { receiving_ = receiving; }

Q_SIGNALS:
    // A later start: bring the window to the front, and open the file when one was named.
    void activationRequested();
    void fileReceived(const QString& path);

private:
    enum class Listening { kOnlyAFreeName, kRemovingAStaleSocket };
    enum class TokenTaken { kTaken, kThisUsersAlready, kNone };

    bool TakeLifeLock(int& error);
    bool RetakeLifeLock();
    void ReleaseLifeLock();
    bool HoldsLifeLock() const;
    TokenTaken TakeToken();
    bool AnotherTokenOfThisUser() const;
    void ReleaseToken();
    bool BecomeFirst(std::optional<Listening> how);
    bool Listen(Listening how);
    void ListenAtToken();
    bool SocketStillNamed() const;
    bool FolderUsable() const;
    void Watch();
    void OnNewConnection(QLocalServer* server);
    void Take(QLocalSocket* socket);
    QObject* HoldAnswered(QLocalSocket* socket, char answer, const QString& file, int& fd);
    void ActOnceTheAnswerIsRead(QLocalSocket* socket, const QString& file);
    void ActOnceConfirmed(QLocalSocket* socket, const QString& file);
    void Act(const QString& file);

    QString socketPath_;
    QByteArray token_;          // the base name
    QByteArray heldToken_;      // the name this instance holds: the base, or one beside it
    int tokenFd_ = -1;
    QLocalServer* server_ = nullptr;        // at the socket's path
    QLocalServer* tokenServer_ = nullptr;   // at the token, on a duplicate of tokenFd_
    QTimer* watch_ = nullptr;
    int lockFd_ = -1;
    dev_t socketDevice_ = 0;   // what the socket's name held once it listened
    ino_t socketInode_ = 0;
    int connections_ = 0;      // taken and not yet gone
    Ending ending_ = Ending::kRuns;
    int answerMs_ = kAnswerMs;
    int handOverMs_ = kHandOverMs;
    std::function<bool(const QString&, int)> hasRoom_;
    int promisedFiles_ = 0;   // answered as taken, not yet received
    bool receiving_ = true;
};
