/*
 * Makes a TCP listener with a backlog of 0 and fills its accept queue with non-blocking connects
 * that nobody accepts. This stops at the first connect that does not complete within 300 ms, which
 * marks the listener saturated, or after 8 tries.
 */
#include "saturated_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace vask::test {

SaturatedListener::SaturatedListener(std::string address, int port) : address_(std::move(address)) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    // Text that is not an IPv4 address leaves the object with no socket and saturated() false.
    if (inet_pton(AF_INET, address_.c_str(), &where.sin_addr) != 1) return;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listener_, 0) != 0)
        return;
    // Connections nobody accepts fill the queue, until one hangs.
    for (int i = 0; i < 8 && !saturated_; ++i) {
        int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&where), sizeof where);
        pollfd entry{client, POLLOUT, 0};
        // poll returns 1 once the connect completes or fails. A timeout (0) or a poll error counts
        // as a hanging connect.
        saturated_ = ::poll(&entry, 1, 300) != 1;
        // Every filler stays open, including the hanging one, so the queue stays full until the
        // destructor closes them.
        fillers_.push_back(client);
    }
}

SaturatedListener::~SaturatedListener() {
    for (int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

}  // namespace vask::test
