// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitorlib/csafe/csafecommands.h"
#include "monitorlib/csafe/csafereply.h"
#include "monitorlib/csafe/tcpline.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitorlibrary.h"
#include "tests/loopbackserver.h"

#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr unsigned long kThreadWaitMs = 10000;

SocketAddress loopback(uint16_t port)
{
    SocketAddress address;
    auto *const ipv4 = reinterpret_cast<sockaddr_in *>(&address.address);
    ipv4->sin_family = AF_INET;
    ipv4->sin_port = htons(port);
    ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.length = sizeof(sockaddr_in);
    return address;
}

// What the lookup seam saw, shared with the thread it runs on.
struct Lookups
{
    std::mutex mutex;
    std::vector<std::string> hosts;
    std::thread::id thread;
    std::atomic<bool> entered { false };
    std::atomic<bool> held { false }; // the lookup hangs until released
    std::atomic<bool> released { false };
};

// A lookup that answers with a loopback port, or finds nothing; while held, only once released.
HostResolver resolver(const std::shared_ptr<Lookups> &lookups, std::optional<uint16_t> port)
{
    return [lookups, port](const std::string &host, uint16_t, std::string &error) {
        {
            const std::lock_guard lock(lookups->mutex);
            lookups->hosts.push_back(host);
            lookups->thread = std::this_thread::get_id();
        }
        lookups->entered = true;
        while (lookups->held && !lookups->released)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (port)
            return std::vector<SocketAddress> { loopback(*port) };
        error = "released";
        return std::vector<SocketAddress>();
    };
}

// Opens a line on a thread of its own, as the monitor library's threads do, and keeps what
// the opening gave. With ask, an open line then asks for the monitor's status, waiting longer
// than the test would for the reply.
class Opening
{
public:
    Opening(const std::string &host, uint16_t port, HostResolver resolve, bool ask = false)
        : m_thread(QThread::create([this, host, port, resolve, ask] {
            TcpLine line(TcpAddress { host, port }, resolve);
            result = line.open(detail);
            opener = std::this_thread::get_id();
            openAfterwards = line.isOpen();
            opened = result == kMonitorOk;
            if (ask && opened) {
                std::vector<uint8_t> reply;
                result = line.exchange({ kCsafeGetStatus }, true,
                    std::chrono::milliseconds(2 * kThreadWaitMs), reply, detail);
            }
        }))
    {
        m_thread->start();
    }
    bool finish() { return m_thread->wait(kThreadWaitMs); }

    uint16_t result = 0;
    std::string detail;
    std::thread::id opener;
    bool openAfterwards = false;
    std::atomic<bool> opened { false };

private:
    std::unique_ptr<QThread> m_thread;
};

// A serial server that takes one connection and floods it with bytes that form no frame, as fast
// as the connection takes them, until it ends.
class FloodingPeer
{
public:
    FloodingPeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        SocketAddress address = loopback(0);
        socklen_t size = address.length;
        if (m_listener < 0
            || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address.address), size) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address.address), &size)
                != 0)
            return;
        m_port = ntohs(reinterpret_cast<sockaddr_in *>(&address.address)->sin_port);
        m_thread = std::thread([this] { flood(); });
    }
    ~FloodingPeer()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    uint16_t port() const { return m_port; }
    std::size_t sent() const { return m_sent; }

private:
    void flood()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        const std::vector<uint8_t> noise(4096, 'n');
        while (!m_stop) {
            const ssize_t sent = ::send(client, noise.data(), noise.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            m_sent += std::size_t(sent);
        }
        ::close(client);
    }

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop { false };
    std::atomic<std::size_t> m_sent { 0 };
    std::thread m_thread;
};

} // namespace

// A line to a serial server never waits on the system's resolver in the thread that opens it
// (the window's thread not at all), and every wait of an opening gives up once the program is on
// its way out. Each test looks up a host name of its own: an answer serves again for a while.
class TestTcpLine : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void namesAreLookedUpAside_data();
    void namesAreLookedUpAside();
    void interruptionEndsTheWait_data();
    void interruptionEndsTheWait();
    void interruptionEndsAnExchange();
    void windowThreadNeverWaitsForALookup();
    void floodEndsTheWait();
};

void TestTcpLine::cleanup()
{
    // Clears the interruption, as it does at the program's end.
    shutDownMonitorLibrary();
}

void TestTcpLine::namesAreLookedUpAside_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("lookedUp");

    QTest::newRow("host name") << QByteArray("aside-bridge.test") << true;
    QTest::newRow("address") << QByteArray("127.0.0.1") << false;
}

void TestTcpLine::namesAreLookedUpAside()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, lookedUp);

    const LoopbackServer server(true);
    const auto lookups = std::make_shared<Lookups>();
    Opening opening(host.toStdString(), server.port(), resolver(lookups, server.port()));
    QVERIFY(opening.finish());
    QCOMPARE(opening.result, kMonitorOk);
    QVERIFY(opening.openAfterwards);
    const std::lock_guard lock(lookups->mutex);
    QCOMPARE(lookups->hosts.size(), std::size_t(lookedUp ? 1 : 0));
    if (lookedUp) {
        QCOMPARE(lookups->hosts.front(), host.toStdString());
        QVERIFY(lookups->thread != opening.opener);
    }
}

void TestTcpLine::interruptionEndsTheWait_data()
{
    QTest::addColumn<bool>("lookupHangs");

    QTest::newRow("a lookup that never returns") << true;
    QTest::newRow("a connection that never completes") << false;
}

void TestTcpLine::interruptionEndsTheWait()
{
    QFETCH(bool, lookupHangs);

    const LoopbackServer full(false);
    const auto lookups = std::make_shared<Lookups>();
    const std::string host = lookupHangs ? "hanging-bridge.test" : "127.0.0.1";
    lookups->held = true;
    Opening opening(host, full.port(), resolver(lookups, std::nullopt));
    if (lookupHangs)
        QTRY_VERIFY(lookups->entered);

    interruptMonitorLibrary();
    const bool finished = opening.finish();
    lookups->released = true;
    QVERIFY(finished);
    QCOMPARE(opening.result, kMonitorLinkFailed);
    QVERIFY(!opening.openAfterwards);
    const QByteArray detail = QByteArray::fromStdString(opening.detail);
    QVERIFY2(detail.startsWith("cannot connect to " + QByteArray::fromStdString(host) + ":"
                 + QByteArray::number(full.port()) + ": "),
        detail.constData());
    QVERIFY2(detail.endsWith("given up, the program is ending"), detail.constData());
}

// A monitor that takes the connection and never answers holds the program's way out no longer
// than one slice of the wait for its reply.
void TestTcpLine::interruptionEndsAnExchange()
{
    const LoopbackServer silent(true);
    Opening opening(
        "127.0.0.1", silent.port(), resolver(std::make_shared<Lookups>(), silent.port()), true);
    QTRY_VERIFY(opening.opened);

    interruptMonitorLibrary();
    QVERIFY(opening.finish());
    QCOMPARE(opening.result, kMonitorTimeout);
    const QByteArray detail = QByteArray::fromStdString(opening.detail);
    QVERIFY2(detail.endsWith("the program is ending"), detail.constData());
}

void TestTcpLine::windowThreadNeverWaitsForALookup()
{
    const LoopbackServer server(true);
    const auto lookups = std::make_shared<Lookups>();
    lookups->held = true;
    // This test's own thread is the application's, as the window's is.
    TcpLine line(
        TcpAddress { "window-bridge.test", server.port() }, resolver(lookups, server.port()));
    std::string detail;
    QCOMPARE(line.open(detail), kMonitorLinkFailed);
    QCOMPARE(detail,
        "cannot connect to window-bridge.test:" + std::to_string(server.port())
            + ": looking up window-bridge.test: still under way");
    QTRY_VERIFY(lookups->entered);

    // The lookup ends on its own thread; its answer then serves without another lookup.
    lookups->released = true;
    QTRY_COMPARE(line.open(detail), kMonitorOk);
    QVERIFY(line.isOpen());
    const std::lock_guard lock(lookups->mutex);
    QCOMPARE(lookups->hosts.size(), std::size_t(1));
}

// A peer that floods the line with noise gets no more of the program's memory or time than a
// bounded share: the wait for the reply ends once the noise is more than any reply could bring,
// and says how much was dropped, long before the flood or the wait would end.
void TestTcpLine::floodEndsTheWait()
{
    const FloodingPeer peer;
    QVERIFY(peer.port() != 0);
    Opening opening(
        "127.0.0.1", peer.port(), resolver(std::make_shared<Lookups>(), peer.port()), true);
    QVERIFY(opening.finish());
    QCOMPARE(opening.result, kMonitorGarbled);
    const QByteArray detail = QByteArray::fromStdString(opening.detail);
    QVERIFY2(detail.contains("bytes that form no frame and no reply"), detail.constData());
    QVERIFY2(detail.contains("a flood"), detail.constData());
    // The count of bytes dropped: at least the bound, and no more than the bound and what the
    // socket holds at a time.
    const qsizetype open = detail.lastIndexOf('(');
    const qulonglong dropped
        = detail.mid(open + 1, detail.indexOf(' ', open) - open - 1).toULongLong();
    QVERIFY2(
        dropped >= kCsafeFloodBytes && dropped <= kCsafeFloodBytes + 16 * 1024, detail.constData());
    QVERIFY2(peer.sent() > dropped, qPrintable(QString::number(peer.sent())));
}

QTEST_GUILESS_MAIN(TestTcpLine)
#include "tst_tcpline.moc"
