#pragma once
// One running emulator per program file and user. The first instance listens on a local socket
// named after the program's canonical path, in a folder only this user can make files in; a later
// start connects to it, hands over the file named on its command line (or only asks it to come to
// the front) and ends. Neither side says a word to a peer that runs as another user. A socket
// that a crashed instance left behind answers no connection: it is removed and the new start
// takes its name. Without a trusted folder, or with a path too long for a socket, a start runs on
// its own. A connection is read only up to one message of one name, and closed when it sends
// more, or nothing for a while.
//
// GUI thread.

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;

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

    // True when another instance of this user took the hand-over: this one must end. Otherwise
    // this one now listens at the path (unless it is empty, or another user's socket holds it).
    // file: the command line's file, if one was named.
    bool Check(const QString& socketPath, const std::optional<QString>& file);
    bool IsListening() const;

    // A connection that has not handed its message over this long after it was taken is closed,
    // however it sends, so that none holds a listener's resources for long: a later start sends
    // its message whole at once. The tests take a shorter time.
    static constexpr int kHandOverMs = 3000;
    void SetHandOverTime(int ms) { handOverMs_ = ms; }

Q_SIGNALS:
    // A later start: bring the window to the front, and open the file when one was named.
    void activationRequested();
    void fileReceived(const QString& path);

private:
    void OnNewConnection();
    bool Listen(const QString& socketPath);

    QLocalServer* server_ = nullptr;
    int handOverMs_ = kHandOverMs;
};
