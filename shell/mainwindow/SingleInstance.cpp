#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/output_files.h"

namespace {

// How long the holder of the lock waits for an instance of an older build, which holds no such
// lock, to take the hand-over; and how long a start that tries again rests between its tries.
constexpr int kTransferMs = 2000;
constexpr int kRetryMs = 100;
constexpr quint32 kMagic = 0x5A563301;   // "ZV3" and the message version
// The message: the magic, whether a file was named, and the name as a QDataStream's QString
// (its length in bytes, all ones for none, then UTF-16). A hand-over carries one name at most,
// and no file's name is longer than PATH_MAX less its closing zero, each byte one UTF-16 unit
// at most: anything longer is no hand-over, and the reading stops there.
constexpr qint64 kHeaderBytes = 4 + 1 + 4;
constexpr quint32 kNoName = 0xFFFFFFFF;
constexpr qint64 kMaxNameBytes = 2 * (PATH_MAX - 1);
constexpr qint64 kMaxMessageBytes = kHeaderBytes + kMaxNameBytes;
// A local socket's path takes 107 bytes before its closing zero, but Qt refuses the last of them.
constexpr qsizetype kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 2;
// The first instance's answer once it has a message: taken, or busy with other connections (the
// start tries again). An instance of an older build closes the connection without a word once it
// has read the message.
constexpr char kTaken = 'Y';
constexpr char kBusy = 'B';

// A folder that only this user can make or remove files in: this user's own, no link, and no
// access for group or others. Nothing is changed to make it so.
bool IsOwnPrivateFolder(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool own = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                     (st.st_mode & 07777) == 0700;
    ::close(fd);
    return own;
}

// Whether the other end of a connected local socket runs as this user.
bool PeerIsThisUser(qintptr fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return fd >= 0 && ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

// The whole message's length from its head: the head's own while it has not all come; none
// when the head declares more than a hand-over is.
std::optional<qint64> MessageLength(const QByteArray& head)
{
    if (head.size() < kHeaderBytes)
        return kHeaderBytes;
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    const quint32 nameBytes = quint32(p[5]) << 24 | quint32(p[6]) << 16 | quint32(p[7]) << 8 | p[8];
    if (nameBytes == kNoName)
        return kHeaderBytes;
    if (nameBytes > kMaxNameBytes || nameBytes % 2 != 0)
        return std::nullopt;
    return kHeaderBytes + nameBytes;
}

void Drop(QLocalSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}

// One byte fits a socket's empty send buffer at once: the answer never waits. False when the
// start has already closed its end.
bool Answer(int fd, char answer) { return ::send(fd, &answer, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1; }
bool Answer(QLocalSocket* socket, char answer) { return Answer(static_cast<int>(socket->socketDescriptor()), answer); }

// A connection's own descriptor, closed with the object.
class HeldDescriptor : public QObject {
public:
    HeldDescriptor(int fd, QObject* parent) : QObject(parent), fd_(fd) {}
    ~HeldDescriptor() override { ::close(fd_); }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;

private:
    int fd_;
};

// How a start's end of an answered connection stands.
enum class PeerEnd {
    kOpen,              // it has not closed it
    kClosed,            // closed, the answer read (a close with it unread is a reset)
    kClosedUnread,
};

// Reads, and throws away, whatever the start sends after its message, up to its close.
PeerEnd ReadToThePeersClose(int fd)
{
    char ignored[4096];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t n = ::recv(fd, ignored, sizeof ignored, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        if (n == 0)
            return PeerEnd::kClosed;
        return errno == EAGAIN || errno == EWOULDBLOCK ? PeerEnd::kOpen : PeerEnd::kClosedUnread;
    }
    return PeerEnd::kOpen;
}

// Whether the start has read all this end sent it: a local socket's sent bytes count as
// queued until the peer has read them.
bool AllSentWasRead(int fd)
{
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued == 0;
}

// Waits until the descriptor is ready for the events, or the deadline. False at the deadline.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd polled{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&polled, 1, left < 0 ? -1 : static_cast<int>(qMin<qint64>(left, INT_MAX)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// How one try at a hand-over went.
enum class Reply {
    kTaken,         // the running instance has the message
    kBusy,          // it reads other connections: try again
    kNotSent,       // closed before the whole message went: try again
    kNoAnswer,      // connected, but nothing came back before the deadline
    kAnotherUser,   // the socket is another user's: not a word was said
    kUnreachable,   // no connection: nothing listens, or its queue is full
};

// One try at handing the message over, with system calls of its own, so that nothing waits
// longer than the deadline: a connect to a listener whose queue is full is refused at once.
Reply HandOver(const QString& socketPath, const QByteArray& message, const QDeadlineTimer& deadline)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return Reply::kUnreachable;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Reply::kUnreachable;
    bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline)) {
        int error = 0;
        socklen_t size = sizeof error;
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    if (!connected) {
        ::close(fd);
        return Reply::kUnreachable;
    }
    // Another user's socket gets not a word, and its name is not taken from it.
    if (!PeerIsThisUser(fd)) {
        ::close(fd);
        return Reply::kAnotherUser;
    }
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.constData() + sent, static_cast<size_t>(message.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (!(n < 0 && (errno == EINTR || (errno == EAGAIN && WaitFor(fd, POLLOUT, deadline)))))
            break;
    }
    // A busy instance says so before it closes, whether the message went or not.
    char answer = 0;
    Reply reply = Reply::kNoAnswer;
    if (WaitFor(fd, POLLIN, deadline)) {
        ssize_t got = 0;
        while ((got = ::recv(fd, &answer, 1, 0)) < 0 && errno == EINTR) {
        }
        if (got == 1)
            reply = answer == kBusy ? Reply::kBusy : Reply::kTaken;
        else if (got == 0 || errno == ECONNRESET || errno == EPIPE)
            reply = sent == message.size() ? Reply::kTaken : Reply::kNotSent;
    }
    ::close(fd);
    return reply;
}

}  // namespace

InstancePlace InstancePlace::FromEnvironment()
{
    return {qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath()};
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    delete watch_;
    // Qt removes the socket's name as it closes: this instance's own, or a stale one the holder
    // of the lock may remove.
    delete server_;
    server_ = nullptr;
    ReleaseLifeLock();
}

QString SingleInstance::ServerName(const QString& programPath)
{
    const QFileInfo info(programPath);
    const QString canonical = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("zoravex3-") + QString::fromLatin1(hash.left(20));
}

QString SingleInstance::SocketFolder(const InstancePlace& place)
{
    if (!place.runtimeDir.isEmpty() && IsOwnPrivateFolder(place.runtimeDir))
        return QDir::cleanPath(place.runtimeDir);
    if (place.tempDir.isEmpty() || !QDir::isAbsolutePath(place.tempDir))
        return {};
    // Anyone may have made this name first: it is used only when it proves to be ours.
    const QString own = QDir::cleanPath(place.tempDir) + QStringLiteral("/zoravex3-") + QString::number(::geteuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return IsOwnPrivateFolder(own) ? own : QString();
}

QString SingleInstance::SocketPath(const QString& programPath, const InstancePlace& place)
{
    const QString folder = SocketFolder(place);
    if (folder.isEmpty())
        return {};
    const QString path = folder + QLatin1Char('/') + ServerName(programPath);
    return QFile::encodeName(path).size() <= kMaxSocketPath ? path : QString();
}

QString SingleInstance::LockPath(const QString& socketPath) { return socketPath + QStringLiteral(".running"); }

bool SingleInstance::IsListening() const { return server_ && server_->isListening(); }

bool SingleInstance::Check(const QString& socketPath, const std::optional<QString>& file)
{
    unanswered_ = false;
    if (socketPath.isEmpty())
        return false;
    socketPath_ = socketPath;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << kMagic << file.has_value() << file.value_or(QString());

    const QDeadlineTimer deadline(answerMs_);
    for (;;) {
        int lockError = 0;
        if (TakeLifeLock(lockError)) {
            // This start is the first, unless an instance of an older build, which takes no such
            // lock, listens at the name: then that one takes the hand-over.
            switch (HandOver(socketPath, message, QDeadlineTimer(kTransferMs))) {
            case Reply::kTaken:
                ReleaseLifeLock();
                return true;
            case Reply::kNoAnswer:
            case Reply::kBusy:
                ReleaseLifeLock();
                unanswered_ = true;
                return true;
            case Reply::kAnotherUser:
                // This instance runs, unreachable: later starts see it by its lock.
                return false;
            case Reply::kNotSent:
            case Reply::kUnreachable:
                break;
            }
            Listen(Listening::kRemovingAStaleSocket);
            watch_ = new QTimer(this);
            connect(watch_, &QTimer::timeout, this, &SingleInstance::Watch);
            watch_->start(kWatchMs);
            return false;
        }
        const Reply reply = HandOver(socketPath, message, deadline);
        if (reply == Reply::kTaken)
            return true;
        if (lockError != EWOULDBLOCK && (reply == Reply::kUnreachable || reply == Reply::kAnotherUser)) {
            // Where no lock can be had, a start that reaches no instance of this user runs, and
            // listens only at a free name: without the lock it cannot know a socket there to be
            // stale.
            if (reply == Reply::kUnreachable)
                Listen(Listening::kOnlyAFreeName);
            return false;
        }
        // Another instance runs: it holds the lock, or answered. It may still be starting, busy
        // with other connections, or about to listen again; this start never runs beside it.
        if (deadline.hasExpired()) {
            unanswered_ = true;
            return true;
        }
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(kRetryMs, deadline.remainingTime())));
    }
}

// The lock is taken on a file that is locked from its making, and counts once the name is seen
// to hold the locked file (the rule of every file the suite writes): a file that an ending
// instance has just removed is no lock.
bool SingleInstance::TakeLifeLock(int& error)
{
    lockFd_ = OpenForUpdate(QFile::encodeName(LockPath(socketPath_)).toStdString(), UpdateOpen::kCreateIfMissing);
    error = lockFd_ < 0 ? errno : 0;
    return lockFd_ >= 0;
}

// The lock file's name no longer holds the locked file: it is made again as the first lock was
// taken, and the old lock goes only once the new one counts, so that this instance never holds
// none. False while another start holds the name's lock for a moment, as it hands over.
bool SingleInstance::RetakeLifeLock()
{
    const int fd = OpenForUpdate(QFile::encodeName(LockPath(socketPath_)).toStdString(), UpdateOpen::kCreateIfMissing);
    if (fd < 0)
        return false;
    ::close(lockFd_);
    lockFd_ = fd;
    return true;
}

void SingleInstance::ReleaseLifeLock()
{
    if (lockFd_ < 0)
        return;
    struct stat locked {};
    if (::fstat(lockFd_, &locked) == 0)
        RemoveRegularFileIfStill(QFile::encodeName(LockPath(socketPath_)).toStdString(), locked.st_dev, locked.st_ino);
    ::close(lockFd_);
    lockFd_ = -1;
}

bool SingleInstance::HoldsLifeLock() const
{
    struct stat locked {}, named {};
    return lockFd_ >= 0 && ::fstat(lockFd_, &locked) == 0 &&
           ::lstat(QFile::encodeName(LockPath(socketPath_)).constData(), &named) == 0 &&
           locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

bool SingleInstance::SocketStillNamed() const
{
    struct stat named {};
    return ::lstat(QFile::encodeName(socketPath_).constData(), &named) == 0 && S_ISSOCK(named.st_mode) &&
           named.st_dev == socketDevice_ && named.st_ino == socketInode_;
}

bool SingleInstance::Listen(Listening how)
{
    delete server_;
    // No access option: Qt would then bind aside and rename over the name, whatever holds it.
    // The folder is this user's alone, which keeps others from the socket.
    server_ = new QLocalServer(this);
    if (!server_->listen(socketPath_)) {
        if (how != Listening::kRemovingAStaleSocket)
            return false;
        QLocalServer::removeServer(socketPath_);
        if (!server_->listen(socketPath_))
            return false;
    }
    struct stat named {};
    if (::lstat(QFile::encodeName(socketPath_).constData(), &named) == 0) {
        socketDevice_ = named.st_dev;
        socketInode_ = named.st_ino;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return true;
}

// Qt stops listening when an accept fails (no descriptor free) and removes the socket's name;
// either name may also be removed from outside. Only the holder of the lock removes what stands
// at the socket's name: a socket there is then no other live instance's. Without it for a moment
// (a later start holds the lock file's name while it hands over), only a free name is taken, so
// that the start can still reach this one.
void SingleInstance::Watch()
{
    const bool holds = HoldsLifeLock() || RetakeLifeLock();
    if (IsListening() && SocketStillNamed())
        return;
    Listen(holds ? Listening::kRemovingAStaleSocket : Listening::kOnlyAFreeName);
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (connections_ >= kMaxHandOvers) {
            // Told to try again; another user's connection gets not a word.
            if (PeerIsThisUser(socket->socketDescriptor()))
                Answer(socket, kBusy);
            socket->abort();
            delete socket;
            continue;
        }
        Take(socket);
    }
}

void SingleInstance::Take(QLocalSocket* socket)
{
    // A connection outlives a listener that is made anew.
    socket->setParent(this);
    ++connections_;
    connect(socket, &QObject::destroyed, this, [this] { --connections_; });
    if (!PeerIsThisUser(socket->socketDescriptor())) {
        Drop(socket);
        return;
    }
    // What has come waits in the socket, never more than one message, and is looked at only for
    // the length its head declares: each arrival costs what it brought.
    socket->setReadBufferSize(kMaxMessageBytes);
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { Drop(socket); });
    deadline->start(handOverMs_);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, deadline] {
        const std::optional<qint64> length = MessageLength(socket->peek(kHeaderBytes));
        if (!length) {
            Drop(socket);
            return;
        }
        if (socket->bytesAvailable() < *length)
            return;   // the rest is still on its way
        QDataStream in(socket->read(*length));
        quint32 magic = 0;
        bool hasFile = false;
        QString path;
        in >> magic >> hasFile >> path;
        const bool handedOver = in.status() == QDataStream::Ok && magic == kMagic;
        // An empty name opens nothing: each hand-over carries its own file.
        const bool named = hasFile && !path.isEmpty();
        const bool noRoom = handedOver && named && hasRoom_ && !hasRoom_(path, promisedFiles_);
        // One hand-over a connection: whatever follows it is not read.
        QObject::disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        deadline->stop();
        if (!handedOver) {
            socket->disconnectFromServer();
            return;
        }
        if (noRoom) {
            // The start asks again for a while; the window comes to the front at once.
            Answer(socket, kBusy);
            socket->disconnectFromServer();
            Q_EMIT activationRequested();
            return;
        }
        ActOnceTheAnswerIsRead(socket, named ? path : QString());
    });
}

// The start ends as the answer tells it, or says that it was not answered once it has waited
// long enough; the file is opened only when the start has read that it was taken. Its close
// tells: a local socket closed with the answer unread resets this end. The connection goes on
// with a descriptor of its own, as Qt reads a reset as a plain close. This end is shut for
// writing, which a start of an older build waits for.
void SingleInstance::ActOnceTheAnswerIsRead(QLocalSocket* socket, const QString& file)
{
    const int fd = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    const bool answered = fd >= 0 && Answer(fd, kTaken);
    Drop(socket);
    if (!answered) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    ::shutdown(fd, SHUT_WR);
    auto* held = new HeldDescriptor(fd, this);
    ++connections_;
    connect(held, &QObject::destroyed, this, [this] { --connections_; });
    auto* readable = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, held);
    auto* deadline = new QTimer(held);
    deadline->setSingleShot(true);
    if (!file.isEmpty()) {
        ++promisedFiles_;
        connect(held, &QObject::destroyed, this, [this] { --promisedFiles_; });
    }
    auto end = [this, held, readable, deadline, file](bool read) {
        readable->setEnabled(false);
        deadline->stop();
        held->deleteLater();
        if (read)
            Act(file);
    };
    connect(readable, &QSocketNotifier::activated, held, [fd, end] {
        const PeerEnd peer = ReadToThePeersClose(fd);
        if (peer != PeerEnd::kOpen)
            end(peer == PeerEnd::kClosed && AllSentWasRead(fd));
    });
    // A start that has read the answer and not yet closed (stopped just then) was taken.
    connect(deadline, &QTimer::timeout, held, [fd, end] { end(AllSentWasRead(fd)); });
    deadline->start(handOverMs_);
}

// The one place where a hand-over acts.
void SingleInstance::Act(const QString& file)
{
    Q_EMIT activationRequested();
    if (!file.isEmpty())
        Q_EMIT fileReceived(file);
}
