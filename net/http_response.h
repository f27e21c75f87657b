#pragma once
// The head of an answer to an HTTP/1.0 request: the status line and the
// header lines up to the empty line that ends them. What follows is the body,
// the page. The https fetches read it; it is a function over bytes, so it
// takes them in whatever pieces they arrive.
//
// An answer that does not start with "HTTP/" has no head: all of it is the
// body (the bare document some servers send). Lines end with LF, a CR before
// it is dropped. The head is bounded (kMaxHeadBytes): a server that never
// ends it cannot fill memory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vask {

class HttpResponseHead {
public:
    static constexpr std::size_t kMaxHeadBytes = 64 * 1024;

    enum class State {
        reading,   // more of the head is due
        complete,  // the empty line arrived: the rest is body
        no_head,   // not an HTTP answer: every byte is body
        too_long,  // the head passed kMaxHeadBytes without ending
    };

    // Takes the next bytes; returns how many of them belong to the head (the
    // rest is body). Nothing is taken once the state is not reading.
    std::size_t feed(std::string_view bytes);

    // The answer ended (the connection closed). A start too short to tell
    // was a bare document after all: the state becomes no_head.
    void end();

    State state() const { return state_; }
    // With no head: the bytes an earlier feed took before that was clear (a
    // first piece of "HTTP/"); they are body.
    std::string_view body_prefix() const { return state_ == State::no_head ? line_ : std::string_view{}; }
    // The status line's code (100 to 999), or 0 when it has none.
    int status() const { return status_; }
    // The first Location header's value, without blanks at either end.
    const std::string& location() const { return location_; }
    // The body's length as Content-Length gives it, when it gives one (two
    // that disagree, or one that is not a number, give none).
    std::optional<std::uint64_t> content_length() const;

    // A status that sends the client elsewhere: 301, 302, 303, 307, 308.
    static bool is_redirect(int status);

private:
    void take_line(std::string_view line);

    State state_ = State::reading;
    std::size_t taken_ = 0;  // bytes of the head so far
    std::string line_;       // the line being received
    bool first_line_ = true;
    int status_ = 0;
    std::string location_;
    bool has_location_ = false;
    std::optional<std::uint64_t> length_;
    bool length_invalid_ = false;
};

}  // namespace vask
