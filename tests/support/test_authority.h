#pragma once
// A certificate authority made by a test with openssl(1), and server
// certificates it issues (names and IP addresses in subjectAltName), all in
// a folder of the caller's. A test trusts the authority by pointing
// SSL_CERT_FILE at certificate() (TrustedAuthority does so for its life).
//
// Keys are EC P-256: quick to make. No dependency on GoogleTest: a failure
// throws std::runtime_error with openssl's own words.
#include <filesystem>
#include <string>
#include <vector>

namespace vask::test {

struct IssuedCertificate {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM, unencrypted
};

class TestAuthority {
public:
    static constexpr const char* kOpenssl = "/usr/bin/openssl";
    static bool available();

    // Makes the authority's key and self-signed certificate in folder, as
    // files named after `name`.
    TestAuthority(const std::filesystem::path& folder, const std::string& name);

    const std::filesystem::path& certificate() const { return certificate_; }

    // A server certificate for the names and addresses given (the first name
    // or address is also its common name), files named after `file_name`.
    IssuedCertificate issue(const std::string& file_name, const std::vector<std::string>& dns_names,
                            const std::vector<std::string>& ip_addresses = {}) const;

private:
    std::filesystem::path folder_;
    std::string name_;
    std::filesystem::path certificate_;
    std::filesystem::path key_;
};

// SSL_CERT_FILE set to a file for the object's life, then put back.
class TrustedAuthority {
public:
    explicit TrustedAuthority(const std::filesystem::path& certificate_file);
    ~TrustedAuthority();
    TrustedAuthority(const TrustedAuthority&) = delete;
    TrustedAuthority& operator=(const TrustedAuthority&) = delete;

private:
    bool had_ = false;
    std::string before_;
};

}  // namespace vask::test
