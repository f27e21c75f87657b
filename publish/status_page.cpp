/*
 * Builds the status page and writes it to disk. status_page_lines lays the page out in a fixed
 * order: the five markers, then the HTML head and body. The colours, the rules and the background
 * come from PageSettings. Each line of the online page reads the address and messages afresh.
 * write_status_page converts each line with to_ansi and joins them with crlf_lines. It then hands
 * the bytes to replace_file, which opens a FileReplacement, writes, syncs and commits in that
 * order. The first errno from any step becomes the returned message.
 */
#include "publish/status_page.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "desktop/ansi_text.h"
#include "desktop/trim.h"
#include "publish/file_replacement.h"

namespace vask {

namespace {

// Opens a FONT tag in the fixed face list. For example, font_line(" FF0000 ", "6") gives
// COLOR="#FF0000" SIZE="6" once the colour is trimmed.
std::string font_line(const std::string& color, const char* size) {
    return std::string("<FONT FACE=\"Verdana, Arial, Helvetica\" COLOR=\"#") + trim_spaces(color) +
           "\" SIZE=\"" + size + "\">";
}

}  // namespace

std::vector<std::string> status_page_lines(PageKind kind, const std::string& user,
                                         const AddressReader& local_address,
                                         const TimeReader& time_and_date,
                                         const PageSettings& settings) {
    const bool online = kind == PageKind::Online;
    std::vector<std::string> lines;
    auto add = [&lines](std::string line) { lines.push_back(std::move(line)); };

    // The markers come before "<HTML>", so a reader finds them without parsing the page.
    add(online ? "<!STATUS=ONLINE>" : "<!STATUS=OFFLINE>");
    {
        // Each call to time_and_date reads the clock again. This read and the one for the "since"
        // line can straddle a tick, so the two need not match.
        auto [time, date] = time_and_date();
        add("<!TIME=" + time + " " + date + ">");
    }
    // The offline page puts the loopback address in the marker and never calls local_address.
    add("<!IP=" + (online ? local_address() : std::string("127.0.0.1")) + ">");
    add("<!USER=" + user + ">");
    add("<!VERSION=2.2>");
    add("<HTML>");
    add("<HEAD>");
    add("</HEAD>");
    // The image name is written unquoted after BACKGROUND=, so a name with blanks inside would
    // split the attribute. The colour form is quoted.
    if (settings.background_image)
        add("<BODY  BACKGROUND=" + trim_spaces(settings.image_file) + ">");
    else
        add("<BODY  BGCOLOR=\"#" + trim_spaces(settings.bg_color) + "\">");
    add("<BASEFONT FACE=\"Verdana, Arial, Helvetica\" COLOR=\"#" + trim_spaces(settings.base_color) +
        "\" SIZE=\"2\">");
    add(font_line(settings.title_color, "6"));
    add("<CENTER>");
    add("<P>" + user + (online ? " is currently online" : " is currently offline"));
    add("</CENTER>");
    add("</FONT>");
    add("<P>");
    // With rules on, a rule sits above and below the "since" block. With rules off, neither
    // appears.
    if (settings.rules) add("<HR>");
    add(font_line(settings.text_color, "2"));
    {
        auto [time, date] = time_and_date();
        add(std::string("<P>") + (online ? "I have been online since: " : "I have been offline since: ") +
            time + " " + date);
    }
    if (online) add("<P>My Current IP Address is: " + local_address());
    add("</FONT>");
    if (settings.rules) add("<HR>");
    // The offline page has no list at all, so its messages are ignored whatever they hold.
    if (online) {
        add("<UL>");
        // The first message leads the list without a bullet of its own.
        if (!settings.messages[0].empty()) {
            add(settings.messages[0]);
            add("<P>");
        }
        // Empty messages leave no trace. With the defaults, message 0 leads, message 1 gets one
        // "<LI>", and messages 2 and 3 are skipped.
        for (size_t i = 1; i < settings.messages.size(); ++i) {
            if (settings.messages[i].empty()) continue;
            add("<LI>");
            add(settings.messages[i]);
            add("<P>");
        }
        add("</UL>");
    }
    add("<P>");
    add("<!--Begin Comment                    -->");
    add(std::string("<!--") + kHomePageAddress + "-->");
    add("<!--This Page was Generated with Vask.exe  -->");
    add(std::string("<!--E-Mail: ") + kContactAddress + "-->");
    add("<!--End Comment                      -->");
    add("</BODY>");
    add("</HTML>");
    return lines;
}

namespace {

// Turns an errno into the system's words, for example ENOENT into "No such file or directory".
std::string reason(int error) { return std::generic_category().message(error); }

// write may write fewer bytes than asked, so the loop carries on from done. An EINTR retries. Any
// other failure returns false with errno still set for the caller to read.
bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Writes bytes to a new file beside target, on the disk, and renames it over
// target. Returns 0 or the errno of the step that failed.
int replace_file(const std::string& target, const std::string& bytes) {
    // Each step runs only if every earlier one returned 0. The first error skips the rest and
    // discards the new file.
    FileReplacement file(nullptr);
    if (int error = file.open(target)) return error;
    // errno is read straight after write_all fails, before any other call can overwrite it.
    int error = write_all(file.fd(), bytes) ? 0 : errno;
    if (!error) error = file.sync();
    if (!error) error = file.commit();
    if (error) file.discard();
    return error;
}

}  // namespace

std::optional<std::string> write_status_page(PageKind kind, const std::string& path,
                                           const std::string& user,
                                           const AddressReader& local_address,
                                           const TimeReader& time_and_date,
                                           const PageSettings& settings) {
    std::vector<std::string> lines =
        status_page_lines(kind, user, local_address, time_and_date, settings);
    // Each line is converted on its own, before the lines are joined.
    for (std::string& line : lines) line = to_ansi(line);
    if (int error = replace_file(path, crlf_lines(lines)))
        return "writing " + path + ": " + reason(error);
    return std::nullopt;
}

}  // namespace vask
