#pragma once
// The reference the fetch benchmarks measure against: a blocking connect to
// port 80, one write of the request, reads to the end, nothing else.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vask::bench {

// The server's whole answer, read in blocks of `block` bytes; "" when the
// connection or the request failed.
inline std::string plain_fetch(const std::string& address, const std::string& request,
                               std::size_t block = 4096) {
    std::string reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        ::write(fd, request.data(), request.size()) == ssize_t(request.size())) {
        std::vector<char> buffer(block);
        for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
            reply.append(buffer.data(), std::size_t(got));
    }
    if (fd >= 0) ::close(fd);
    return reply;
}

}  // namespace vask::bench
