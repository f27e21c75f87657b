#pragma once
// Web sites over TLS for the https tests and benchmarks: nginx on port 443
// of a loopback address of its own, with certificates of a test authority
// that this process trusts (SSL_CERT_FILE) for the object's life, and the
// sites' names answered by the test's resolver (never the machine's).
//
//   default.test   the default site: the one a handshake without a server
//                  name reaches; its page says someone else is offline.
//   friend.test    the friend's site, also on port 8443: a status page, and
//                  redirects (relative ones, as nginx sends them with
//                  absolute_redirect off):
//                    /old.htm       301 to /vask.htm
//                    /insecure.htm  302 to http://friend.test/vask.htm
//                    /elsewhere.htm 308 to https://default.test/vask.htm
//                    /r0.htm        five redirects, then /vask.htm
//                    /s0.htm        six redirects, then /vask.htm
//   stranger.test  a site whose certificate comes from an authority nobody
//                  here trusts.
//
// No dependency on GoogleTest: failures to start throw std::runtime_error.
#include <filesystem>
#include <memory>
#include <string>

#include "fake_name_lookup.h"
#include "nginx_server.h"
#include "temp_dir.h"
#include "test_authority.h"

namespace vask::test {

class HttpsSites {
public:
    static constexpr const char* kDefault = "default.test";
    static constexpr const char* kFriend = "friend.test";
    static constexpr const char* kStranger = "stranger.test";
    static constexpr int kOtherPort = 8443;

    // nginx, openssl, and root for the ports.
    static bool available();

    HttpsSites();
    ~HttpsSites();
    HttpsSites(const HttpsSites&) = delete;
    HttpsSites& operator=(const HttpsSites&) = delete;

    const std::string& address() const { return address_; }
    // Writes a file into a site's folder (site: one of the names above).
    void put(const std::string& site, const std::string& name, const std::string& content);
    NginxServer& nginx() { return *nginx_; }
    const TestAuthority& authority() const { return *trusted_; }

private:
    TempDir folder_;
    std::string address_;
    std::unique_ptr<TestAuthority> trusted_, stranger_;
    std::unique_ptr<TrustedAuthority> trust_;
    std::unique_ptr<FakeNameLookup> names_;
    std::unique_ptr<NginxServer> nginx_;
};

}  // namespace vask::test
