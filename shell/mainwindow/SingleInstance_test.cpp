#include "SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "common/ui/test_app.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

bool Root() { return ::geteuid() == 0; }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A place of the test's own: its runtime folder is a private temporary folder, as a session's is.
struct OwnPlace {
    TempDir runtime;
    TempDir temp;
    InstancePlace Place() const { return {Q(runtime.Path()), Q(temp.Path())}; }
    QString Socket() const { return SingleInstance::SocketPath(QCoreApplication::applicationFilePath(), Place()); }
};

struct Received {
    int activations = 0;
    QStringList files;
};

// Runs work on a thread of its own, as another process would, while the first instance's
// events are served here.
void BesideTheFirst(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread other([&] {
        work();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    other.join();
    QCoreApplication::processEvents();
}

// Serves the events here until done, or for at most a few seconds. What done says.
bool ServeEventsUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 500 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Serves the events here for a little while.
void ServeEventsAWhile()
{
    int rounds = 0;
    ServeEventsUntil([&] { return ++rounds > 10; });
}

// A later start.
// A socket file that nobody listens on, as a killed instance leaves it.
bool LeaveDeadSocket(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

bool StartLater(const QString& socketPath, const std::optional<QString>& file)
{
    bool handedOver = false;
    BesideTheFirst([&] {
        SingleInstance second;
        handedOver = second.Check(socketPath, file);
    });
    return handedOver;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        socket = place.Socket();
        ASSERT_FALSE(socket.isEmpty());
        ASSERT_FALSE(first.Check(socket, std::nullopt));
        ASSERT_TRUE(first.IsListening());
        QObject::connect(&first, &SingleInstance::activationRequested, [this] { ++received.activations; });
        QObject::connect(&first, &SingleInstance::fileReceived, [this](const QString& f) { received.files << f; });
    }

    OwnPlace place;
    QString socket;
    SingleInstance first;
    Received received;
};

TEST_F(SingleInstanceTest, LaterStartHandsItsFileToTheFirst)
{
    EXPECT_TRUE(StartLater(socket, QStringLiteral("/games/Manic Miner.ptp")));
    EXPECT_EQ(received.activations, 1);
    EXPECT_EQ(received.files, QStringList{QStringLiteral("/games/Manic Miner.ptp")});
}

TEST_F(SingleInstanceTest, LaterStartWithoutFileOnlyBringsTheFirstForward)
{
    EXPECT_TRUE(StartLater(socket, std::nullopt));
    EXPECT_EQ(received.activations, 1);
    EXPECT_TRUE(received.files.isEmpty());
}

TEST_F(SingleInstanceTest, EmptyFileNameOpensNothingNotEvenAnEarlierFile)
{
    ASSERT_TRUE(StartLater(socket, QStringLiteral("first.psn")));
    EXPECT_TRUE(StartLater(socket, QString()));
    EXPECT_EQ(received.activations, 2);
    EXPECT_EQ(received.files, QStringList{QStringLiteral("first.psn")});
}

// Another user reaches the socket (root lets nobody in for the test, after the check of the
// folder) and sends what a start of this user would: it is taken for nothing.
TEST_F(SingleInstanceTest, TakesNothingFromAnotherUser)
{
    if (!Root())
        GTEST_SKIP() << "connecting as another user needs root";
    const QByteArray name = QFile::encodeName(QFileInfo(socket).fileName());
    ASSERT_EQ(::chmod(place.runtime.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socket).constData(), 0777), 0);
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << quint32(0x5A563301) << true << QStringLiteral("/games/secret.ptp");

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        if (::chdir(place.runtime.Path().c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
            ::setuid(kNobody) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(3);
        (void)::send(fd, message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL);
        // Until the instance closes the connection, whether it read the message or not.
        char byte = 0;
        while (::read(fd, &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    ::chmod(place.runtime.Path().c_str(), 0700);

    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not connect";
    EXPECT_EQ(received.activations, 0);
    EXPECT_TRUE(received.files.isEmpty());
    // This user's starts are still heard.
    EXPECT_TRUE(StartLater(socket, QStringLiteral("/games/own.ptp")));
    EXPECT_EQ(received.files, QStringList{QStringLiteral("/games/own.ptp")});
}

// ---- what a connection may send

// A client of this user's connection to the instance, which waits up to 10 s for a reply; -1
// when it cannot be made.
int ConnectTo(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    const timeval wait{10, 0};
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A client of this user: it sends bytes, then waits for the instance to close the
// connection. True when it did so within the time.
bool SendAndWaitForTheClose(const QString& socketPath, const QByteArray& bytes)
{
    bool closed = false;
    BesideTheFirst([&] {
        const int fd = ConnectTo(socketPath);
        if (fd >= 0) {
            if (!bytes.isEmpty())
                (void)::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
            char byte = 0;
            ssize_t got = 0;
            while ((got = ::read(fd, &byte, 1)) > 0) {
            }
            closed = got == 0 || errno == ECONNRESET;
        }
        if (fd >= 0)
            ::close(fd);
    });
    return closed;
}

QByteArray HandOver(const std::optional<QString>& file)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << quint32(0x5A563301) << file.has_value() << file.value_or(QString());
    return message;
}

// A head that declares a name of nameBytes bytes, and the first bytes of it.
QByteArray HeadDeclaring(quint32 nameBytes)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << quint32(0x5A563301) << true << nameBytes << quint16('/');
    return message;
}

// The longest name a file may have, PATH_MAX less its closing zero.
QString LongestName(int beyond = 0) { return QLatin1Char('/') + QString(PATH_MAX - 2 + beyond, QLatin1Char('a')); }

struct MessageCase {
    const char* name;
    QByteArray bytes;
    QStringList files;   // what the first instance is to open
    bool activates;
};

class HandOverMessage : public SingleInstanceTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(HandOverMessage, IsTakenWhenItIsOneNameOrDroppedWithItsConnection)
{
    const MessageCase& c = GetParam();
    EXPECT_TRUE(SendAndWaitForTheClose(socket, c.bytes));
    EXPECT_EQ(received.activations, c.activates ? 1 : 0);
    EXPECT_EQ(received.files, c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandOverMessage,
    ::testing::Values(MessageCase{"TheLongestName", HandOver(LongestName()), {LongestName()}, true},
                      MessageCase{"NoName", HandOver(std::nullopt), {}, true},
                      MessageCase{"MoreAfterTheMessage", HandOver(QStringLiteral("/a.ptp")) + QByteArray(20000, 'x'),
                                  {QStringLiteral("/a.ptp")}, true},
                      MessageCase{"ANameTooLong", HandOver(LongestName(1)), {}, false},
                      MessageCase{"FourGigabytesDeclared", HeadDeclaring(0xFFFFFFFE), {}, false},
                      MessageCase{"AnOddLength", HeadDeclaring(7), {}, false}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// A connection that sends nothing, or stops half way, is closed after a while, and later
// starts are still heard.
TEST_F(SingleInstanceTest, AConnectionThatSendsNothingIsClosed)
{
    first.SetHandOverTime(200);
    EXPECT_TRUE(SendAndWaitForTheClose(socket, {}));
    EXPECT_TRUE(SendAndWaitForTheClose(socket, HandOver(QStringLiteral("/games/half.ptp")).left(12)));
    EXPECT_EQ(received.activations, 0);
    EXPECT_TRUE(StartLater(socket, QStringLiteral("/games/own.ptp")));
    EXPECT_EQ(received.files, QStringList{QStringLiteral("/games/own.ptp")});
}

// A connection that sends its message a byte at a time, far slower than a hand-over, is closed
// when its time is up, however long it would go on sending, and nothing it sent is taken.
TEST_F(SingleInstanceTest, AConnectionThatSendsByteByByteIsClosedWhenItsTimeIsUp)
{
    first.SetHandOverTime(300);
    const QByteArray message = HandOver(QStringLiteral("/games/slow.ptp"));
    bool closed = false;
    BesideTheFirst([&] {
        const int fd = ConnectTo(socket);
        for (int i = 0; fd >= 0 && i < message.size() && !closed; ++i) {
            closed = ::send(fd, message.constData() + i, 1, MSG_NOSIGNAL) < 0;
            ::usleep(100 * 1000);
        }
        if (fd >= 0)
            ::close(fd);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(received.activations, 0);
    EXPECT_TRUE(received.files.isEmpty());
}

TEST(SingleInstance, SocketLeftByACrashedInstanceDoesNotBlockAStart)
{
    TestApp();
    const OwnPlace place;
    const QString socket = place.Socket();
    ASSERT_TRUE(LeaveDeadSocket(socket));
    ASSERT_TRUE(QFile::exists(socket));
    // And its lock file, whose lock went with it.
    ASSERT_TRUE(QFile(SingleInstance::LockPath(socket)).open(QIODevice::WriteOnly));

    {
        SingleInstance start;
        EXPECT_FALSE(start.Check(socket, std::nullopt));
        EXPECT_TRUE(start.IsListening());
        int activations = 0;
        QObject::connect(&start, &SingleInstance::activationRequested, [&] { ++activations; });
        EXPECT_TRUE(StartLater(socket, std::nullopt));
        EXPECT_EQ(activations, 1);
    }
    // An instance that ends leaves neither its socket nor its lock.
    EXPECT_TRUE(fs::is_empty(place.runtime.Path()));
}

// ---- a first instance that cannot be reached, or is flooded

// What happened to the first instance's socket: its name is gone, or a socket that refuses every
// connection stands there (bound, as nobody listens on it).
struct UnreachableCase {
    const char* name;
    bool refusing;
};

class UnreachableFirst : public SingleInstanceTest, public ::testing::WithParamInterface<UnreachableCase> {};

// The first instance runs while its socket cannot be reached: a later start does not run beside
// it but tries for its answer time and then ends, saying so. The first, once its events are
// served again, listens at its name anew and takes the next start's file.
TEST_P(UnreachableFirst, ALaterStartDoesNotRunBesideItAndTheFirstListensAgain)
{
    ASSERT_TRUE(QFile::remove(socket));
    if (GetParam().refusing)
        ASSERT_TRUE(LeaveDeadSocket(socket));

    // Here the first's events wait while the start tries: it cannot listen again meanwhile.
    SingleInstance second;
    second.SetAnswerTime(300);
    EXPECT_TRUE(second.Check(socket, QStringLiteral("/games/late.ptp")));
    EXPECT_TRUE(second.Unanswered());
    EXPECT_FALSE(second.IsListening());

    EXPECT_TRUE(StartLater(socket, QStringLiteral("/games/next.ptp")));
    EXPECT_EQ(received.files, QStringList{QStringLiteral("/games/next.ptp")});
    EXPECT_TRUE(first.IsListening());
}

INSTANTIATE_TEST_SUITE_P(Table, UnreachableFirst,
                         ::testing::Values(UnreachableCase{"SocketRemoved", false},
                                           UnreachableCase{"SocketRefusesConnections", true}),
                         [](const ::testing::TestParamInfo<UnreachableCase>& info) { return std::string(info.param.name); });

// Whether another process holds the lock on the file at the name.
bool LockHeldAt(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// A cleaner removes the lock file, a start comes, and then the socket goes: the first has made
// its lock file again, and the next start does not run beside it.
TEST_F(SingleInstanceTest, KeepsALockAtItsNameWhenTheLockFileIsRemoved)
{
    const QString lock = SingleInstance::LockPath(socket);
    ASSERT_TRUE(QFile::remove(lock));
    EXPECT_TRUE(StartLater(socket, QStringLiteral("/games/one.ptp")));
    EXPECT_TRUE(ServeEventsUntil([&] { return LockHeldAt(lock); })) << "no lock at the name";

    ASSERT_TRUE(QFile::remove(socket));
    EXPECT_TRUE(StartLater(socket, QStringLiteral("/games/two.ptp"))) << "it ran as a second instance";
    EXPECT_EQ(received.files, (QStringList{QStringLiteral("/games/one.ptp"), QStringLiteral("/games/two.ptp")}));
}

// ---- whatever is removed from the instance's folder

// A socket bound at an abstract name that listens to nobody, as another user may bind the token's
// name before the first start: its descriptor.
int BoundAtAbstractName(const QByteArray& name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<size_t>(name.size()));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(name.size()));
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A listener of this user's own at a path, which never accepts: its descriptor.
int ListenerAt(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 64) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

ino_t InodeAt(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

enum class Removed { kSocketAndLock, kTheFolder };

struct RemovedCase {
    const char* name;
    Removed what;
    bool tokensNameTakenFirst;   // a socket that listens to nobody holds it before the first starts
    bool anotherListener;        // a listener of this user's own takes the socket's free name
};

class RemovedFromTheFolder : public ::testing::TestWithParam<RemovedCase> {};

// A cleaner, or the user, removes the socket and its lock file, or their folder whole, and a later
// start comes at once, before the first has looked again: it hands its file over and does not run
// beside the first. Nor does the first remove what it did not make at the socket's name.
TEST_P(RemovedFromTheFolder, ALaterStartStillHandsOverAndNothingElseAtTheNameGoes)
{
    TestApp();
    const RemovedCase& c = GetParam();
    const OwnPlace own;
    // Without a runtime folder the socket lies in this user's own folder in the temporary
    // folder, which a cleaner of old files removes whole.
    const InstancePlace place =
        c.what == Removed::kTheFolder ? InstancePlace{QString(), Q(own.temp.Path())} : own.Place();
    const QString program = QCoreApplication::applicationFilePath();
    const QString socket = SingleInstance::SocketPath(program, place);
    ASSERT_FALSE(socket.isEmpty());
    const QString lock = SingleInstance::LockPath(socket);
    const int tokensName = c.tokensNameTakenFirst ? BoundAtAbstractName(SingleInstance::TokenName(socket)) : -1;
    ASSERT_EQ(tokensName >= 0, c.tokensNameTakenFirst);
    SingleInstance first;
    Received received;
    QObject::connect(&first, &SingleInstance::fileReceived, [&](const QString& f) { received.files << f; });
    ASSERT_FALSE(first.Check(socket, std::nullopt));

    if (c.what == Removed::kTheFolder) {
        std::error_code error;
        fs::remove_all(QFileInfo(socket).path().toStdString(), error);
        ASSERT_FALSE(QFileInfo::exists(QFileInfo(socket).path()));
    } else {
        ASSERT_TRUE(QFile::remove(socket));
        ASSERT_TRUE(QFile::remove(lock));
    }
    const int another = c.anotherListener ? ListenerAt(socket) : -1;
    ASSERT_EQ(another >= 0, c.anotherListener);
    const ino_t anothersSocket = InodeAt(socket);

    EXPECT_TRUE(StartLater(SingleInstance::SocketPath(program, place), QStringLiteral("/games/after.ptp")))
        << "it ran beside the first";
    EXPECT_EQ(received.files, QStringList{QStringLiteral("/games/after.ptp")});
    // The first's next look makes its lock file again.
    EXPECT_TRUE(ServeEventsUntil([&] { return LockHeldAt(lock); })) << "no lock at the name";
    if (another >= 0) {
        EXPECT_EQ(InodeAt(socket), anothersSocket) << "the first removed another's socket";
        ::close(another);
        QFile::remove(socket);
    } else {
        EXPECT_TRUE(ServeEventsUntil([&] { return first.IsListening() && InodeAt(socket) != 0; }));
    }
    if (tokensName >= 0)
        ::close(tokensName);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemovedFromTheFolder,
    ::testing::Values(RemovedCase{"SocketAndLock", Removed::kSocketAndLock, false, false},
                      RemovedCase{"TheWholeFolder", Removed::kTheFolder, false, false},
                      RemovedCase{"SocketAndLockWhereTheTokensNameWasTakenFirst", Removed::kSocketAndLock, true, false},
                      RemovedCase{"SocketAndLockAndAnotherListenerTakesTheName", Removed::kSocketAndLock, false, true}),
    [](const ::testing::TestParamInfo<RemovedCase>& info) { return std::string(info.param.name); });

// ---- whatever runtime folder, or environment, a later start sees

// What became of the runtime folder the first instance listens in, as a later start sees it.
enum class RuntimeFolder {
    kReplacedByAnOpenOne,       // removed, and made again with the usual umask (0755)
    kReplacedByALink,           // a link to a private folder stands at its name
    kRemoved,                   // and nobody makes it again
    kUnset,                     // the start's environment names none (sudo -u, cron)
    kRemovedAndMadeAgainMeanwhile,   // again and again while the starts come
};

struct RuntimeFolderCase {
    const char* name;
    RuntimeFolder seen;
    bool tokensNameTakenFirst = false;   // a socket that listens to nobody holds it before the first starts
};

class LaterStartSees : public ::testing::TestWithParam<RuntimeFolderCase> {};

// Every later start of this user's program, each looking for its place anew, hands its file over
// to the one instance and does not run beside it: the start meets it by a name of the user and
// the program alone, whatever folder it falls back to.
TEST_P(LaterStartSees, ItsFileGoesToTheOneInstance)
{
    TestApp();
    const RuntimeFolderCase& c = GetParam();
    const TempDir base;
    const std::string runtime = base / "run";
    const std::string temp = base / "tmp";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
    // A program file of the test's own: its instances meet no other test's.
    const QString program = Q(base / "zoravex3");
    ASSERT_TRUE(QFile(program).open(QIODevice::WriteOnly));
    InstancePlace place{Q(runtime), Q(temp)};
    const int tokensName =
        c.tokensNameTakenFirst ? BoundAtAbstractName(SingleInstance::NamesFor(program, place).token) : -1;
    ASSERT_EQ(tokensName >= 0, c.tokensNameTakenFirst);
    SingleInstance first;
    QStringList received;
    QObject::connect(&first, &SingleInstance::fileReceived, [&](const QString& f) { received << f; });
    ASSERT_FALSE(first.Check(SingleInstance::NamesFor(program, place), std::nullopt));
    ASSERT_TRUE(first.IsListening());

    std::error_code ignored;
    switch (c.seen) {
    case RuntimeFolder::kReplacedByAnOpenOne:
        fs::remove_all(runtime);
        ASSERT_EQ(::mkdir(runtime.c_str(), 0755), 0);
        break;
    case RuntimeFolder::kReplacedByALink:
        fs::remove_all(runtime);
        ASSERT_EQ(::mkdir((runtime + "-target").c_str(), 0700), 0);
        ASSERT_EQ(::symlink((runtime + "-target").c_str(), runtime.c_str()), 0);
        break;
    case RuntimeFolder::kRemoved:
        fs::remove_all(runtime);
        break;
    case RuntimeFolder::kUnset:
        place.runtimeDir.clear();
        break;
    case RuntimeFolder::kRemovedAndMadeAgainMeanwhile:
        break;
    }
    std::atomic<bool> stop{false};
    std::thread cleaner([&] {
        while (c.seen == RuntimeFolder::kRemovedAndMadeAgainMeanwhile && !stop) {
            fs::remove_all(runtime, ignored);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::mkdir(runtime.c_str(), 0700);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int starts = c.seen == RuntimeFolder::kRemovedAndMadeAgainMeanwhile ? 24 : 1;
    QStringList handedOver;
    for (int i = 0; i < starts; ++i) {
        const QString file = QStringLiteral("/games/t%1.ptp").arg(i);
        BesideTheFirst([&] {
            SingleInstance later;
            if (later.Check(SingleInstance::NamesFor(program, place), file) &&
                later.Ended() == SingleInstance::Ending::kHandedOver)
                handedOver << file;
        });
    }
    stop = true;
    cleaner.join();

    QStringList all;
    for (int i = 0; i < starts; ++i)
        all << QStringLiteral("/games/t%1.ptp").arg(i);
    EXPECT_EQ(handedOver.join(QLatin1Char(' ')).toStdString(), all.join(QLatin1Char(' ')).toStdString())
        << "a start ran beside the first, or was not answered";
    EXPECT_EQ(received, all);
    if (tokensName >= 0)
        ::close(tokensName);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaterStartSees,
    ::testing::Values(RuntimeFolderCase{"ItsRuntimeFolderReplacedByAnOpenOne", RuntimeFolder::kReplacedByAnOpenOne},
                      RuntimeFolderCase{"ALinkToAPrivateFolderThere", RuntimeFolder::kReplacedByALink},
                      RuntimeFolderCase{"ItsRuntimeFolderRemoved", RuntimeFolder::kRemoved},
                      RuntimeFolderCase{"NoRuntimeFolderSet", RuntimeFolder::kUnset},
                      RuntimeFolderCase{"ItsRuntimeFolderRemovedWhereTheTokensNameWasTakenFirst",
                                        RuntimeFolder::kRemoved, true},
                      RuntimeFolderCase{"ItsRuntimeFolderRemovedAndMadeAgainMeanwhile",
                                        RuntimeFolder::kRemovedAndMadeAgainMeanwhile}),
    [](const ::testing::TestParamInfo<RuntimeFolderCase>& info) { return std::string(info.param.name); });

// The first is stopped (here its events wait) while a later start waits for its answer: the
// start gives up and says so, and the first, running again, does not open its file. Nor the file
// of a start that went as the answer came, without reading it; a start that reads it is served.
TEST_F(SingleInstanceTest, OpensNoFileOfAStartThatDidNotReadTheAnswer)
{
    SingleInstance gaveUp;
    gaveUp.SetAnswerTime(200);
    EXPECT_TRUE(gaveUp.Check(socket, QStringLiteral("/games/gave-up.ptp")));
    EXPECT_TRUE(gaveUp.Unanswered());

    BesideTheFirst([&] {
        const int fd = ConnectTo(socket);
        const QByteArray message = HandOver(QStringLiteral("/games/went.ptp"));
        pollfd answer{fd, POLLIN, 0};
        if (fd >= 0 && ::send(fd, message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL) > 0)
            (void)::poll(&answer, 1, 10 * 1000);
        if (fd >= 0)
            ::close(fd);
    });

    EXPECT_TRUE(StartLater(socket, QStringLiteral("/games/waited.ptp")));
    EXPECT_EQ(received.activations, 1);
    EXPECT_EQ(received.files, QStringList{QStringLiteral("/games/waited.ptp")});
}

// A start of this build that has confirmed its answer waits for the first's decision only up to
// its own time: here the first is held up as it decides (as a stopped or busy instance is) until
// the start has gone. The start ends saying that its file was not taken, and the decision, which
// can no longer reach it, opens nothing.
TEST_F(SingleInstanceTest, ADecisionTheStartNoLongerWaitsForOpensNothing)
{
    std::atomic<bool> done{false};
    int asked = 0;
    bool endedAlone = false;
    // Asked as the message comes, and again as the first decides.
    first.SetRoomForFile([&](const QString&, int) {
        if (++asked == 2) {
            for (int i = 0; i < 1000 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            endedAlone = done;
        }
        return true;
    });
    bool handedOver = false, taken = true;
    std::thread start([&] {
        SingleInstance second;
        second.SetAnswerTime(300);
        handedOver = second.Check(socket, QStringLiteral("/games/late.ptp"));
        taken = second.Ended() == SingleInstance::Ending::kHandedOver;
        done = true;
    });
    ServeEventsUntil([&] { return done.load(); });
    start.join();
    ServeEventsAWhile();

    EXPECT_GE(asked, 2);
    EXPECT_TRUE(endedAlone) << "the start waited for the decision beyond its time";
    EXPECT_TRUE(handedOver) << "the start ran beside the first";
    EXPECT_FALSE(taken);
    EXPECT_TRUE(received.files.isEmpty()) << received.files.join(QLatin1Char(' ')).toStdString();
}

// Whether the instance has closed the client's connection, or written to it.
bool Answered(int fd)
{
    pollfd polled{fd, POLLIN, 0};
    return ::poll(&polled, 1, 0) == 1;
}

// Many connections at once, none of which hands anything over: the first reads as many as its
// limit and closes the others at once, each told to try again; its later starts are heard.
TEST_F(SingleInstanceTest, ConnectionsBeyondTheLimitAreClosedAtOnce)
{
    first.SetHandOverTime(60 * 1000);
    constexpr int kClients = 3 * SingleInstance::kMaxHandOvers;
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(ConnectTo(socket));
    auto answered = [&] {
        return static_cast<int>(std::count_if(clients.begin(), clients.end(), [](int fd) { return Answered(fd); }));
    };
    ServeEventsUntil([&] { return answered() >= kClients - SingleInstance::kMaxHandOvers; });
    // The connections within the limit wait for their message, long after the others are closed.
    ServeEventsAWhile();

    EXPECT_EQ(answered(), kClients - SingleInstance::kMaxHandOvers);
    for (int fd : clients) {
        char answer = 0;
        if (fd >= 0 && Answered(fd))
            EXPECT_EQ(::recv(fd, &answer, 1, 0), 1) << "closed without a word";
        EXPECT_TRUE(answer == 0 || answer == 'B') << answer;
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_TRUE(StartLater(socket, QStringLiteral("/games/after.ptp")));
    EXPECT_EQ(received.files, QStringList{QStringLiteral("/games/after.ptp")});
}

// A start that comes while the first reads as many connections as it may is told to try again,
// and its file is taken once one of them has gone.
TEST_F(SingleInstanceTest, AStartWhileTheListenerIsFullIsTakenOnceAConnectionGoes)
{
    first.SetHandOverTime(300);
    std::vector<int> idle;
    for (int i = 0; i < SingleInstance::kMaxHandOvers; ++i)
        idle.push_back(ConnectTo(socket));
    ServeEventsAWhile();

    EXPECT_TRUE(StartLater(socket, QStringLiteral("/games/patient.ptp")));
    EXPECT_EQ(received.files, QStringList{QStringLiteral("/games/patient.ptp")});
    for (int fd : idle)
        if (fd >= 0)
            ::close(fd);
}

// A file the receiver has no room for yet is answered as a full listener answers: the start
// tries again, the window coming forward each time, and its file is taken once there is room.
TEST_F(SingleInstanceTest, AFileTheReceiverHasNoRoomForIsAskedForAgain)
{
    int asked = 0;
    first.SetRoomForFile([&](const QString&, int) { return ++asked > 2; });
    EXPECT_TRUE(StartLater(socket, QStringLiteral("/games/waiting.ptp")));
    // Twice without room; then as the message comes, and again as its start confirms.
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(received.activations, 3);
    EXPECT_EQ(received.files, QStringList{QStringLiteral("/games/waiting.ptp")});
}

// An accept that fails for want of a descriptor (the process's limit lowered for a moment): Qt
// stops listening and removes the socket's name; the first listens again once descriptors are
// free, and takes a later start's file.
TEST_F(SingleInstanceTest, ListensAgainAfterAnAcceptFailedForWantOfDescriptors)
{
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    const QByteArray path = QFile::encodeName(socket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowestFree = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);

    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    // The failed accept closes the listener, and the waiting connection with it.
    const bool dropped = connected && ServeEventsUntil([&] { return Answered(client); });
    ::setrlimit(RLIMIT_NOFILE, &old);
    ::close(client);

    ASSERT_TRUE(connected);
    EXPECT_TRUE(dropped);
    // A later start reaches it by its token meanwhile; the socket's name, where starts of older
    // builds come, is listened at again on the next look.
    EXPECT_TRUE(ServeEventsUntil([&] { return first.IsListening(); }));
    EXPECT_TRUE(SendAndWaitForTheClose(socket, HandOver(QStringLiteral("/games/again.ptp"))));
    EXPECT_EQ(received.files, QStringList{QStringLiteral("/games/again.ptp")});
}

// Where no lock can be had (here a folder holds the lock file's name), a start does not know a
// socket at the name to be stale: it listens only at a free name and removes nothing.
TEST(SingleInstance, WithoutALockAStartListensOnlyAtAFreeName)
{
    TestApp();
    const OwnPlace place;
    const QString socket = place.Socket();
    ASSERT_TRUE(QDir().mkdir(SingleInstance::LockPath(socket)));
    {
        SingleInstance start;
        EXPECT_FALSE(start.Check(socket, std::nullopt));
        EXPECT_TRUE(start.IsListening());
        EXPECT_TRUE(StartLater(socket, std::nullopt));
    }
    ASSERT_TRUE(LeaveDeadSocket(socket));
    {
        SingleInstance start;
        EXPECT_FALSE(start.Check(socket, std::nullopt));
        EXPECT_FALSE(start.IsListening());
    }
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(socket).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_TRUE(QFile::remove(socket));
    EXPECT_TRUE(QDir().rmdir(SingleInstance::LockPath(socket)));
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

// ---- where the socket lives

enum class Folder { kRuntimeDir, kOwnInTemp, kNone };

// What stands at a name before the check: made below the test's folder.
using Prepare = std::function<void(const std::string& path)>;

void PrivateFolder(const std::string& path) { ::mkdir(path.c_str(), 0700); }
void OpenFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
    ::chmod(path.c_str(), 0755);
}
void OthersPrivateFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
    (void)::chown(path.c_str(), kNobody, kNobody);
}
void LinkToPrivateFolder(const std::string& path)
{
    ::mkdir((path + "-target").c_str(), 0700);
    (void)::symlink((path + "-target").c_str(), path.c_str());
}
void PrivateFile(const std::string& path) { ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0700)); }
void Nothing(const std::string&) {}

struct FolderCase {
    const char* name;
    bool asRoot;        // another user's folder needs root to make
    bool runtimeDirSet;
    Prepare runtimeDir;     // $XDG_RUNTIME_DIR
    Prepare ownTempFolder;  // the name of this user's folder below the temporary folder
    Folder want;
};

class SocketFolder : public ::testing::TestWithParam<FolderCase> {};

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST_P(SocketFolder, IsOneOnlyThisUserCanMakeFilesIn)
{
    TestApp();
    const FolderCase& c = GetParam();
    if (c.asRoot && !Root())
        GTEST_SKIP() << "another user's folder needs root to make";
    const TempDir base;
    const std::string runtime = base / "run";
    const std::string temp = base / "tmp";
    ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(temp.c_str(), 01777), 0);
    const std::string ownTemp = temp + "/zoravex3-" + std::to_string(::geteuid());
    c.runtimeDir(runtime);
    c.ownTempFolder(ownTemp);
    const mode_t runtimeMode = ModeOf(runtime);
    const mode_t ownTempMode = ModeOf(ownTemp);

    const QString folder = SingleInstance::SocketFolder({c.runtimeDirSet ? Q(runtime) : QString(), Q(temp)});

    switch (c.want) {
    case Folder::kRuntimeDir:
        EXPECT_EQ(folder.toStdString(), runtime);
        break;
    case Folder::kOwnInTemp: {
        EXPECT_EQ(folder.toStdString(), ownTemp);
        struct stat st {};
        ASSERT_EQ(::lstat(ownTemp.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        break;
    }
    case Folder::kNone:
        EXPECT_TRUE(folder.isEmpty()) << folder.toStdString();
        EXPECT_TRUE(SingleInstance::SocketPath(QCoreApplication::applicationFilePath(),
                                               {c.runtimeDirSet ? Q(runtime) : QString(), Q(temp)})
                        .isEmpty());
        break;
    }
    // Nothing is made to fit.
    EXPECT_EQ(ModeOf(runtime), runtimeMode);
    if (ownTempMode != 0) {
        EXPECT_EQ(ModeOf(ownTemp), ownTempMode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SocketFolder,
    ::testing::Values(FolderCase{"PrivateRuntimeDir", false, true, PrivateFolder, Nothing, Folder::kRuntimeDir},
                      FolderCase{"NoRuntimeDir", false, false, Nothing, Nothing, Folder::kOwnInTemp},
                      FolderCase{"RuntimeDirMissing", false, true, Nothing, Nothing, Folder::kOwnInTemp},
                      FolderCase{"RuntimeDirOpenToOthers", false, true, OpenFolder, Nothing, Folder::kOwnInTemp},
                      FolderCase{"RuntimeDirOfAnotherUser", true, true, OthersPrivateFolder, Nothing, Folder::kOwnInTemp},
                      FolderCase{"RuntimeDirALink", false, true, LinkToPrivateFolder, Nothing, Folder::kOwnInTemp},
                      FolderCase{"RuntimeDirAFile", false, true, PrivateFile, Nothing, Folder::kOwnInTemp},
                      FolderCase{"OwnTempFolderThere", false, false, Nothing, PrivateFolder, Folder::kOwnInTemp},
                      FolderCase{"TempFolderOfAnotherUser", true, false, Nothing, OthersPrivateFolder, Folder::kNone},
                      FolderCase{"TempFolderOpenToOthers", false, false, Nothing, OpenFolder, Folder::kNone},
                      FolderCase{"TempFolderALink", false, false, Nothing, LinkToPrivateFolder, Folder::kNone},
                      FolderCase{"TempFolderAFile", false, false, Nothing, PrivateFile, Folder::kNone},
                      FolderCase{"NeitherTrusted", true, true, OthersPrivateFolder, OthersPrivateFolder, Folder::kNone}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// A local socket's path that Qt takes holds at most 106 bytes: a start with a longer one runs on
// its own.
struct LengthCase {
    const char* name;
    int length;
    bool handsOver;
};

class SocketPathLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(SocketPathLength, UpToTheLimitIsUsedBeyondItTheStartRunsAlone)
{
    TestApp();
    const LengthCase& c = GetParam();
    const TempDir base;
    const std::string name = SingleInstance::ServerName(QCoreApplication::applicationFilePath()).toStdString();
    const int padding = c.length - static_cast<int>(base.Path().size() + name.size() + 1);
    if (padding < 1)
        GTEST_SKIP() << "the temporary folder's path is too long for the case";
    const std::string runtime = base / std::string(static_cast<size_t>(padding), 'r');
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const InstancePlace place{Q(runtime), Q(base / "tmp")};

    const QString socket = SingleInstance::SocketPath(QCoreApplication::applicationFilePath(), place);
    EXPECT_EQ(socket.isEmpty(), !c.handsOver) << socket.toStdString();
    SingleInstance first;
    EXPECT_FALSE(first.Check(socket, std::nullopt));
    EXPECT_EQ(first.IsListening(), c.handsOver);
    EXPECT_EQ(StartLater(socket, QStringLiteral("tape.ptp")), c.handsOver);
    if (c.handsOver)
        EXPECT_EQ(QFile::encodeName(socket).size(), c.length);
    else
        EXPECT_TRUE(fs::is_empty(runtime));
    EXPECT_FALSE(fs::exists(base / "tmp"));
}

INSTANTIATE_TEST_SUITE_P(Table, SocketPathLength,
                         ::testing::Values(LengthCase{"AtTheLimit", 106, true}, LengthCase{"OneBeyond", 107, false},
                                           LengthCase{"FarBeyond", 200, false}),
                         [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

}  // namespace
