#pragma once
// One running emulator per program file. The first instance listens on a local socket named
// after the program's canonical path; a later start connects to it, hands over the file named
// on its command line (or only asks it to come to the front) and ends. A socket that a crashed
// instance left behind answers no connection: it is removed and the new start takes its name.
//
// GUI thread.

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's name for a program file: a hash of its canonical path, so that copies of the
    // program in other folders run apart.
    static QString ServerName(const QString& programPath);

    // True when another instance took the hand-over: this one must end. Otherwise this one now
    // listens under the name. file: the command line's file, if one was named.
    bool Check(const QString& serverName, const std::optional<QString>& file);
    bool IsListening() const;

Q_SIGNALS:
    // A later start: bring the window to the front, and open the file when one was named.
    void activationRequested();
    void fileReceived(const QString& path);

private:
    void OnNewConnection();
    bool Listen(const QString& serverName);

    QLocalServer* server_ = nullptr;
};
