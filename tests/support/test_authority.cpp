/*
 * Uses openssl, run as a child process, to make a self-signed EC P-256 certificate authority in
 * the constructor. issue() then writes an extensions file, makes a server key and signing request,
 * and signs that request with the authority's key. Each openssl call goes through run_openssl,
 * which throws with the full command line and openssl's error output. TrustedAuthority points
 * SSL_CERT_FILE at a certificate for its life, then restores the earlier value or unsets it.
 */
#include "test_authority.h"  // next to this file: the benchmarks build it in too

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "child_process.h"

namespace vask::test {

namespace fs = std::filesystem;

namespace {

void run_openssl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{TestAuthority::kOpenssl};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ChildResult result = run_child(argv, {}, "", 30'000);
    // A run that fails also counts when the child did not exit on its own, not only when it exits
    // with a nonzero status.
    if (!result.exited || result.status != 0) {
        std::string line;
        for (const std::string& word : argv) line += word + " ";
        throw std::runtime_error("openssl failed: " + line + "\n" + result.err);
    }
}

// -nodes leaves the keys unencrypted, so openssl never waits for a passphrase.
const std::vector<std::string> kKeyType{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

}  // namespace

bool TestAuthority::available() { return ::access(kOpenssl, X_OK) == 0; }

TestAuthority::TestAuthority(const fs::path& folder, const std::string& name)
    : folder_(folder), name_(name), certificate_(folder / (name + "-ca.pem")), key_(folder / (name + "-ca.key")) {
    std::vector<std::string> arguments{"req", "-x509"};
    arguments.insert(arguments.end(), kKeyType.begin(), kKeyType.end());
    // The CA:TRUE and keyCertSign extensions let this certificate sign the ones issue() makes.
    arguments.insert(arguments.end(),
                     {"-keyout", key_.string(), "-out", certificate_.string(), "-days", "3", "-subj",
                      "/CN=Vask test authority " + name, "-addext", "basicConstraints=critical,CA:TRUE",
                      "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    run_openssl(arguments);
}

IssuedCertificate TestAuthority::issue(const std::string& file_name, const std::vector<std::string>& dns_names,
                                       const std::vector<std::string>& ip_addresses) const {
    IssuedCertificate issued{folder_ / (file_name + ".pem"), folder_ / (file_name + ".key")};
    const fs::path request = folder_ / (file_name + ".csr");
    const fs::path extensions = folder_ / (file_name + ".ext");
    std::string names;
    for (const std::string& name : dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + name;
    for (const std::string& address : ip_addresses) names += (names.empty() ? "IP:" : ",IP:") + address;
    // The common name is the first DNS name, else the first address, else "none" when both lists
    // are empty.
    const std::string common = !dns_names.empty() ? dns_names[0] : !ip_addresses.empty() ? ip_addresses[0] : "none";
    // The temporary stream is flushed and closed at the end of this statement, before openssl
    // reads the file; the subjectAltName line is left out when there are no names.
    std::ofstream(extensions) << "basicConstraints=CA:FALSE\n"
                                 "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                 "extendedKeyUsage=serverAuth\n"
                              << (names.empty() ? "" : "subjectAltName=" + names + "\n");
    std::vector<std::string> arguments{"req", "-new"};
    arguments.insert(arguments.end(), kKeyType.begin(), kKeyType.end());
    arguments.insert(arguments.end(),
                     {"-keyout", issued.key.string(), "-out", request.string(), "-subj", "/CN=" + common});
    run_openssl(arguments);
    // The counter is shared by every authority in the process, and the process id moves its base:
    // with pid 12345 the first serial is 1001 + 12345 * 1000 = 12346001.
    static int serial = 1000;
    run_openssl({"x509", "-req", "-in", request.string(), "-CA", certificate_.string(), "-CAkey", key_.string(),
                 "-set_serial", std::to_string(++serial + ::getpid() % 100000 * 1000), "-days", "3", "-out",
                 issued.certificate.string(), "-extfile", extensions.string()});
    return issued;
}

TrustedAuthority::TrustedAuthority(const fs::path& certificate_file) {
    // had_ records whether the variable existed, so the destructor can tell an unset variable
    // apart from one set to an empty value.
    if (const char* value = std::getenv("SSL_CERT_FILE")) {
        had_ = true;
        before_ = value;
    }
    ::setenv("SSL_CERT_FILE", certificate_file.c_str(), 1);
}

TrustedAuthority::~TrustedAuthority() {
    if (had_) ::setenv("SSL_CERT_FILE", before_.c_str(), 1);
    else ::unsetenv("SSL_CERT_FILE");
}

}  // namespace vask::test
