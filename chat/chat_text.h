#pragma once
// The chat's texts: the messages as they go on the wire, the time stamp they
// carry, and received bytes turned into text that is safe to show.
//
// Messages are composed from the controls' UTF-8 text and returned as the
// Windows-1252 bytes that are written, each ending in CR LF. The peer parses
// nothing: what is composed here is the whole protocol.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/desktop.h"

namespace vask {

class TextBox;

// The current time in the user's time format, a blank, and the long date:
// "10:15:30 PM Monday, December 16, 1996". UTF-8.
std::string ChatStamp(Desktop& desktop);

// What each message writes, in Windows-1252. `name` is the text of the name
// box, whatever it holds.
std::string greeting_first_message(std::string_view name, std::string_view stamp);
std::string greeting_second_message(std::string_view name, std::string_view local_address);
std::string typed_line_message(std::string_view name, std::string_view line);
std::string hello_message(std::string_view name);
std::string time_message(std::string_view name, std::string_view stamp);
std::string goodbye_message(std::string_view name, std::string_view stamp);

// Bytes from the wire as text to show. Windows-1252 is decoded; CR, LF and
// tab stay; every other control byte (NUL, ESC, DEL, the C1 controls) becomes
// a visible stand-in, so it can neither cut the text nor drive the box:
// 0x00-0x1F as their control pictures (U+2400-U+241F, NUL is "␀"), DEL as
// "␡", and the five C1 controls the code page leaves undefined as U+FFFD.
std::string chat_display_text(std::string_view bytes);

// The receive box keeps at most this much text; older text makes room for
// newer in one cut down to kReceiveKeepBytes, so a cut comes only after half
// the limit of new text and costs about as much as that text did.
constexpr std::size_t kReceiveLimitBytes = 1024 * 1024;
constexpr std::size_t kReceiveKeepBytes = kReceiveLimitBytes / 2;

// Appends text to the box, dropping its oldest text first when the total
// would pass the limit (cut after a line end where one is near, and never
// inside a character), then selects the whole text, which brings its end
// into view.
void append_to_receive_box(TextBox& box, const std::string& text);

// The value of a whole decimal number from min to max, written with digits
// only (no sign, point or blank); nothing for any other text. The port and
// time-out boxes hold such numbers.
std::optional<int> whole_number(std::string_view text, int min, int max);

}  // namespace vask
