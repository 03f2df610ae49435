#include "SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "common/ui/test_app.h"

namespace {

QString UniqueName()
{
    static int count = 0;
    return QStringLiteral("zv-instance-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
}

struct Received {
    int activations = 0;
    QStringList files;
};

// A later start on its own thread, as another process would be, while the first instance's
// events are served here.
bool StartLater(const QString& name, const std::optional<QString>& file)
{
    std::atomic<bool> done{false};
    bool handedOver = false;
    std::thread later([&] {
        SingleInstance second;
        handedOver = second.Check(name, file);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    later.join();
    QCoreApplication::processEvents();
    return handedOver;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        name = UniqueName();
        ASSERT_FALSE(first.Check(name, std::nullopt));
        ASSERT_TRUE(first.IsListening());
        QObject::connect(&first, &SingleInstance::activationRequested, [this] { ++received.activations; });
        QObject::connect(&first, &SingleInstance::fileReceived, [this](const QString& f) { received.files << f; });
    }

    QString name;
    SingleInstance first;
    Received received;
};

TEST_F(SingleInstanceTest, LaterStartHandsItsFileToTheFirst)
{
    EXPECT_TRUE(StartLater(name, QStringLiteral("/games/Manic Miner.ptp")));
    EXPECT_EQ(received.activations, 1);
    EXPECT_EQ(received.files, QStringList{QStringLiteral("/games/Manic Miner.ptp")});
}

TEST_F(SingleInstanceTest, LaterStartWithoutFileOnlyBringsTheFirstForward)
{
    EXPECT_TRUE(StartLater(name, std::nullopt));
    EXPECT_EQ(received.activations, 1);
    EXPECT_TRUE(received.files.isEmpty());
}

TEST_F(SingleInstanceTest, EmptyFileNameOpensNothingNotEvenAnEarlierFile)
{
    ASSERT_TRUE(StartLater(name, QStringLiteral("first.psn")));
    EXPECT_TRUE(StartLater(name, QString()));
    EXPECT_EQ(received.activations, 2);
    EXPECT_EQ(received.files, QStringList{QStringLiteral("first.psn")});
}

TEST(SingleInstance, SocketLeftByACrashedInstanceDoesNotBlockAStart)
{
    TestApp();
    const QString name = UniqueName();
    // A socket file that nobody listens on, as a killed instance leaves it.
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));

    SingleInstance start;
    EXPECT_FALSE(start.Check(name, std::nullopt));
    EXPECT_TRUE(start.IsListening());
    int activations = 0;
    QObject::connect(&start, &SingleInstance::activationRequested, [&] { ++activations; });
    EXPECT_TRUE(StartLater(name, std::nullopt));
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, NameFollowsTheProgramsCanonicalPath)
{
    TestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("a"));
    QDir(dir.path()).mkdir(QStringLiteral("b"));
    const QString a = dir.filePath(QStringLiteral("a/zoravex3"));
    const QString b = dir.filePath(QStringLiteral("b/zoravex3"));
    QFile(a).open(QIODevice::WriteOnly);
    QFile(b).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(a, dir.filePath(QStringLiteral("link"))));

    EXPECT_EQ(SingleInstance::ServerName(dir.filePath(QStringLiteral("link"))), SingleInstance::ServerName(a));
    EXPECT_EQ(SingleInstance::ServerName(dir.filePath(QStringLiteral("b/../a/zoravex3"))), SingleInstance::ServerName(a));
    EXPECT_NE(SingleInstance::ServerName(a), SingleInstance::ServerName(b));
}

}  // namespace
