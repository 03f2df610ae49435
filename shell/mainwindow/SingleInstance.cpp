#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <climits>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kConnectMs = 1000;
constexpr int kTransferMs = 2000;
constexpr int kTurnMs = 5000;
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
bool PeerIsThisUser(const QLocalSocket& socket)
{
    const qintptr fd = socket.socketDescriptor();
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

}  // namespace

InstancePlace InstancePlace::FromEnvironment()
{
    return {qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath()};
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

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

bool SingleInstance::IsListening() const { return server_ && server_->isListening(); }

bool SingleInstance::Check(const QString& socketPath, const std::optional<QString>& file)
{
    if (socketPath.isEmpty())
        return false;
    // Starts that race each other take turns, so that none removes the socket of an instance
    // that has only just begun to listen. A lock left by a crashed start counts as free.
    QLockFile turn(socketPath + QStringLiteral(".lock"));
    turn.tryLock(kTurnMs);

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(kConnectMs)) {
        // Another user's socket gets not a word, and its name is not taken from it.
        if (!PeerIsThisUser(socket)) {
            socket.abort();
            return false;
        }
        QByteArray message;
        QDataStream out(&message, QIODevice::WriteOnly);
        out << kMagic << file.has_value() << file.value_or(QString());
        socket.write(message);
        socket.flush();
        // The first instance closes the connection once it has read the message.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kTransferMs)) {
        }
        socket.waitForDisconnected(kTransferMs);
        return true;
    }
    // Without the socket this instance still runs, only unreachable for later starts.
    Listen(socketPath);
    return false;
}

bool SingleInstance::Listen(const QString& socketPath)
{
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath)) {
        // Nobody answered on the name, so what holds it is a socket left by a crashed instance.
        QLocalServer::removeServer(socketPath);
        if (!server_->listen(socketPath))
            return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return true;
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!PeerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // What has come waits in the socket, never more than one message, and is looked at
        // only for the length its head declares: each arrival costs what it brought.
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
            // One hand-over a connection: whatever follows it is not read.
            socket->disconnect(this);
            deadline->stop();
            socket->disconnectFromServer();
            if (in.status() != QDataStream::Ok || magic != kMagic)
                return;
            Q_EMIT activationRequested();
            // An empty name opens nothing: each hand-over carries its own file.
            if (hasFile && !path.isEmpty())
                Q_EMIT fileReceived(path);
        });
    }
}
