#pragma once
// The text of the settings file: reading one key of the [Startup] section,
// and the file with one key changed. Pure functions over the file's bytes;
// app/settings_store does the file itself.
//
// One key=value a line; keys are compared without letter case (ASCII
// letters). Values are bytes and round-trip exactly. A plain value is
// written bare:
//     Local_File=vask.htm
// A value with blanks at either end, a quote, a backslash, a control byte or
// bytes that are not UTF-8 is written in double quotes with the escapes
// \\ \" \n \r \t and \xHH (any other control byte, and each byte that is not
// part of valid UTF-8); valid UTF-8 stays as it is:
//     Remote_Path="  two leading blanks"
//     httptxtHtmMessage3="line one\r\nline two"
// Read back, blanks around the key and a bare value are ignored, so a
// hand-edited "Key = value" reads as "value"; a bare value is taken
// literally, backslashes included. Of two lines of a key the last counts.
//
// Lines of [Startup] holding a control byte (other than a tab, and the CR of
// a CR LF line end) read as absent and so do lines that are neither
// key=value, comment nor blank.
#include <optional>
#include <string>
#include <string_view>

namespace vask {

// A key that reads back as itself from a "key=value" line: not empty, no
// blanks at either end, no "=" or control byte, not starting with "[", ";"
// or "#".
bool ini_storable_key(std::string_view key);

// The value of key in [Startup], or nothing when it is absent (or its only
// lines are damaged). A byte order mark at the start is skipped.
std::optional<std::string> ini_read_value(std::string_view content, std::string_view key);

// The text with key set to value in [Startup]: the key's first line there is
// replaced and its further lines there dropped; a new key goes after the last
// key of the first [Startup], which is added at the end when the text has
// none. Every line outside [Startup] is kept byte for byte, in place, whatever
// it holds; inside it, comments, blank lines and other keys are kept, damaged
// lines dropped. New lines end as the first [Startup] header does, or
// without one as the text's first line (CR LF or LF). A last line without a
// line end gets one only when something follows it; a CR it ends with counts
// as the start of CR LF. The key must be storable.
std::string ini_write_value(std::string_view content, std::string_view key, std::string_view value);

}  // namespace vask
