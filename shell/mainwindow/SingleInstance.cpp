#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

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
// The message: the magic, a byte of flags, and the name as a QDataStream's QString (its length in
// bytes, all ones for none, then UTF-16). A hand-over carries one name at most, and no file's name
// is longer than PATH_MAX less its closing zero, each byte one UTF-16 unit at most: anything
// longer is no hand-over, and the reading stops there.
constexpr qint64 kHeaderBytes = 4 + 1 + 4;
constexpr quint32 kNoName = 0xFFFFFFFF;
constexpr qint64 kMaxNameBytes = 2 * (PATH_MAX - 1);
constexpr qint64 kMaxMessageBytes = kHeaderBytes + kMaxNameBytes;
// The flags: a file was named; and the start confirms that it has read the answer before the
// instance acts. An older build reads the byte as a bool, any bit set as true, and answers as it
// did (kTaken), which tells the start that it does not wait for a confirmation.
constexpr quint8 kNamesAFile = 0x01;
constexpr quint8 kConfirms = 0x02;
// A local socket's path takes 107 bytes before its closing zero, but Qt refuses the last of them.
constexpr qsizetype kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 2;
// The answers once the first instance has a message: busy with other connections or without room
// for the file (the start tries again); taken, from an older build, which acts once the start has
// read it; or, to a start that confirms, ready: the start then sends kConfirm, and the instance's
// decision follows, kOpens or kLetGo. An instance of a still older build closes the connection
// without a word once it has read the message.
constexpr char kBusy = 'B';
constexpr char kTaken = 'Y';
constexpr char kReady = 'R';
constexpr char kConfirm = 'C';
constexpr char kOpens = 'O';
constexpr char kLetGo = 'N';
// The random part of a token taken beside its base name, in hex digits (96 bits).
constexpr int kRandomDigits = 24;
// A listening socket in the kernel's list (__SO_ACCEPTCON), and how much of that list is read
// when looking for this user's tokens beside the base name.
constexpr uint kListeningFlag = 0x10000;
constexpr qint64 kMostSocketListBytes = qint64(64) << 20;
constexpr int kBacklog = 50;

// One name for a program file however it is reached: links and "." or ".." on the way resolved.
QString CanonicalPath(const QString& programPath)
{
    const QFileInfo info(programPath);
    return info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
}

QString OwnFolderName() { return QStringLiteral("zoravex3-") + QString::number(::geteuid()); }

QByteArray RandomHex(int digits)
{
    QByteArray bytes;
    while (bytes.size() * 2 < digits) {
        const quint32 word = QRandomGenerator::system()->generate();
        bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
    return bytes.toHex().left(digits);
}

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

// Whether the other end of a connected local socket runs as this user. A connecting end sees the
// listener's, from the moment it is connected, before it is accepted.
bool PeerIsThisUser(qintptr fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return fd >= 0 && ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

// A local socket's address: a file's path, or a name in the abstract namespace (a zero byte, then
// the name, its length exact). None (length 0) when it does not fit.
struct LocalAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

LocalAddress PathAddress(const QString& path)
{
    LocalAddress to;
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || bytes.size() >= qsizetype(sizeof to.address.sun_path))
        return to;
    to.address.sun_family = AF_UNIX;
    std::memcpy(to.address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    to.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(bytes.size()) + 1);
    return to;
}

LocalAddress AbstractAddress(const QByteArray& name)
{
    LocalAddress to;
    if (name.isEmpty() || name.size() + 1 > qsizetype(sizeof to.address.sun_path))
        return to;
    to.address.sun_family = AF_UNIX;
    std::memcpy(to.address.sun_path + 1, name.constData(), static_cast<size_t>(name.size()));
    to.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(name.size()));
    return to;
}

// A socket bound at the address and listening, or -1 with errno as the bind left it.
int ListeningAt(const LocalAddress& at)
{
    if (at.length == 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at.address), at.length) != 0 || ::listen(fd, kBacklog) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A listening socket made aside in the path's folder, which then takes the path only while it is
// free, so that nothing standing there is replaced and no connection ever finds the name on a
// socket that does not listen yet. -1 with errno EEXIST when the name holds something.
int ListeningAtFreeName(const QString& path)
{
    const QString aside =
        QFileInfo(path).path() + QStringLiteral("/.zv3-") + QString::fromLatin1(RandomHex(kRandomDigits));
    const int fd = ListeningAt(PathAddress(aside));
    if (fd < 0)
        return -1;
    const QByteArray from = QFile::encodeName(aside);
    const QByteArray to = QFile::encodeName(path);
    bool taken = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
    int error = errno;
    if (!taken && error == EINVAL) {
        // A file system without the flag: a second name, then the first goes.
        taken = ::link(from.constData(), to.constData()) == 0;
        error = errno;
        ::unlink(from.constData());
    } else if (!taken) {
        ::unlink(from.constData());
    }
    if (!taken) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Removes the socket at the path while it is still the one seen.
bool RemoveSocketIfStill(const QString& path, dev_t device, ino_t inode)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat named {};
    return ::lstat(name.constData(), &named) == 0 && S_ISSOCK(named.st_mode) && named.st_dev == device &&
           named.st_ino == inode && ::unlink(name.constData()) == 0;
}

// Whether the socket at the path answers no connection: nobody listens on it, as on one a
// crashed instance left. A listener whose queue is full is not such. What was seen there.
bool RefusesConnections(const QString& path, struct stat& seen)
{
    const LocalAddress to = PathAddress(path);
    if (to.length == 0 || ::lstat(QFile::encodeName(path).constData(), &seen) != 0 || !S_ISSOCK(seen.st_mode))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length) != 0 &&
                         errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

// Who listens where a start connects.
enum class Peer { kThisUser, kAnotherUser, kNone };

// A connection made without waiting: a listener whose queue is full, or a socket that listens to
// nobody, is none. The descriptor only where this user listens.
int ConnectTo(const LocalAddress& to, Peer& peer)
{
    peer = Peer::kNone;
    if (to.length == 0)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length) != 0) {
        ::close(fd);
        return -1;
    }
    if (!PeerIsThisUser(fd)) {
        peer = Peer::kAnotherUser;
        ::close(fd);
        return -1;
    }
    peer = Peer::kThisUser;
    return fd;
}

bool ThisUserListensAt(const QByteArray& token)
{
    Peer peer = Peer::kNone;
    const int fd = ConnectTo(AbstractAddress(token), peer);
    if (fd >= 0)
        ::close(fd);
    return peer == Peer::kThisUser;
}

// The listening sockets whose abstract names are the base's, "-" and kRandomDigits hex digits, as
// the kernel lists them: the tokens taken beside a base name that another user held. Anyone may
// bind such a name: each is asked who listens before a word is said.
QList<QByteArray> TokensBeside(const QByteArray& base)
{
    QList<QByteArray> names;
    const int fd = ::open("/proc/net/unix", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return names;
    const QByteArray wanted = '@' + base + '-';
    // "Num: RefCount Protocol Flags Type St Inode Path", the path of an abstract name after "@".
    auto look = [&](const QByteArray& line) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 8)
            return;
        bool ok = false;
        const uint flags = fields[3].toUInt(&ok, 16);
        if (!ok || !(flags & kListeningFlag))
            return;
        const QByteArray& path = fields[7];
        if (!path.startsWith(wanted) || path.size() != wanted.size() + kRandomDigits)
            return;
        for (const char c : path.mid(wanted.size()))
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return;
        names.append(path.mid(1));
    };
    QByteArray pending;
    char buffer[1 << 16];
    for (qint64 total = 0; total < kMostSocketListBytes;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
        pending.append(buffer, n);
        qsizetype from = 0;
        for (qsizetype end; (end = pending.indexOf('\n', from)) >= 0; from = end + 1)
            look(pending.mid(from, end - from));
        pending.remove(0, from);
    }
    ::close(fd);
    return names;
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

// One byte from the connection, waiting up to the deadline; false when none came (closed, reset,
// the deadline). The error of a failed read in errno, 0 for a close.
bool ReadByte(int fd, char& byte, const QDeadlineTimer& deadline)
{
    while (WaitFor(fd, POLLIN, deadline)) {
        const ssize_t got = ::recv(fd, &byte, 1, 0);
        if (got == 1)
            return true;
        if (got == 0) {
            errno = 0;
            return false;
        }
        if (errno != EINTR && errno != EAGAIN)
            return false;
    }
    errno = ETIMEDOUT;
    return false;
}

// How one try at a hand-over went.
enum class Reply {
    kTaken,         // the running instance opens the file (or comes to the front)
    kLetGo,         // it let the file go: this start confirmed too late
    kBusy,          // it reads other connections, or has no room for the file: try again
    kNotSent,       // closed before an answer: try again
    kNoAnswer,      // connected, but nothing came back before the deadline
    kAnotherUser,   // the socket is another user's: not a word was said
    kUnreachable,   // no connection: nothing listens, or its queue is full
};

// The instance holds the file for this start until it confirms that it has read the answer; the
// instance's decision, sent as soon as it runs, is what this start ends with. A start that waits
// past its deadline (the instance stopped, or its window busy) shuts its end for reading before it
// goes: the kernel then refuses a decision sent after that, and the instance, told so, opens
// nothing, while one sent before it is still read here. Either way the start ends as the instance
// decided.
Reply Confirm(int fd, const QDeadlineTimer& deadline)
{
    ssize_t sent = 0;
    while ((sent = ::send(fd, &kConfirm, 1, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    // Refused: the instance has let the file go, and closed.
    if (sent != 1)
        return Reply::kLetGo;
    char decision = 0;
    if (!ReadByte(fd, decision, deadline)) {
        if (errno != ETIMEDOUT)
            return Reply::kLetGo;
        ::shutdown(fd, SHUT_RD);
        if (::recv(fd, &decision, 1, MSG_DONTWAIT) != 1)
            return Reply::kLetGo;
    }
    return decision == kOpens ? Reply::kTaken : Reply::kLetGo;
}

// The hand-over on a connection to this user's listener, the message sent whole at once. A close
// without an answer counts as taken only where an instance of an older build may listen: one that
// closed so once it had read the message. A reset is an instance that ended with the connection
// unread.
Reply Exchange(int fd, const QByteArray& message, const QDeadlineTimer& deadline, bool silentCloseTakes)
{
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
    if (ReadByte(fd, answer, deadline)) {
        if (answer == kBusy)
            return Reply::kBusy;
        if (answer == kReady)
            return Confirm(fd, deadline);
        return Reply::kTaken;
    }
    if (errno == ETIMEDOUT)
        return Reply::kNoAnswer;
    if (errno == 0 && silentCloseTakes && sent == message.size())
        return Reply::kTaken;
    return errno == 0 || errno == ECONNRESET || errno == EPIPE ? Reply::kNotSent : Reply::kNoAnswer;
}

// One try at handing the message over at an address, with system calls of its own, so that
// nothing waits longer than the deadline: a connect to a listener whose queue is full is refused
// at once.
Reply HandOver(const LocalAddress& to, const QByteArray& message, const QDeadlineTimer& deadline, bool silentCloseTakes)
{
    Peer peer = Peer::kNone;
    const int fd = ConnectTo(to, peer);
    // Another user's socket gets not a word, and its name is not taken from it.
    if (fd < 0)
        return peer == Peer::kAnotherUser ? Reply::kAnotherUser : Reply::kUnreachable;
    const Reply reply = Exchange(fd, message, deadline, silentCloseTakes);
    ::close(fd);
    return reply;
}

// The hand-over to this user's instance found by its token: the base name, or one beside it (the
// instance started while another user held the base name). Unreachable when none of this user's
// listens. No instance of an older build holds a token: a close without an answer there is an
// instance that ended, or a start that let the name go again, with this connection unread.
Reply HandOverByToken(const QByteArray& base, const QByteArray& message, const QDeadlineTimer& deadline)
{
    Peer peer = Peer::kNone;
    int fd = ConnectTo(AbstractAddress(base), peer);
    if (fd < 0) {
        for (const QByteArray& name : TokensBeside(base))
            if ((fd = ConnectTo(AbstractAddress(name), peer)) >= 0)
                break;
    }
    if (fd < 0)
        return Reply::kUnreachable;
    const Reply reply = Exchange(fd, message, deadline, false);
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
    // Qt removes the name a listener was bound at as it closes: the name aside, long gone. The
    // socket's own name goes here, while it holds this instance's socket.
    delete server_;
    server_ = nullptr;
    if (socketInode_ != 0)
        RemoveSocketIfStill(socketPath_, socketDevice_, socketInode_);
    ReleaseToken();
    ReleaseLifeLock();
}

QString SingleInstance::ServerName(const QString& programPath)
{
    const QByteArray hash =
        QCryptographicHash::hash(CanonicalPath(programPath).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("zoravex3-") + QString::fromLatin1(hash.left(20));
}

QString SingleInstance::SocketFolder(const InstancePlace& place)
{
    if (!place.runtimeDir.isEmpty() && IsOwnPrivateFolder(place.runtimeDir))
        return QDir::cleanPath(place.runtimeDir);
    if (place.tempDir.isEmpty() || !QDir::isAbsolutePath(place.tempDir))
        return {};
    // Anyone may have made this name first: it is used only when it proves to be ours.
    const QString own = QDir::cleanPath(place.tempDir) + QLatin1Char('/') + OwnFolderName();
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return IsOwnPrivateFolder(own) ? own : QString();
}

SingleInstance::Names SingleInstance::NamesFor(const QString& programPath, const InstancePlace& place)
{
    Names names;
    // The token owes nothing to the place: a start that sees another runtime folder, or none (it
    // was removed or made anew, or the start's environment has no such variable), meets the
    // running instance all the same.
    names.token = TokenName(CanonicalPath(programPath));
    const QString folder = SocketFolder(place);
    const QString path = folder + QLatin1Char('/') + ServerName(programPath);
    if (!folder.isEmpty() && QFile::encodeName(path).size() <= kMaxSocketPath)
        names.socketPath = path;
    return names;
}

QString SingleInstance::SocketPath(const QString& programPath, const InstancePlace& place)
{
    return NamesFor(programPath, place).socketPath;
}

QString SingleInstance::LockPath(const QString& socketPath) { return socketPath + QStringLiteral(".running"); }

QByteArray SingleInstance::TokenName(const QString& key)
{
    if (key.isEmpty())
        return {};
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(key), QCryptographicHash::Sha1).toHex();
    return "zoravex3-" + QByteArray::number(::geteuid()) + '-' + hash.left(24);
}

bool SingleInstance::IsListening() const { return server_ && server_->isListening(); }

bool SingleInstance::Check(const Names& names, const std::optional<QString>& file)
{
    ending_ = Ending::kRuns;
    socketPath_ = names.socketPath;
    token_ = names.token;
    if (socketPath_.isEmpty() && token_.isEmpty())
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << kMagic << quint8(kConfirms | (file ? kNamesAFile : 0)) << file.value_or(QString());
    const LocalAddress socket = PathAddress(socketPath_);

    QDeadlineTimer deadline(answerMs_);
    bool askedAgain = false;
    bool busy = false;
    for (;;) {
        // An instance of this user found by its token takes the hand-over there, whatever is
        // left of the socket's folder.
        Reply reply = token_.isEmpty() ? Reply::kUnreachable : HandOverByToken(token_, message, deadline);
        if (reply == Reply::kUnreachable) {
            int lockError = 0;
            if (socketPath_.isEmpty()) {
                if (BecomeFirst(std::nullopt))
                    return false;
            } else if (TakeLifeLock(lockError)) {
                // This start is the first, unless an instance of an older build, which takes
                // neither the lock nor a token, listens at the name: then that one takes the
                // hand-over.
                reply = HandOver(socket, message, QDeadlineTimer(kTransferMs), true);
                if (reply == Reply::kNotSent || reply == Reply::kUnreachable || reply == Reply::kAnotherUser) {
                    // Another user's socket on the trusted path (bound while the folder let
                    // others in) is left as it is: later starts reach this one by its token.
                    if (BecomeFirst(reply == Reply::kAnotherUser ? std::nullopt
                                                                   : std::optional(Listening::kRemovingAStaleSocket)))
                        return false;
                    reply = Reply::kUnreachable;
                } else {
                    ReleaseLifeLock();
                    if (reply == Reply::kNoAnswer || reply == Reply::kBusy) {
                        ending_ = reply == Reply::kBusy ? Ending::kBusy : Ending::kUnanswered;
                        return true;
                    }
                }
            } else if (lockError == EWOULDBLOCK) {
                // Another holds the lock: an instance (of an older build, or one whose token
                // cannot be reached) or another start. This one never runs beside it.
                reply = HandOver(socket, message, deadline, true);
            } else {
                // Where no lock can be had, a start that reaches no instance of this user runs,
                // and listens only at a free name: without the lock it cannot know a socket there
                // to be stale.
                reply = HandOver(socket, message, deadline, true);
                if ((reply == Reply::kUnreachable || reply == Reply::kAnotherUser) &&
                    BecomeFirst(reply == Reply::kUnreachable ? std::optional(Listening::kOnlyAFreeName)
                                                             : std::nullopt))
                    return false;
            }
        }
        switch (reply) {
        case Reply::kTaken:
            ending_ = Ending::kHandedOver;
            return true;
        case Reply::kLetGo:
            // This start (or the instance) was held up past the hand-over time: it asks once more,
            // for as long again, and says so if that fails too.
            if (!std::exchange(askedAgain, true)) {
                deadline = QDeadlineTimer(answerMs_);
                continue;
            }
            ending_ = Ending::kNotTaken;
            return true;
        case Reply::kBusy:
            busy = true;
            break;
        default:
            break;
        }
        // Another instance runs: it holds the token or the lock, or answered. It may still be
        // starting, busy with other connections, or about to listen again; this start never runs
        // beside it.
        if (deadline.hasExpired()) {
            ending_ = busy ? Ending::kBusy : Ending::kUnanswered;
            return true;
        }
        // Not in step with another start that let go of what it took at the same moment.
        const int rest = kRetryMs / 2 + static_cast<int>(QRandomGenerator::global()->bounded(kRetryMs));
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(rest, deadline.remainingTime())));
    }
}

// This start runs as the instance, unless its token shows that another of this user's holds one
// (a start at the same moment, the lock file's name removed between them; an instance that began
// beside a base name another user held, and the base name free now): then it lets go of what it
// took, and the caller tries again.
bool SingleInstance::BecomeFirst(std::optional<Listening> how)
{
    if (!token_.isEmpty()) {
        const TokenTaken token = TakeToken();
        if (token == TokenTaken::kThisUsersAlready || (token == TokenTaken::kTaken && AnotherTokenOfThisUser())) {
            ReleaseToken();
            ReleaseLifeLock();
            return false;
        }
    }
    if (how)
        Listen(*how);
    ListenAtToken();
    watch_ = new QTimer(this);
    connect(watch_, &QTimer::timeout, this, &SingleInstance::Watch);
    watch_->start(kWatchMs);
    return true;
}

// The base name, or where another user holds it (or a socket there takes no connection), a name
// beside it that no one can have bound first. None where no abstract name can be bound here: the
// lock alone then keeps two instances apart.
SingleInstance::TokenTaken SingleInstance::TakeToken()
{
    QByteArray name = token_;
    int fd = ListeningAt(AbstractAddress(name));
    if (fd < 0 && errno == EADDRINUSE) {
        if (ThisUserListensAt(token_))
            return TokenTaken::kThisUsersAlready;
        for (int tries = 0; fd < 0 && tries < 4; ++tries) {
            name = token_ + '-' + RandomHex(kRandomDigits);
            fd = ListeningAt(AbstractAddress(name));
        }
    }
    if (fd < 0)
        return TokenTaken::kNone;
    tokenFd_ = fd;
    heldToken_ = name;
    return TokenTaken::kTaken;
}

bool SingleInstance::AnotherTokenOfThisUser() const
{
    if (heldToken_ != token_ && ThisUserListensAt(token_))
        return true;
    for (const QByteArray& name : TokensBeside(token_))
        if (name != heldToken_ && ThisUserListensAt(name))
            return true;
    return false;
}

void SingleInstance::ReleaseToken()
{
    delete tokenServer_;
    tokenServer_ = nullptr;
    if (tokenFd_ >= 0)
        ::close(tokenFd_);
    tokenFd_ = -1;
    heldToken_.clear();
}

// Qt closes a listener whose accept failed (no descriptor free). The token stays bound by this
// instance's own descriptor, and Qt listens again on a duplicate of it.
void SingleInstance::ListenAtToken()
{
    if (tokenFd_ < 0 || (tokenServer_ && tokenServer_->isListening()))
        return;
    delete tokenServer_;
    tokenServer_ = nullptr;
    const int fd = ::fcntl(tokenFd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    auto* server = new QLocalServer(this);
    if (!server->listen(static_cast<qintptr>(fd))) {
        ::close(fd);
        delete server;
        return;
    }
    tokenServer_ = server;
    connect(server, &QLocalServer::newConnection, this, [this, server] { OnNewConnection(server); });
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
    if (lockFd_ >= 0)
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
    return socketInode_ != 0 && ::lstat(QFile::encodeName(socketPath_).constData(), &named) == 0 &&
           S_ISSOCK(named.st_mode) && named.st_dev == socketDevice_ && named.st_ino == socketInode_;
}

// A new socket takes the name only while it is free. What stands there is removed only when it is
// this instance's own socket (whose listener Qt closed after a failed accept), or, for the holder
// of the lock, a socket that answers no connection: no live listener's.
bool SingleInstance::Listen(Listening how)
{
    // Qt removes the name the listener was bound at as it closes: the name aside, long gone.
    delete server_;
    server_ = nullptr;
    int fd = ListeningAtFreeName(socketPath_);
    for (int tries = 0; fd < 0 && errno == EEXIST && tries < 2; ++tries) {
        struct stat seen {};
        const bool removed =
            SocketStillNamed() ? RemoveSocketIfStill(socketPath_, socketDevice_, socketInode_)
                               : how == Listening::kRemovingAStaleSocket && RefusesConnections(socketPath_, seen) &&
                                     RemoveSocketIfStill(socketPath_, seen.st_dev, seen.st_ino);
        if (!removed)
            break;
        fd = ListeningAtFreeName(socketPath_);
    }
    if (fd < 0)
        return false;
    struct stat named {};
    if (::lstat(QFile::encodeName(socketPath_).constData(), &named) == 0) {
        socketDevice_ = named.st_dev;
        socketInode_ = named.st_ino;
    }
    auto* server = new QLocalServer(this);
    if (!server->listen(static_cast<qintptr>(fd))) {
        ::close(fd);
        delete server;
        return false;
    }
    server_ = server;
    connect(server, &QLocalServer::newConnection, this, [this, server] { OnNewConnection(server); });
    return true;
}

// The socket's folder, made again where it is this user's own in the temporary folder and a
// cleaner removed it whole; used only while it is this user's alone.
bool SingleInstance::FolderUsable() const
{
    const QString folder = QFileInfo(socketPath_).path();
    if (QFileInfo(folder).fileName() == OwnFolderName())
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return IsOwnPrivateFolder(folder);
}

// Qt stops listening when an accept fails (no descriptor free); either name may also be removed
// from outside, or the folder with them. Without the lock for a moment (a later start holds the
// lock file's name while it hands over), only a free name is taken.
void SingleInstance::Watch()
{
    ListenAtToken();
    if (socketPath_.isEmpty() || !FolderUsable())
        return;
    const bool holds = HoldsLifeLock() || RetakeLifeLock();
    if (IsListening() && SocketStillNamed())
        return;
    Listen(holds ? Listening::kRemovingAStaleSocket : Listening::kOnlyAFreeName);
}

void SingleInstance::OnNewConnection(QLocalServer* server)
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        // Another user's connection (anyone may reach the token) goes before it counts, unread.
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            delete socket;
            continue;
        }
        if (connections_ >= kMaxHandOvers) {
            // Told to try again.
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
        quint8 flags = 0;
        QString path;
        in >> magic >> flags >> path;
        const bool handedOver = in.status() == QDataStream::Ok && magic == kMagic;
        // An empty name opens nothing: each hand-over carries its own file.
        const bool named = (flags & kNamesAFile) && !path.isEmpty();
        const bool noRoom =
            handedOver && (!receiving_ || (named && hasRoom_ && !hasRoom_(path, promisedFiles_)));
        // One hand-over a connection: whatever follows it is not read.
        QObject::disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        deadline->stop();
        if (!handedOver) {
            socket->disconnectFromServer();
            return;
        }
        if (noRoom) {
            // The start asks again for a while; the window comes to the front at once, where
            // there is one.
            Answer(socket, kBusy);
            socket->disconnectFromServer();
            if (receiving_)
                Q_EMIT activationRequested();
            return;
        }
        if (flags & kConfirms)
            ActOnceConfirmed(socket, named ? path : QString());
        else
            ActOnceTheAnswerIsRead(socket, named ? path : QString());
    });
}

// Answers a message on a descriptor of the connection's own, which the returned object holds (fd)
// and closes as it goes, counted among the connections, and its file among those promised, until
// then; none when the answer could not be sent, the connection then gone.
QObject* SingleInstance::HoldAnswered(QLocalSocket* socket, char answer, const QString& file, int& fd)
{
    fd = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    const bool answered = fd >= 0 && Answer(fd, answer);
    Drop(socket);
    if (!answered) {
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    auto* held = new HeldDescriptor(fd, this);
    ++connections_;
    connect(held, &QObject::destroyed, this, [this] { --connections_; });
    if (!file.isEmpty()) {
        ++promisedFiles_;
        connect(held, &QObject::destroyed, this, [this] { --promisedFiles_; });
    }
    return held;
}

// A start of an older build ends as the answer tells it, or says that it was not answered once it
// has waited long enough; the file is opened only when the start has read that it was taken. Its
// close tells: a local socket closed with the answer unread resets this end. The connection goes
// on with a descriptor of its own, as Qt reads a reset as a plain close. This end is shut for
// writing, which such a start waits for.
void SingleInstance::ActOnceTheAnswerIsRead(QLocalSocket* socket, const QString& file)
{
    int fd = -1;
    QObject* held = HoldAnswered(socket, kTaken, file, fd);
    if (!held)
        return;
    ::shutdown(fd, SHUT_WR);
    auto* readable = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, held);
    auto* deadline = new QTimer(held);
    deadline->setSingleShot(true);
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

// A start of this build confirms that it has read the answer, and waits for what this instance
// decides, alone: it acts when the confirmation is read within the hand-over time and the file
// still has room (the window may have begun to close meanwhile), and lets the file go otherwise,
// also when its own events were held past that time. Either way it tells the start, which ends as
// told; a start that goes without confirming, or before the decision reaches it, has its file let
// go.
void SingleInstance::ActOnceConfirmed(QLocalSocket* socket, const QString& file)
{
    int fd = -1;
    QObject* held = HoldAnswered(socket, kReady, file, fd);
    if (!held)
        return;
    const QDeadlineTimer due(handOverMs_);
    auto* readable = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, held);
    auto* deadline = new QTimer(held);
    deadline->setSingleShot(true);
    auto decide = [this, fd, held, readable, deadline, file, due](bool confirmed) {
        readable->setEnabled(false);
        deadline->stop();
        held->deleteLater();
        const bool acts = confirmed && !due.hasExpired() && receiving_ &&
                          (file.isEmpty() || !hasRoom_ || hasRoom_(file, promisedFiles_ - 1));
        // A start that has gone, or given up waiting, takes no decision: its file is let go.
        if (acts && Answer(fd, kOpens))
            Act(file);
        else if (!acts)
            Answer(fd, kLetGo);
    };
    connect(readable, &QSocketNotifier::activated, held, [fd, decide] {
        char byte = 0;
        const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (got == 1)
            decide(byte == kConfirm);
        else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            decide(false);
    });
    connect(deadline, &QTimer::timeout, held, [decide] { decide(false); });
    deadline->start(handOverMs_);
}

// The one place where a hand-over acts.
void SingleInstance::Act(const QString& file)
{
    Q_EMIT activationRequested();
    if (!file.isEmpty())
        Q_EMIT fileReceived(file);
}
