// Making connections: connect, listen, accept, attach, and the addresses a
// connected socket reports.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "desktop/poll_loop.h"
#include "net/socket.h"
#include "support/fake_name_lookup.h"
#include "tests/net/loopback_peer.h"

namespace vask {
namespace {

using test::Fd;
using test::kLoopback;
using test::PlainListener;

// Builds the expected data-port text for a listener on loopback: the four address parts, then the
// port's high and low byte. For example, port 1025 gives "127,0,0,1,4,1", since 1025 / 256 = 4 and
// 1025 % 256 = 1.
std::string data_port(int port) {
    return "127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

// With the socket left blocking, connect returns only once the connection is up. The state and
// both ends' addresses can therefore be checked at once, before the plain listener has even
// accepted.
TEST(SocketConnect, BlockingConnectReachesTheListener) {
    PollLoop loop;
    PlainListener listener;
    Socket socket(loop);
    ASSERT_EQ(socket.connect(kLoopback, listener.port()), 0) << socket.last_error();
    EXPECT_TRUE(socket.connected());
    EXPECT_FALSE(socket.listening());
    EXPECT_EQ(socket.peer_address(), "127.0.0.1");
    EXPECT_EQ(socket.peer_port(), listener.port());
    EXPECT_EQ(socket.local_address(), "127.0.0.1");

    Fd peer = listener.accept();
    ASSERT_TRUE(peer);
    // Ties the accepted descriptor to this socket: the port port_of reports for the accepted end,
    // with true as its second argument, must equal the socket's own local port.
    EXPECT_EQ(test::port_of(peer.get(), true), socket.local_port());
    // A connect without arguments on a connected socket fails with EISCONN instead of opening a
    // second connection.
    EXPECT_EQ(socket.connect(), -1);
    EXPECT_EQ(socket.last_error(), EISCONN);
}

TEST(SocketConnect, RefusedBlockingConnect) {
    PollLoop loop;
    Socket socket(loop);
    // The test expects nothing to listen on the port from test::closed_port, so the blocking
    // connect must end with -1 and ECONNREFUSED.
    EXPECT_EQ(socket.connect(kLoopback, test::closed_port()), -1);
    EXPECT_EQ(socket.last_error(), ECONNREFUSED);
    EXPECT_FALSE(socket.connected());
    EXPECT_FALSE(socket.connecting());
    // After the refusal the socket is neither connected nor connecting, and it reports end of
    // data.
    EXPECT_TRUE(socket.end_of_data());
}

TEST(SocketConnect, RefusedNonBlockingConnectNeverReportsAConnection) {
    PollLoop loop;
    Socket socket(loop);
    socket.set_blocking(false);
    int connections = 0;
    socket.on_connected = [&](int) { ++connections; };
    // Non-blocking, connect may return 0 with the attempt still running, or -1 if the refusal came
    // at once; the test accepts both.
    int result = socket.connect(kLoopback, test::closed_port());
    // Refused at once or after the loop has run: either way the same end.
    loop.wait_until([&] { return !socket.connecting(); }, 5000);
    EXPECT_TRUE(result == 0 || result == -1);
    EXPECT_EQ(socket.last_error(), ECONNREFUSED);
    EXPECT_FALSE(socket.connected());
    // Runs any callbacks still queued, so that an on_connected delivered late would still be
    // counted before the check.
    loop.do_events();
    EXPECT_EQ(connections, 0);
}

TEST(SocketConnect, ConnectNeedsAHostAndPort) {
    test::FakeNameLookup resolver;  // knows no name: this machine's DNS plays no part
    PollLoop loop;
    Socket no_host(loop);
    // A port without a host here, and a host without a port below: both make the argument-less
    // connect fail with EDESTADDRREQ.
    no_host.set_remote_port(21);
    EXPECT_EQ(no_host.connect(), -1);
    EXPECT_EQ(no_host.last_error(), EDESTADDRREQ);

    Socket no_port(loop);
    no_port.set_remote_host(kLoopback);
    EXPECT_EQ(no_port.connect(), -1);
    EXPECT_EQ(no_port.last_error(), EDESTADDRREQ);

    Socket unknown(loop);
    // The fake lookup cannot resolve the name, and connect reports that as EHOSTUNREACH.
    EXPECT_EQ(unknown.connect("no-such-host.invalid", 80), -1);
    EXPECT_EQ(unknown.last_error(), EHOSTUNREACH);
    EXPECT_FALSE(unknown.connected());
}

TEST(SocketConnect, ConnectBindsTheLocalPortWhenOneIsSet) {
    PollLoop loop;
    PlainListener listener;
    // A port from test::closed_port is reused here as a free local port to bind; the accepted end
    // must then see the connection coming from it.
    int port = test::closed_port();
    Socket socket(loop);
    socket.set_bind_address(kLoopback);
    socket.set_local_port(port);
    ASSERT_EQ(socket.connect(kLoopback, listener.port()), 0) << socket.last_error();
    Fd peer = listener.accept();
    EXPECT_EQ(test::port_of(peer.get(), true), port);
}

TEST(SocketListen, BlockingAcceptTurnsTheListenerIntoTheConnection) {
    PollLoop loop;
    Socket socket(loop);
    socket.set_bind_address(kLoopback);
    // Local port 0 lets the system choose. After listen, local_port reports the chosen port, hence
    // the check that it is above 0.
    socket.set_local_port(0);
    ASSERT_EQ(socket.listen(), 0) << socket.last_error();
    EXPECT_TRUE(socket.listening());
    const int port = socket.local_port();
    ASSERT_GT(port, 0);

    Fd client = test::plain_connect(port);
    ASSERT_TRUE(client);
    // The blocking accept turns this same object into the connection: it reports connected, stops
    // listening, and its port takes no further clients.
    ASSERT_EQ(socket.accept(), 0) << socket.last_error();
    EXPECT_TRUE(socket.connected());
    EXPECT_FALSE(socket.listening());
    EXPECT_EQ(socket.peer_port(), test::port_of(client.get()));
    // The listener is gone with it: nobody else gets in.
    EXPECT_FALSE(test::plain_connect(port));

    ASSERT_TRUE(test::send_all(client.get(), "ping"));
    std::string got;
    // read takes at most 16 bytes here and returns the count it stored, 4 for "ping".
    EXPECT_EQ(socket.read(got, 16), 4);
    EXPECT_EQ(got, "ping");
}

TEST(SocketListen, AcceptNeedsAListener) {
    PollLoop loop;
    Socket socket(loop);
    // accept on a socket that never listened fails with EINVAL.
    EXPECT_EQ(socket.accept(), -1);
    EXPECT_EQ(socket.last_error(), EINVAL);
}

TEST(SocketListen, ListeningAgainStartsOverAndStopListeningCloses) {
    PollLoop loop;
    Socket socket(loop);
    socket.set_bind_address(kLoopback);
    ASSERT_EQ(socket.listen(), 0);
    const int first = socket.local_port();
    // Listening again on the same object drops the first listener and opens a new one, so the port
    // taken in first refuses connections.
    ASSERT_EQ(socket.listen(), 0) << socket.last_error();
    EXPECT_TRUE(socket.listening());
    EXPECT_FALSE(test::plain_connect(first)) << "the first listener was closed";
    EXPECT_EQ(socket.stop_listening(), 0);
    EXPECT_FALSE(socket.listening());
    // stop_listening on a socket that no longer listens still returns 0.
    EXPECT_EQ(socket.stop_listening(), 0);
}

TEST(SocketListen, ListenOnAPortInUseFails) {
    PollLoop loop;
    Socket first(loop), second(loop);
    first.set_bind_address(kLoopback);
    ASSERT_EQ(first.listen(), 0);
    second.set_bind_address(kLoopback);
    // The second socket asks for the port the first already holds on the same address, so listen
    // fails with EADDRINUSE and the socket stays not listening.
    second.set_local_port(first.local_port());
    EXPECT_EQ(second.listen(), -1);
    EXPECT_EQ(second.last_error(), EADDRINUSE);
    EXPECT_FALSE(second.listening());
}

TEST(SocketListen, DataPortArgumentNamesTheListeningPort) {
    PollLoop loop;
    Socket data(loop);
    // With no listener there is no port to announce, so the argument is empty.
    EXPECT_EQ(data.data_port_argument(), "");
    data.set_bind_address(kLoopback);
    ASSERT_EQ(data.listen(), 0);
    EXPECT_EQ(data.data_port_argument(), data_port(data.local_port()));

    // Bound to any address, the listener announces the control connection's.
    PlainListener server;
    Socket control(loop);
    ASSERT_EQ(control.connect(kLoopback, server.port()), 0);
    Socket any(loop);
    any.set_bind_address("0.0.0.0");
    ASSERT_EQ(any.listen(), 0);
    EXPECT_EQ(any.data_port_argument(control), data_port(any.local_port()));
}

TEST(SocketListen, NonBlockingListenerHandsOutConnectionsToAttach) {
    PollLoop loop;
    // The second constructor argument is the index passed to the callbacks. The listener reports
    // 0, and each element gets its position in elements plus one, so data on the second connection
    // arrives with index 2.
    Socket listener(loop, 0);
    listener.set_blocking(false);
    listener.set_bind_address(kLoopback);
    std::vector<std::unique_ptr<Socket>> elements;
    std::vector<std::string> events;
    // Each pending connection is handed out as a descriptor. The handler makes a new non-blocking
    // socket and attaches the descriptor to it, while the listener goes on listening.
    listener.on_connection_pending = [&](int index, int handle) {
        events.push_back("pending " + std::to_string(index));
        auto element = std::make_unique<Socket>(loop, int(elements.size()) + 1);
        element->set_blocking(false);
        // The callback captures the raw pointer because the unique_ptr is moved into elements
        // right after; the object itself keeps its address.
        element->on_data_arrived = [&events, raw = element.get()](int index, int count) {
            std::string got;
            raw->read(got, count);
            events.push_back("data " + std::to_string(index) + " " + got);
        };
        EXPECT_EQ(element->attach(handle), 0) << element->last_error();
        elements.push_back(std::move(element));
    };
    ASSERT_EQ(listener.listen(), 0);

    Fd first = test::plain_connect(listener.local_port());
    Fd second = test::plain_connect(listener.local_port());
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(loop.wait_until([&] { return elements.size() == 2; }, 5000));
    EXPECT_TRUE(listener.listening()) << "the listener keeps listening";
    EXPECT_TRUE(elements[0]->connected());
    EXPECT_EQ(elements[0]->peer_address(), "127.0.0.1");
    EXPECT_EQ(elements[0]->peer_port(), test::port_of(first.get()));
    EXPECT_EQ(elements[1]->peer_port(), test::port_of(second.get()));

    test::send_all(second.get(), "to two");
    // Two pending events plus one data event: reaching three means the second client's text has
    // been read.
    ASSERT_TRUE(loop.wait_until([&] { return events.size() == 3; }, 5000));
    EXPECT_EQ(events, (std::vector<std::string>{"pending 0", "pending 0", "data 2 to two"}));
}

TEST(SocketListen, ConnectionsNobodyTakesAreClosed) {
    PollLoop loop;
    // No handler at all: closed at once.
    auto listener = std::make_unique<Socket>(loop);
    listener->set_blocking(false);
    listener->set_bind_address(kLoopback);
    ASSERT_EQ(listener->listen(), 0);
    Fd unhandled = test::plain_connect(listener->local_port());
    // The loop runs until the client side becomes readable; an empty read up to end of file shows
    // the connection was closed without data.
    loop.wait_until([&] { return test::wait_readable(unhandled.get(), 0); }, 5000);
    EXPECT_EQ(test::recv_until_eof(unhandled.get(), 0), "");

    // A handler that does not attach: closed with the listener.
    int offered = 0;
    listener->on_connection_pending = [&](int, int) { ++offered; };
    Fd ignored = test::plain_connect(listener->local_port());
    ASSERT_TRUE(loop.wait_until([&] { return offered == 1; }, 5000));
    // Offered but not attached, the connection stays with the listener: the client sees nothing
    // readable until the listener is destroyed.
    EXPECT_FALSE(test::wait_readable(ignored.get(), 0)) << "still open while the listener lives";
    listener.reset();
    EXPECT_TRUE(test::wait_readable(ignored.get(), 5000));
    EXPECT_EQ(test::recv_until_eof(ignored.get(), 0), "");
}

// A client on 127.0.0.1 from the given source address.
Fd connect_from(const char* source, int port) {
    Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
    // Port 0 leaves the client port to the system; only the address part is replaced by source.
    sockaddr_in from = test::loopback_address(0);
    inet_pton(AF_INET, source, &from.sin_addr);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return Fd();
    sockaddr_in to = test::loopback_address(port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return Fd();
    return fd;
}

TEST(SocketListen, AListenerTakesOnlyThePeerItAcceptsFrom) {
    PollLoop loop;
    // Both ways of taking a connection are run: a blocking accept on the listener itself, and a
    // handed-out descriptor attached back to the same listener.
    for (bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking accept" : "handed out");
        Socket listener(loop);
        listener.set_blocking(blocking);
        listener.set_bind_address(kLoopback);
        // Three dotted parts are not an address, so the setter refuses it with EINVAL.
        EXPECT_FALSE(listener.set_accept_from("127.0.0"));
        EXPECT_EQ(listener.last_error(), EINVAL);
        ASSERT_TRUE(listener.set_accept_from("127.0.0.7"));
        EXPECT_EQ(listener.accept_from(), "127.0.0.7");
        int handle = -1;
        // The test relies on connections from other peers never reaching this handler; otherwise a
        // stranger's descriptor would be attached below and the peer check would fail.
        listener.on_connection_pending = [&](int, int pending) { handle = pending; };
        ASSERT_EQ(listener.listen(), 0);

        // Strangers come first; each is closed and the listener waits on.
        Fd stranger = connect_from("127.0.0.1", listener.local_port());
        Fd other = connect_from("127.0.0.8", listener.local_port());
        ASSERT_TRUE(stranger && other);
        Fd expected;
        // The expected client is posted to the loop, so it connects only once accept or wait_until
        // runs the loop. In the blocking case this requires accept to keep running the loop while
        // it waits.
        loop.post([&] { expected = connect_from("127.0.0.7", listener.local_port()); });
        if (blocking) {
            ASSERT_EQ(listener.accept(), 0) << listener.last_error();
        } else {
            ASSERT_TRUE(loop.wait_until([&] { return handle >= 0; }, 5000));
            // The listener attaches the handed-out handle itself and so becomes the connection, as
            // the blocking accept does.
            ASSERT_EQ(listener.attach(handle), 0) << listener.last_error();
        }
        EXPECT_EQ(listener.peer_address(), "127.0.0.7");
        EXPECT_EQ(listener.peer_port(), test::port_of(expected.get()));
        // Both strangers must find their connection closed with no data sent.
        for (Fd* closed : {&stranger, &other}) {
            EXPECT_TRUE(test::wait_readable(closed->get(), 5000));
            EXPECT_EQ(test::recv_until_eof(closed->get(), 0), "");
        }
    }
    Socket any(loop);
    EXPECT_EQ(any.accept_from(), "0.0.0.0");  // anyone, unless told otherwise
    // An empty string puts the filter back to any address.
    EXPECT_TRUE(any.set_accept_from(""));
    EXPECT_EQ(any.accept_from(), "0.0.0.0");
}

TEST(SocketAttach, RefusesWhatIsNotAConnectionItMayTake) {
    PollLoop loop;
    // A handle handed out by a listener and already taken by `owner`.
    Socket listener(loop), owner(loop);
    listener.set_blocking(false);
    listener.set_bind_address(kLoopback);
    int owned = -1;
    listener.on_connection_pending = [&](int, int handle) {
        owned = handle;
        owner.attach(handle);
    };
    ASSERT_EQ(listener.listen(), 0);
    Fd caller = test::plain_connect(listener.local_port());
    ASSERT_TRUE(loop.wait_until([&] { return owner.connected(); }, 5000));

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    Fd pipe_read(pipe_ends[0]), pipe_write(pipe_ends[1]);
    Fd unconnected(socket(AF_INET, SOCK_STREAM, 0));
    Fd datagram(socket(AF_INET, SOCK_DGRAM, 0));
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Fd local_a(pair[0]), local_b(pair[1]);

    struct Case {
        const char* what;
        int handle;
        int error;
    };
    // Each case is a descriptor that attach must refuse, with its expected code. The test takes
    // 1000 as a descriptor number the process has not opened.
    const Case cases[] = {
        {"negative", -1, EBADF},
        {"not open", 1000, EBADF},
        {"a pipe", pipe_read.get(), ENOTSOCK},
        {"not connected", unconnected.get(), ENOTCONN},
        {"a datagram socket", datagram.get(), EPROTOTYPE},
        {"a local socket", local_a.get(), EAFNOSUPPORT},
        {"owned by another socket", owned, EBUSY},
    };
    for (const auto& c : cases) {
        // A fresh socket per case keeps one refusal from affecting the next.
        Socket socket(loop);
        EXPECT_EQ(socket.attach(c.handle), -1) << c.what;
        EXPECT_EQ(socket.last_error(), c.error) << c.what;
        EXPECT_FALSE(socket.connected()) << c.what;
    }
    // The refused attempt on its handle left the owner's connection in place.
    EXPECT_TRUE(owner.connected());

    PlainListener server;
    Socket busy(loop);
    ASSERT_EQ(busy.connect(kLoopback, server.port()), 0);
    Fd other = test::plain_connect(server.port());
    // A socket that is already connected refuses any second descriptor with EISCONN, even a valid
    // connected one.
    EXPECT_EQ(busy.attach(other.get()), -1);
    EXPECT_EQ(busy.last_error(), EISCONN);
}

TEST(SocketAttach, TakesOverAConnectedDescriptor) {
    PollLoop loop;
    PlainListener server;
    Fd client = test::plain_connect(server.port());
    Fd accepted = server.accept();
    ASSERT_TRUE(client && accepted);

    Socket socket(loop, 4);
    // release makes the Fd give up the descriptor, so the socket alone closes it.
    ASSERT_EQ(socket.attach(accepted.release()), 0) << socket.last_error();
    EXPECT_TRUE(socket.connected());
    EXPECT_EQ(socket.peer_port(), test::port_of(client.get()));
    ASSERT_EQ(socket.write("over"), 4);
    // Closing the object hands over what it gathered and closes the descriptor it took.
    EXPECT_EQ(socket.disconnect(), 0);
    // Reading "over" up to end of file shows the written text was delivered before the close.
    EXPECT_EQ(test::recv_until_eof(client.get()), "over");
}

TEST(SocketLifetime, DestroyingTheObjectClosesItsConnection) {
    PollLoop loop;
    PlainListener server;
    auto socket = std::make_unique<Socket>(loop);
    ASSERT_EQ(socket->connect(kLoopback, server.port()), 0);
    Fd peer = server.accept();
    // Destroying the object closes its connection: the peer reads end of file with no data.
    socket.reset();
    EXPECT_EQ(test::recv_until_eof(peer.get()), "");
    loop.do_events();  // nothing left on the loop refers to it
}

TEST(SocketLifetime, DisconnectIsAllowedInEveryState) {
    PollLoop loop;
    Socket socket(loop);
    // On a socket that was never used, both disconnect and abort return 0.
    EXPECT_EQ(socket.disconnect(), 0);
    EXPECT_EQ(socket.abort(), 0);
    socket.set_bind_address(kLoopback);
    ASSERT_EQ(socket.listen(), 0);
    // On a listener, disconnect stops listening and clears both addresses and the last error.
    EXPECT_EQ(socket.disconnect(), 0);
    EXPECT_FALSE(socket.listening());
    EXPECT_EQ(socket.local_address(), "");
    EXPECT_EQ(socket.peer_address(), "");
    EXPECT_EQ(socket.last_error(), 0);
}

}  // namespace
}  // namespace vask
