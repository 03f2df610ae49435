#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

constexpr int kConnectMs = 1000;
constexpr int kTransferMs = 2000;
constexpr int kTurnMs = 5000;
constexpr quint32 kMagic = 0x5A563301;   // "ZV3" and the message version

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::ServerName(const QString& programPath)
{
    const QFileInfo info(programPath);
    const QString canonical = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("zoravex3-") + QString::fromLatin1(hash.left(20));
}

bool SingleInstance::IsListening() const { return server_ && server_->isListening(); }

bool SingleInstance::Check(const QString& serverName, const std::optional<QString>& file)
{
    // Starts that race each other take turns, so that none removes the socket of an instance
    // that has only just begun to listen. A lock left by a crashed start counts as free.
    QLockFile turn(QDir::temp().filePath(serverName + QStringLiteral(".lock")));
    turn.tryLock(kTurnMs);

    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (socket.waitForConnected(kConnectMs)) {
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
    Listen(serverName);
    return false;
}

bool SingleInstance::Listen(const QString& serverName)
{
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName)) {
        // Nobody answered on the name, so what holds it is a socket left by a crashed instance.
        QLocalServer::removeServer(serverName);
        if (!server_->listen(serverName))
            return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return true;
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            in.startTransaction();
            quint32 magic = 0;
            bool hasFile = false;
            QString path;
            in >> magic >> hasFile >> path;
            if (!in.commitTransaction())
                return;   // the rest is still on its way
            socket->disconnectFromServer();
            if (magic != kMagic)
                return;
            Q_EMIT activationRequested();
            // An empty name opens nothing: each hand-over carries its own file.
            if (hasFile && !path.isEmpty())
                Q_EMIT fileReceived(path);
        });
    }
}
