/*
 * Sets up the https test sites: a fresh loopback address on the TLS port, two test authorities in
 * the temp folder, one certificate per site (stranger.test's from the untrusted authority), a
 * folder per site, trust in the trusted authority only, and a fake resolver sending all three
 * names to the address. nginx is started last, once everything it serves exists. Members are
 * destroyed in reverse declaration order, so nginx stops before the trust, the resolver and the
 * authorities go, and folder_ is removed last.
 */
#include "https_sites.h"  // next to this file: the benchmarks build it in too

#include <fstream>
#include <vector>

#include "ftp_server.h"

namespace vask::test {

namespace fs = std::filesystem;

namespace {

std::string redirect(const std::string& from, int code, const std::string& to) {
    // Produces one nginx location line. Its leading spaces match the indentation inside the site's
    // server block.
    return "        location = " + from + " { return " + std::to_string(code) + " " + to + "; }\n";
}

// A chain of `count` redirects from /NAME0.htm to /vask.htm.
std::string chain(const std::string& name, int count) {
    // For example, chain("r", 2) gives /r0.htm → /r1.htm and /r1.htm → /vask.htm; a count of 0
    // gives empty text.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += redirect("/" + name + std::to_string(i) + ".htm", 302,
                         i + 1 < count ? "/" + name + std::to_string(i + 1) + ".htm" : "/vask.htm");
    return text;
}

}  // namespace

bool HttpsSites::available() { return NginxServer::available() && TestAuthority::available(); }

HttpsSites::HttpsSites() {
    address_ = fresh_loopback_address(NginxServer::kTlsPort);
    trusted_ = std::make_unique<TestAuthority>(folder_.path(), "trusted");
    stranger_ = std::make_unique<TestAuthority>(folder_.path(), "stranger");
    const IssuedCertificate default_certificate = trusted_->issue(kDefault, {kDefault});
    const IssuedCertificate friend_certificate = trusted_->issue(kFriend, {kFriend});
    const IssuedCertificate stranger_certificate = stranger_->issue(kStranger, {kStranger});
    for (const char* site : {kDefault, kFriend, kStranger}) fs::create_directories(folder_ / site);
    // Only the trusted authority's certificate is trusted, so a handshake with stranger.test fails
    // verification.
    trust_ = std::make_unique<TrustedAuthority>(trusted_->certificate());
    names_ = std::make_unique<FakeNameLookup>(
        std::map<std::string, std::string>{{kDefault, address_}, {kFriend, address_}, {kStranger, address_}});

    // Only friend.test also listens on kOtherPort. The absolute URLs in /insecure.htm and
    // /elsewhere.htm pass through unchanged, while /old.htm and the chains stay relative.
    const std::string friend_directives =
        "        listen " + address_ + ":" + std::to_string(kOtherPort) + " ssl;\n"
        "        absolute_redirect off;\n" +
        redirect("/old.htm", 301, "/vask.htm") + redirect("/insecure.htm", 302, "http://friend.test/vask.htm") +
        redirect("/elsewhere.htm", 308, "https://default.test/vask.htm") + chain("r", 5) + chain("s", 6);
    std::vector<NginxTlsSite> sites = {
        {kDefault, folder_ / kDefault, default_certificate.certificate, default_certificate.key, ""},
        {kFriend, folder_ / kFriend, friend_certificate.certificate, friend_certificate.key, friend_directives},
        {kStranger, folder_ / kStranger, stranger_certificate.certificate, stranger_certificate.key, ""},
    };
    nginx_ = std::make_unique<NginxServer>(address_, sites);
}

HttpsSites::~HttpsSites() = default;

void HttpsSites::put(const std::string& site, const std::string& name, const std::string& content) {
    // The site's folder exists only for the three names created in the constructor, so any other
    // site makes the write fail silently. An existing file is replaced.
    std::ofstream(folder_ / site / name, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace vask::test
