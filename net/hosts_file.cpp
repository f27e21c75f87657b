/*
 * Parses hosts-file text line by line. split_words cuts each line at its first '#' and splits the
 * rest on blanks; the first word becomes the address and the rest its names. read_hosts_file loads
 * a whole file and parses it, and read_hosts_names flattens all names into one list.
 */
#include "net/hosts_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vask::net {

namespace {

// Carriage return counts as blank, which is how a CR LF line loses its CR.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    const size_t end = line.find('#');
    const size_t limit = end == std::string_view::npos ? line.size() : end;
    while (i < limit) {
        while (i < limit && is_blank(line[i])) ++i;
        size_t start = i;
        while (i < limit && !is_blank(line[i])) ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

}  // namespace

std::vector<HostsEntry> parse_hosts_text(std::string_view text) {
    std::vector<HostsEntry> entries;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        auto words = split_words(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (words.empty()) continue;
        HostsEntry entry;
        entry.address = std::move(words.front());
        entry.names.assign(std::make_move_iterator(words.begin() + 1),
                           std::make_move_iterator(words.end()));
        entries.push_back(std::move(entry));
    }
    return entries;
}

int read_hosts_file(const std::string& path, std::vector<HostsEntry>& entries) {
    entries.clear();
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    // Some failed opens leave errno at 0, so ENOENT is returned and a failed open never yields 0.
    if (!in) return errno != 0 ? errno : ENOENT;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return EIO;
    entries = parse_hosts_text(text.view());
    return 0;
}

int read_hosts_names(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    std::vector<HostsEntry> entries;
    int error = read_hosts_file(path, entries);
    for (auto& entry : entries)
        for (auto& name : entry.names) names.push_back(std::move(name));
    return error;
}

}  // namespace vask::net
