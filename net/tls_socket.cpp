/*
 * A TLS client layer over a Socket, using OpenSSL with two memory BIOs so that all network traffic
 * still goes through the Socket. Bytes read from the socket are written into the in BIO, and
 * send_output hands whatever OpenSSL put in the out BIO to socket_.write. start builds the SSL
 * object, sets the name to verify and an optional session to resume, then runs handshake. While
 * the session is current, read, write, data_waiting and end_of_data go through it; otherwise they
 * fall back to the plain socket. Decrypted bytes wait in plain_ from plain_head_ on, and deliver
 * hands them out, line by line if the socket was in text mode. serial_ changes at every session
 * end, so a call waiting in the socket can tell that a handler closed or restarted the layer;
 * io_depth_ counts such waits.
 */
#include "net/tls_socket.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "net/resolve.h"

namespace vask {

// Owns one SSL_SESSION reference and frees it on destruction. Copying is deleted so the reference
// is freed exactly once; sharing goes through the shared_ptr that note_session creates.
class TlsSessionTicket {
public:
    explicit TlsSessionTicket(SSL_SESSION* session) : session_(session) {}
    ~TlsSessionTicket() { SSL_SESSION_free(session_); }
    TlsSessionTicket(const TlsSessionTicket&) = delete;
    TlsSessionTicket& operator=(const TlsSessionTicket&) = delete;
    SSL_SESSION* get() const { return session_; }

private:
    SSL_SESSION* session_;
};

struct TlsSocket::Session {
    SSL* ssl = nullptr;
    BIO* in = nullptr;   // bytes from the peer, for OpenSSL to read (owned by ssl)
    BIO* out = nullptr;  // bytes OpenSSL wrote, for the peer (owned by ssl)
    // SSL_free also frees the BIOs once SSL_set_bio has attached them; if creating them fails
    // before that, start frees them itself.
    ~Session() {
        if (ssl) SSL_free(ssl);
    }
};

// OpenSSL calls back into the layer that owns an SSL object.
struct TlsSocketCallbacks {
    // The app data is the TlsSocket that start set. Returning 1 tells OpenSSL that the reference
    // now belongs to note_session's ticket; with no owner, 0 leaves it with OpenSSL.
    static int new_session(SSL* ssl, SSL_SESSION* session) {
        auto* self = static_cast<TlsSocket*>(SSL_get_app_data(ssl));
        if (!self) return 0;
        self->note_session(session);
        return 1;  // the layer keeps the reference
    }
};

namespace {

using Clock = std::chrono::steady_clock;

// Bytes asked of the socket at a time: a whole record at most.
constexpr int kRawRead = 17 * 1024;
// Decrypted bytes taken from OpenSSL at a time.
constexpr std::size_t kDecryptPiece = 16 * 1024;

// Process-wide counts of completed handshakes, full and resumed, incremented in start and read
// through full_handshakes and resumed_handshakes.
std::uint64_t full_count = 0;
std::uint64_t resumed_count = 0;

std::string environment(const char* name) {
    // An unset variable yields "", so unset and empty compare equal in client_context.
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The client context: verification on, the default verify paths, TLS 1.2 at
// least, sessions handed to their connection. Made again when SSL_CERT_FILE
// or SSL_CERT_DIR changed, so that the paths are the ones in force. Kept for
// the life of the process (its connections hold references of their own).
SSL_CTX* client_context() {
    // The context and the certificate paths it was made with persist across calls, so a new
    // context is made only when either variable's value changes.
    static SSL_CTX* context = nullptr;
    static std::string cert_file, cert_dir;
    const std::string file = environment("SSL_CERT_FILE"), dir = environment("SSL_CERT_DIR");
    if (context && file == cert_file && dir == cert_dir) return context;
    SSL_CTX* made = SSL_CTX_new(TLS_client_method());
    if (!made) return nullptr;
    SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
    SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(made);  // a missing store fails every verification later
    // With the internal store off, a session reaches the program only through the new-session
    // callback, and each TlsSocket keeps its own.
    SSL_CTX_set_session_cache_mode(made, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(made, TlsSocketCallbacks::new_session);
    // Errors queued by the setup calls are dropped so they are not reported as the cause of a
    // later, unrelated failure.
    ERR_clear_error();
    if (context) SSL_CTX_free(context);
    context = made;
    cert_file = file;
    cert_dir = dir;
    return context;
}

int remaining_ms(Clock::time_point deadline) {
    // Rounds up, so a deadline 0.2 ms away gives 1 rather than 0; a past deadline gives 0, and the
    // result is clamped to the int range.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 0x7fffffff));
}

}  // namespace

TlsSocket::TlsSocket(Socket& socket) : socket_(socket) {}

TlsSocket::~TlsSocket() = default;

std::uint64_t TlsSocket::full_handshakes() { return full_count; }
std::uint64_t TlsSocket::resumed_handshakes() { return resumed_count; }

// Marks the error as this layer's own, so last_error reports it instead of the socket's until a
// later call clears own_error_.
int TlsSocket::fail(int error, std::string text) {
    last_error_ = error;
    own_error_ = true;
    error_text_ = std::move(text);
    return -1;
}

int TlsSocket::last_error() const { return own_error_ ? last_error_ : socket_.last_error(); }

bool TlsSocket::session_current() const {
    // The session counts only while the very connection start saw is still up; a reconnect changes
    // connection_serial and makes the session stale.
    return secure_ && socket_.connected() && socket_.connection_serial() == connection_;
}

bool TlsSocket::secure() const { return session_current(); }

void TlsSocket::end_session() {
    // Bumping serial_ makes a receive or handshake waiting in the socket stop with ECONNABORTED.
    // Text mode comes back only if start switched it off. session_state_ is kept until the next
    // start replaces it.
    if (!secure_) return;
    secure_ = false;
    ++serial_;
    plain_.clear();
    plain_head_ = 0;
    if (line_mode_) socket_.set_binary(false);
}

void TlsSocket::note_session(void* session) {
    // A later ticket replaces an earlier one, so only the most recent session is offered for
    // resumption.
    session_ = std::make_shared<const TlsSessionTicket>(static_cast<SSL_SESSION*>(session));
}

std::string TlsSocket::openssl_error(int result) {
    std::string text;
    unsigned long code;
    // The first error queued is the cause; the rest only follow from it.
    while ((code = ERR_get_error()) != 0) {
        if (text.empty()) {
            const char* reason = ERR_reason_error_string(code);
            text = reason ? reason : "error " + std::to_string(ERR_GET_REASON(code));
        }
    }
    if (!text.empty()) return text;
    if (session_state_ && SSL_get_error(session_state_->ssl, result) == SSL_ERROR_SYSCALL)
        return "the connection closed unexpectedly";
    return "TLS failure";
}

bool TlsSocket::send_output() {
    BIO* out = session_state_->out;
    // Everything pending goes out in one socket write. io_depth_ marks the wait so take_in_now and
    // disconnect keep out of the stream meanwhile. On failure own_error_ is cleared, so last_error
    // reports the socket's error.
    const std::size_t pending = BIO_ctrl_pending(out);
    if (pending == 0) return true;
    std::string bytes(pending, '\0');
    const int taken = BIO_read(out, bytes.data(), int(pending));
    if (taken <= 0) return true;
    bytes.resize(std::size_t(taken));
    ++io_depth_;
    const int written = socket_.write(bytes);
    --io_depth_;
    if (written < 0) {
        own_error_ = false;
        error_text_ = std::strerror(socket_.last_error());
        return false;
    }
    return true;
}

bool TlsSocket::decrypt_held() {
    SSL* ssl = session_state_->ssl;
    // Pulls plaintext in 16 KiB pieces until kPlainBlock unread bytes are buffered, OpenSSL wants
    // more input, close_notify arrives or a fatal error occurs. A fully consumed buffer is
    // cleared, and a consumed prefix of at least kPlainBlock is erased, so plain_ stays bounded.
    while (!close_notify_received_ && !fatal_ && plain_.size() - plain_head_ < kPlainBlock) {
        if (plain_head_ > 0 && plain_head_ == plain_.size()) {
            plain_.clear();
            plain_head_ = 0;
        } else if (plain_head_ >= kPlainBlock) {
            plain_.erase(0, plain_head_);
            plain_head_ = 0;
        }
        const std::size_t before = plain_.size();
        plain_.resize(before + kDecryptPiece);
        std::size_t got = 0;
        ERR_clear_error();
        const int result = SSL_read_ex(ssl, plain_.data() + before, kDecryptPiece, &got);
        // Grown for the read, then cut back to the bytes actually decrypted, which is 0 on
        // failure.
        plain_.resize(before + (result == 1 ? got : 0));
        if (result == 1) continue;
        const int error = SSL_get_error(ssl, result);
        if (error == SSL_ERROR_WANT_READ) break;
        if (error == SSL_ERROR_ZERO_RETURN) {
            close_notify_received_ = true;
            break;
        }
        fatal_ = true;
        fail(EPROTO, openssl_error(result));
        return false;
    }
    return true;
}

int TlsSocket::receive(std::uint64_t serial) {
    char raw[kRawRead];
    ++io_depth_;
    // One read of up to kRawRead bytes. The serial check comes after it because handlers run
    // during the wait may end the session. The result is 1 for data, 0 for end of stream and -1
    // for an error; the bytes only go into the in BIO, undecrypted.
    const int got = socket_.read(raw, kRawRead);
    --io_depth_;
    if (serial != serial_) return fail(ECONNABORTED, "the connection was closed");
    if (got < 0) {
        own_error_ = false;
        error_text_ = std::strerror(socket_.last_error());
        return -1;
    }
    if (got == 0) {
        peer_closed_ = true;
        return 0;
    }
    BIO_write(session_state_->in, raw, got);
    return 1;
}

void TlsSocket::take_in_now() {
    // A read of this layer waiting in the socket takes the bytes itself.
    if (io_depth_ > 0) return;
    decrypt_held();
    // Drains only what the socket already holds, so data_waiting and end_of_data count decrypted
    // bytes without waiting. Each read is made non-blocking and the previous mode is restored
    // right after it.
    const bool was_blocking = socket_.blocking();
    while (!fatal_ && !close_notify_received_ && !peer_closed_ && broken_ == 0 && plain_.size() - plain_head_ < kPlainBlock &&
           socket_.data_waiting() > 0) {
        char raw[kRawRead];
        socket_.set_blocking(false);
        const int got = socket_.read(raw, kRawRead);
        socket_.set_blocking(was_blocking);
        if (got == 0) peer_closed_ = true;
        // A broken connection (reset) ends the data; the next read fails with its error.
        if (got < 0 && socket_.last_error() != EWOULDBLOCK && socket_.last_error() != EAGAIN)
            broken_ = socket_.last_error();
        if (got <= 0) break;
        BIO_write(session_state_->in, raw, got);
        decrypt_held();
    }
}

int TlsSocket::deliver(char* out, int n) {
    // Returns 0 for "nothing now". In line mode it hands out through the first newline within
    // buffer_size bytes, or buffer_size bytes if no newline appears there: with buffer_size 4 and
    // "abcdef" buffered, it delivers "abcd". A shorter partial line waits for more input unless
    // the stream has ended.
    const std::size_t available = plain_.size() - plain_head_;
    if (available == 0 || n <= 0) return 0;
    const char* begin = plain_.data() + plain_head_;
    std::size_t take = available;
    if (line_mode_) {
        // A line longer than the buffer size is delivered in pieces of it.
        const std::size_t longest = std::size_t(std::max(socket_.buffer_size(), 1));
        const void* end = std::memchr(begin, '\n', std::min(available, longest));
        if (end) take = std::size_t(static_cast<const char*>(end) - begin) + 1;
        else if (available >= longest) take = longest;
        else if (!close_notify_received_ && !peer_closed_ && !fatal_ && broken_ == 0) return 0;  // not complete yet
    }
    // The amount is then capped at n, so a line may also be split by a small caller buffer.
    take = std::min(take, std::size_t(n));
    std::memcpy(out, begin, take);
    plain_head_ += take;
    if (plain_head_ == plain_.size()) {
        plain_.clear();
        plain_head_ = 0;
    }
    return int(take);
}

int TlsSocket::start(const std::string& host, int within_ms, const TlsSessionRef& resume) {
    // Any earlier session and its error state are dropped first, so a failure below reports only
    // this start.
    end_session();
    error_text_.clear();
    certificate_failed_ = false;
    certificate_error_.clear();
    own_error_ = false;
    if (!socket_.connected()) return fail(ENOTCONN, "not connected");
    if (host.empty()) return fail(EINVAL, "no host name to verify");
    // The server speaks only after our hello: whatever came before it was put
    // there by someone else, and must never be read as protected.
    if (socket_.data_waiting() > 0) {
        // Aborted rather than kept: bytes that arrived before our hello would otherwise be handed
        // to OpenSSL or the caller.
        socket_.abort();
        return fail(EPROTO, "data arrived before the TLS handshake");
    }
    SSL_CTX* context = client_context();
    auto state = std::make_unique<Session>();
    state->ssl = context ? SSL_new(context) : nullptr;
    if (!state->ssl) {
        socket_.abort();
        return fail(ENOMEM, openssl_error(0));
    }
    state->in = BIO_new(BIO_s_mem());
    state->out = BIO_new(BIO_s_mem());
    if (!state->in || !state->out) {
        BIO_free(state->in);
        BIO_free(state->out);
        socket_.abort();
        return fail(ENOMEM, "out of memory");
    }
    SSL* ssl = state->ssl;
    SSL_set_bio(ssl, state->in, state->out);
    SSL_set_app_data(ssl, this);
    SSL_set_connect_state(ssl);
    // Wildcards in certificate names must cover a whole label.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    std::uint32_t address = 0;
    bool names_set;
    // A dotted IPv4 host is checked against the certificate's IP addresses and sent without SNI. A
    // name is both sent as SNI and checked against the certificate.
    if (net::parse_dotted(host, address)) {
        names_set = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    } else {
        names_set = SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
    }
    if (!names_set) {
        socket_.abort();
        return fail(EINVAL, "the host name cannot be checked: " + openssl_error(0));
    }
    if (resume) {
        // A copy: OpenSSL marks a TLS 1.3 session it resumed as used up, and
        // the one offered may serve several connections.
        if (SSL_SESSION* copy = SSL_SESSION_dup(resume->get())) {
            SSL_set_session(ssl, copy);
            // SSL_set_session takes its own reference, so the copy is released here.
            SSL_SESSION_free(copy);
        }
    }
    ERR_clear_error();

    session_state_ = std::move(state);
    session_.reset();
    secure_ = true;
    // Recorded so that session_current can detect a reconnect of the socket.
    connection_ = socket_.connection_serial();
    const std::uint64_t serial = ++serial_;
    // Remembers whether the socket was in text mode, for deliver's line splitting and for
    // end_session's restore; the raw socket must be binary for TLS records.
    line_mode_ = !socket_.binary();
    socket_.set_binary(true);
    plain_.clear();
    plain_head_ = 0;
    reused_ = close_notify_received_ = close_notify_sent_ = peer_closed_ = fatal_ = false;
    broken_ = 0;

    handshaking_ = true;
    const int result = handshake(within_ms, serial);
    handshaking_ = false;
    if (result == 0) {
        reused_ = SSL_session_reused(ssl) == 1;
        ++(reused_ ? resumed_count : full_count);
        return 0;
    }
    // Closed meanwhile (Cancel, a change of page): the closer has done all.
    if (serial != serial_) return -1;
    // Saved before end_session and disconnect, which may overwrite the error, and restored after
    // them.
    const int error = last_error();
    const std::string text = error_text_;
    end_session();
    socket_.disconnect();  // hands over the alert OpenSSL may have written, nothing else
    last_error_ = error;
    own_error_ = true;
    error_text_ = text;
    return -1;
}

int TlsSocket::handshake(int within_ms, std::uint64_t serial) {
    // Each pass runs one handshake step and then sends its output, even on failure, so the hello,
    // the finish or an alert goes out. Only SSL_ERROR_WANT_READ keeps the loop going. A within_ms
    // of 0 or less means no deadline.
    const int saved_limit = socket_.time_limit();
    const auto deadline = Clock::now() + std::chrono::milliseconds(within_ms);
    for (;;) {
        SSL* ssl = session_state_->ssl;
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl);
        const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl, result);
        std::string failure;
        if (error != SSL_ERROR_NONE && error != SSL_ERROR_WANT_READ) {
            const long verified = SSL_get_verify_result(ssl);
            if (verified != X509_V_OK) {
                certificate_failed_ = true;
                certificate_error_ = X509_verify_cert_error_string(verified);
            }
            failure = openssl_error(result);
            // A verification failure adds its reason, for example "certificate verify failed:
            // <X509 reason>".
            if (certificate_failed_) failure += ": " + certificate_error_;
        }
        // The hello, the finish, or an alert telling the peer why we stop.
        const bool sent = send_output();
        if (serial != serial_) return fail(ECONNABORTED, "the connection was closed");
        if (!failure.empty()) return fail(EPROTO, failure);
        if (!sent) return -1;
        if (error == SSL_ERROR_NONE) return 0;

        int got;
        if (within_ms > 0) {
            const int left = remaining_ms(deadline);
            if (left == 0) return fail(ETIMEDOUT, "the TLS handshake timed out");
            // The socket's own limit is narrowed to the time left, never widened: saved 10000 ms
            // with 2500 ms left sets 2500, and saved 0 sets the time left.
            socket_.set_time_limit(saved_limit > 0 ? std::min(saved_limit, left) : left);
            got = receive(serial);
            // Restored only while this session still stands; if a closer ended it during the read,
            // the limit is left as the closer set it.
            if (serial == serial_) socket_.set_time_limit(saved_limit);
        } else {
            got = receive(serial);
        }
        if (got < 0) {
            if (!own_error_ && socket_.last_error() == ETIMEDOUT) return fail(ETIMEDOUT, "the TLS handshake timed out");
            return -1;
        }
        if (got == 0) return fail(ECONNRESET, "the server closed the connection during the TLS handshake");
    }
}

// --- The stream ---

int TlsSocket::read(std::string& out, int n) {
    // Sized to n for the read, then cut to what arrived, which is nothing on an error.
    out.resize(std::size_t(std::max(n, 0)));
    const int got = read(out.data(), n);
    out.resize(std::size_t(std::max(got, 0)));
    return got;
}

int TlsSocket::read(void* buffer, int n) {
    // A stale session is ended here, so after a reconnect the calls go to the plain socket.
    if (secure_ && !session_current()) end_session();
    if (!secure_) {
        own_error_ = false;
        return socket_.read(buffer, n);
    }
    if (n < 0 || (n > 0 && !buffer)) return fail(EINVAL, std::strerror(EINVAL));
    own_error_ = false;
    const std::uint64_t serial = serial_;
    char* out = static_cast<char*>(buffer);
    // Buffered plaintext is delivered before any end or error is reported. When decryption gives
    // nothing new, pending output goes out first, then the call waits for more socket bytes.
    for (;;) {
        const int delivered = deliver(out, n);
        if (delivered > 0 || n == 0) return delivered;
        if (fatal_) return fail(EPROTO, error_text_);
        if (close_notify_received_ || peer_closed_) return 0;
        if (broken_ != 0) return fail(broken_, std::strerror(broken_));
        const std::size_t before = plain_.size() - plain_head_;
        if (!decrypt_held()) return -1;
        if (plain_.size() - plain_head_ != before || close_notify_received_) continue;
        // Something OpenSSL must answer (a key update) goes out first.
        if (!send_output()) return -1;
        if (serial != serial_) return fail(ECONNABORTED, "the connection was closed");
        if (receive(serial) < 0) return -1;
    }
}

int TlsSocket::write(std::string_view data) {
    // Larger sizes cannot be passed as an int count.
    if (data.size() > 0x7fffffff) return fail(EINVAL, std::strerror(EINVAL));
    return write(data.data(), int(data.size()));
}

int TlsSocket::write(const void* data, int n) {
    if (secure_ && !session_current()) end_session();
    if (!secure_) {
        own_error_ = false;
        return socket_.write(data, n);
    }
    if (n < 0 || (n > 0 && !data)) return fail(EINVAL, std::strerror(EINVAL));
    if (fatal_) return fail(EPROTO, error_text_);
    if (close_notify_sent_) return fail(EPIPE, std::strerror(EPIPE));
    own_error_ = false;
    if (n == 0) return 0;
    std::size_t written = 0;
    ERR_clear_error();
    // A memory BIO takes the whole record output at once, so anything short of all n bytes counts
    // as fatal.
    if (SSL_write_ex(session_state_->ssl, data, std::size_t(n), &written) != 1 || written != std::size_t(n)) {
        fatal_ = true;
        return fail(EPROTO, openssl_error(0));
    }
    // Returns n only once the encrypted bytes have been handed to the socket.
    return send_output() ? n : -1;
}

int TlsSocket::data_waiting() {
    if (secure_ && !session_current()) end_session();
    if (!secure_) return socket_.data_waiting();
    take_in_now();
    // Counts decrypted bytes ready to read, not raw socket bytes, and caps the count at INT_MAX.
    return int(std::min<std::size_t>(plain_.size() - plain_head_, 0x7fffffff));
}

bool TlsSocket::end_of_data() {
    if (secure_ && !session_current()) end_session();
    if (!secure_) return socket_.end_of_data();
    take_in_now();
    // True only when all buffered plaintext is consumed and the stream has ended in one of four
    // ways: close_notify, EOF, a fatal TLS error or a broken socket.
    return plain_.size() == plain_head_ && (close_notify_received_ || peer_closed_ || fatal_ || broken_ != 0);
}

int TlsSocket::disconnect() {
    if (secure_ && !session_current()) end_session();
    // close_notify goes out unless the stream cannot take it any more, or a
    // call of this layer is waiting in the middle of a record.
    if (secure_ && !fatal_ && !close_notify_sent_ && !handshaking_ && io_depth_ == 0) {
        close_notify_sent_ = true;
        // Cleared before and after SSL_shutdown so that its queue entries are not reported by a
        // later call.
        ERR_clear_error();
        SSL_shutdown(session_state_->ssl);
        ERR_clear_error();
        send_output();
    }
    end_session();
    return socket_.disconnect();
}

int TlsSocket::close_gracefully(int within_ms) {
    if (secure_ && !session_current()) end_session();
    // Falls back to a plain disconnect whenever close_notify cannot or must not be sent now.
    if (!secure_ || fatal_ || close_notify_sent_ || handshaking_ || io_depth_ > 0) return disconnect();
    close_notify_sent_ = true;
    ERR_clear_error();
    SSL_shutdown(session_state_->ssl);
    ERR_clear_error();
    bool handed_over = send_output();
    const std::uint64_t serial = serial_;
    const int saved_limit = socket_.time_limit();
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(within_ms, 0));
    // Waits for the peer's close_notify, end of stream or an error until the deadline. A negative
    // within_ms gives a deadline of now, so no read is made.
    while (handed_over && !close_notify_received_ && !peer_closed_ && !fatal_ && broken_ == 0) {
        plain_.clear();  // what the peer still sends is of no use now
        plain_head_ = 0;
        const int left = remaining_ms(deadline);
        if (left == 0) break;
        socket_.set_time_limit(left);
        const int got = receive(serial);
        if (serial != serial_) return -1;  // closed meanwhile by a handler
        socket_.set_time_limit(saved_limit);
        // A failed read may be the gathered writes failing: the disconnect reports those.
        if (got <= 0 || !decrypt_held()) break;
    }
    if (serial == serial_) socket_.set_time_limit(saved_limit);
    end_session();
    const int result = socket_.disconnect();
    // Reports -1 when close_notify could not be handed over, otherwise the disconnect's result.
    return handed_over ? result : -1;
}

int TlsSocket::abort() {
    // Ends the session without close_notify, unlike disconnect.
    end_session();
    return socket_.abort();
}

}  // namespace vask
