#pragma once
// The TLS layer over a Socket: a TLS client session (OpenSSL 3) run on the
// socket's connection, so that FTP and web fetches can protect what they send.
//
// The socket carries the encrypted bytes; OpenSSL works on memory buffers and
// never touches the descriptor. Every wait for the peer is therefore one of
// the socket's blocking reads or writes, which run the event loop (within the
// socket's time limit): the handshake never blocks the window and needs no
// thread. A handler run during such a wait may end the connection (Cancel, a
// change of page): the waiting call then fails with ECONNABORTED.
//
// The peer is always verified, and nothing turns that off: its certificate
// must chain to an authority of OpenSSL's default verify paths (so
// SSL_CERT_FILE and SSL_CERT_DIR work as in every OpenSSL program) and name
// the host the connection was made to. A host given as a dotted address is
// checked as an address and sent no server name (SNI); a host name goes out as
// the server name. TLS 1.2 is the least version spoken.
//
// Before start() succeeds, and once the session has ended, every call passes
// straight to the socket: one object serves a connection in clear as well,
// byte for byte as the socket alone. While secure, reads and writes carry
// decrypted bytes; data_waiting() and end_of_data() count decrypted bytes and
// the peer's TLS close. Line mode (the socket's binary off when start() ran)
// is kept on the decrypted bytes, with the socket's rules: one read, one line
// with its line end; a line that reaches the buffer size is delivered as it
// is. The socket itself carries binary data while secure.
//
// Closing: disconnect() sends close_notify first. A peer that closes without
// close_notify ends the data all the same (many servers do): the protocol on
// top decides from what it was told was due whether everything arrived;
// closed_cleanly() says which it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/socket.h"

namespace vask {

// A session of an earlier connection, for a later one to the same server to
// resume (FTP data connections resume the control connection's). Opaque.
class TlsSessionTicket;
using TlsSessionRef = std::shared_ptr<const TlsSessionTicket>;

class TlsSocket {
public:
    // Decrypted bytes held for the caller before the next bytes of the
    // socket are taken in (one full record beyond it at most).
    static constexpr std::size_t kPlainBlock = 64 * 1024;

    explicit TlsSocket(Socket& socket);
    ~TlsSocket();
    TlsSocket(const TlsSocket&) = delete;
    TlsSocket& operator=(const TlsSocket&) = delete;

    Socket& socket() { return socket_; }
    const Socket& socket() const { return socket_; }

    // Runs the client handshake on the socket's open connection. host is
    // the name or dotted address the connection was made to, without a port.
    // within_ms bounds the whole handshake (0: only each wait, by the
    // socket's time limit). resume offers a session of an earlier connection.
    // 0 once the peer is verified and the session runs; -1 otherwise, the
    // connection then closed at once (nothing more is sent), error_text()
    // saying why and certificate_failed() whether the certificate was the
    // cause. Bytes the peer sent before the handshake (already received
    // when it starts) are refused: nothing injected ahead of the handshake is
    // ever read as the protected stream.
    int start(const std::string& host, int within_ms = 0, const TlsSessionRef& resume = nullptr);

    // A session runs on the socket's current connection.
    bool secure() const;
    // start() is in its handshake (waiting for the peer).
    bool handshaking() const { return handshaking_; }
    // The running session resumed the one offered to start().
    bool session_reused() const { return reused_; }
    // The newest session the server gave this connection (for resumption by
    // later connections), or null.
    TlsSessionRef session() const { return session_; }
    // The latest failure: OpenSSL's text ("certificate verify failed: unable
    // to get local issuer certificate", "wrong version number", ...), or the
    // system's for a failed socket call. "" when none.
    const std::string& error_text() const { return error_text_; }
    // The latest start() failed on the peer's certificate; its reason alone
    // ("unable to get local issuer certificate", "hostname mismatch").
    bool certificate_failed() const { return certificate_failed_; }
    const std::string& certificate_error() const { return certificate_error_; }
    // The peer ended the session with close_notify (false while it runs, and
    // when the peer just closed the connection).
    bool closed_cleanly() const { return close_notify_received_; }

    // As the socket's, over the decrypted stream while secure.
    bool connected() const { return socket_.connected(); }
    int last_error() const;
    int read(void* buffer, int n);
    int read(std::string& out, int n);
    int write(const void* data, int n);
    int write(std::string_view data);
    // Non-const: decrypts what the socket holds now (never waiting), so that
    // bytes of the protocol alone (session tickets, the peer's close) do not
    // count as data.
    int data_waiting();
    bool end_of_data();
    // Sends close_notify (when the connection can still take it), then
    // disconnects the socket (with its rules); the session ends.
    int disconnect();
    // The end of an upload: sends close_notify, then waits (within_ms at
    // most) for the peer to end the session too, by its close_notify or its
    // close, discarding what arrives; then disconnects. Closing at once
    // could leave bytes of the peer unread (TLS 1.3 session tickets, say),
    // and a close with unread bytes resets the connection, which makes the
    // peer drop the tail of the data it has not read yet. 0, or -1 when the
    // last bytes could not be handed over. Without a session, disconnect().
    int close_gracefully(int within_ms);
    // Closes the socket at once, sending nothing; the session ends.
    int abort();

    // Handshakes made by this process: complete ones and resumed ones
    // (benchmarks count them).
    static std::uint64_t full_handshakes();
    static std::uint64_t resumed_handshakes();

private:
    struct Session;  // the OpenSSL objects of one connection

    int fail(int error, std::string text);
    bool session_current() const;
    void end_session();
    // Hands what OpenSSL wrote to the socket; false when the write failed.
    bool send_output();
    // Decrypts what OpenSSL holds; false on a fatal TLS error.
    bool decrypt_held();
    // Takes what the socket has now, without waiting, and decrypts it.
    void take_in_now();
    // Reads at least one byte from the socket (waiting) into OpenSSL.
    // 1 done, 0 the peer closed, -1 failed (last_error set).
    int receive(std::uint64_t serial);
    int deliver(char* out, int n);
    int handshake(int within_ms, std::uint64_t serial);
    std::string openssl_error(int result);
    void note_session(void* session);
    friend struct TlsSocketCallbacks;

    Socket& socket_;
    std::unique_ptr<Session> session_state_;
    std::uint64_t serial_ = 0;  // counts sessions started and ended
    std::uint64_t connection_ = 0;  // the socket's connection the session runs on
    bool secure_ = false;
    bool handshaking_ = false;
    bool line_mode_ = false;
    bool reused_ = false;
    bool close_notify_received_ = false;
    bool close_notify_sent_ = false;
    bool peer_closed_ = false;  // the connection ended under the session
    int broken_ = 0;            // the connection failed under it (seen without a read)
    bool fatal_ = false;
    int io_depth_ = 0;          // socket calls of this layer that are waiting
    int last_error_ = 0;
    bool own_error_ = false;    // last_error_ is this layer's, not the socket's
    std::string plain_;         // decrypted bytes not yet read
    std::size_t plain_head_ = 0;
    TlsSessionRef session_;
    std::string error_text_;
    bool certificate_failed_ = false;
    std::string certificate_error_;
};

}  // namespace vask
