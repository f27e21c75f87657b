#pragma once
// A TLS server for the TLS layer's tests: it takes one connection of a plain
// listener on 127.0.0.1 and runs on a thread of its own with blocking
// OpenSSL calls, so the client under test runs on the loop as it would in
// the program. What it does after the handshake is the test's script; what
// it saw (the server name asked for, whether the handshake worked, whether
// the session was resumed) is read once it has ended.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "support/test_authority.h"
#include "tests/net/loopback_peer.h"

namespace vask::test {

// The certificates of the TLS tests, made once per test program (null
// without openssl).
struct TlsTestCertificates {
    TempDir folder;
    std::unique_ptr<TestAuthority> trusted, stranger;
    IssuedCertificate name;       // tls.test
    IssuedCertificate address;    // 127.0.0.1
    IssuedCertificate untrusted;  // tls.test, from an authority nobody trusts
};

inline TlsTestCertificates* tls_test_certificates() {
    static TlsTestCertificates* made = [] {
        if (!TestAuthority::available()) return static_cast<TlsTestCertificates*>(nullptr);
        auto* c = new TlsTestCertificates;
        c->trusted = std::make_unique<TestAuthority>(c->folder.path(), "trusted");
        c->stranger = std::make_unique<TestAuthority>(c->folder.path(), "stranger");
        c->name = c->trusted->issue("name", {"tls.test"});
        c->address = c->trusted->issue("address", {}, {"127.0.0.1"});
        c->untrusted = c->stranger->issue("untrusted", {"tls.test"});
        return c;
    }();
    return made;
}


struct TlsPeerOptions {
    std::string certificate;  // PEM files of the server
    std::string key;
    int max_version = 0;      // 0: OpenSSL's highest; TLS1_1_VERSION for an old server
    int min_version = 0;
    std::string before_handshake;  // sent in clear before the handshake
    bool handshake = true;         // false: only before_handshake, then the script
    int delay_ms = 0;              // a pause before the handshake
    // One server context for several peers, so that sessions resume; null
    // makes one for this peer.
    SSL_CTX* context = nullptr;
};

inline TlsPeerOptions serving(const IssuedCertificate& certificate) {
    TlsPeerOptions options;
    options.certificate = certificate.certificate.string();
    options.key = certificate.key.string();
    return options;
}

// A server context with the certificate and key, sessions cached.
inline SSL_CTX* make_server_context(const TlsPeerOptions& options) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(context, options.certificate.c_str());
    SSL_CTX_use_PrivateKey_file(context, options.key.c_str(), SSL_FILETYPE_PEM);
    if (options.max_version) SSL_CTX_set_max_proto_version(context, options.max_version);
    if (options.min_version) SSL_CTX_set_min_proto_version(context, options.min_version);
    if (options.max_version && options.max_version < TLS1_2_VERSION) SSL_CTX_set_security_level(context, 0);
    static const unsigned char kContextId[] = "vask-test";
    SSL_CTX_set_session_id_context(context, kContextId, sizeof kContextId - 1);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_SERVER);
    return context;
}

class TlsPeer {
public:
    using Script = std::function<void(SSL* ssl, int fd)>;

    TlsPeer(PlainListener& listener, TlsPeerOptions options, Script script)
        : options_(std::move(options)), script_(std::move(script)) {
        // The peer's writes go through OpenSSL's plain write(): a client that
        // has closed already (its session tickets still on the way) must
        // fail them with EPIPE, not end the test program.
        static const bool sigpipe_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
        (void)sigpipe_ignored;
        own_context_ = options_.context == nullptr && options_.handshake;
        context_ = options_.context ? options_.context : options_.handshake ? make_server_context(options_) : nullptr;
        thread_ = std::thread([this, &listener] { run(listener); });
    }
    ~TlsPeer() {
        join();
        if (own_context_) SSL_CTX_free(context_);
    }
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;

    // Waits for the script's end; the results below are read after this.
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    bool handshake_done() const { return handshake_done_; }
    const std::string& server_name() const { return server_name_; }
    bool got_server_name() const { return got_server_name_; }
    bool resumed() const { return resumed_; }

private:
    void run(PlainListener& listener) {
        Fd fd = listener.accept(10000);
        if (!fd) return;
        if (!options_.before_handshake.empty()) send_all(fd.get(), options_.before_handshake);
        if (options_.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.delay_ms));
        if (!options_.handshake) {
            if (script_) script_(nullptr, fd.get());
            return;
        }
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd.get());
        if (SSL_accept(ssl) == 1) {
            handshake_done_ = true;
            resumed_ = SSL_session_reused(ssl) == 1;
            const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
            got_server_name_ = name != nullptr;
            if (name) server_name_ = name;
            if (script_) script_(ssl, fd.get());
        }
        SSL_free(ssl);
        ERR_clear_error();
    }

    TlsPeerOptions options_;
    Script script_;
    SSL_CTX* context_ = nullptr;
    bool own_context_ = false;
    std::thread thread_;
    bool handshake_done_ = false;
    bool got_server_name_ = false;
    std::string server_name_;
    bool resumed_ = false;
};

// Reads from the client until its close_notify (true) or the connection's
// end without one (false), keeping what came.
inline bool read_until_close_notify(SSL* ssl, std::string& received) {
    char buffer[16384];
    for (;;) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got > 0) {
            received.append(buffer, std::size_t(got));
            continue;
        }
        return SSL_get_error(ssl, got) == SSL_ERROR_ZERO_RETURN;
    }
}

inline bool ssl_write_all(SSL* ssl, const std::string& data) {
    return data.empty() || SSL_write(ssl, data.data(), int(data.size())) == int(data.size());
}

}  // namespace vask::test
