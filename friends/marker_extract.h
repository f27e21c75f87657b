#pragma once
// Reading a status page and splitting a page address: pure functions over
// text, used by the friend lookup and by the page check.
//
// A status page carries its values as marker lines such as
// "<!STATUS=ONLINE>"; Extract takes one value out of the whole received text,
// wherever it stands. ExtractHost and ExtractPath split an address written as
// scheme "//" host "/" path; neither looks at the scheme or at a ":port"
// after the host, which stays part of the host.
#include <string>
#include <string_view>

namespace vask {

// The value after the marker name ptAfter in ptBigString, between the
// delimiters ptBegin and ptEnd, without spaces at either end; "" when the
// name or a delimiter is missing. The name is found without regard to letter
// case; the delimiters must match exactly. The value runs from the first
// ptBegin after the start of the name (wherever it is) up to the first ptEnd
// after that. Callers pass "=" and ">"; any text, NULs included, is safe.
std::string Extract(std::string_view ptBigString, std::string_view ptAfter, std::string_view ptBegin,
                    std::string_view ptEnd);

// The part after the first "//" up to the next "/" (or to the end); "" when
// there is no "//".
std::string ExtractHost(std::string_view ptURL);

// The part from the first "/" after the first "//" to the end, that slash
// included; "" when there is no "//" or no "/" after it.
std::string ExtractPath(std::string_view ptURL);

// The text in upper case as Extract compares it: the letters of ASCII and of
// Windows-1252 (UTF-8 encoded), each kept at its length in bytes, so that
// positions in the result are positions in the text.
std::string upper_case_for_search(std::string_view text);

}  // namespace vask
