#pragma once
// The settings on disk: one INI file per user, section [Startup], one
// key=value a line; app/ini_text says how a value is written and read back,
// and which lines a write keeps.
//
// Reading parses the file anew each time (the file is small and read
// rarely), so two copies of the program see each other's writes at once.
// Readers take no lock: a write replaces the file by rename, so a reader
// sees the old file or the new one, never half of one.
//
// A write takes an exclusive flock on "<file>.lock" beside the file, reads
// the file again, changes only its own key, writes "<file>.tmp" with mode
// 0600, fsyncs it, renames it over the file and fsyncs the folder. Missing
// folders are created with mode 0700. A symbolic link at the file's place
// (dotfile managers keep them) is written through: "<file>" above is the
// link's target, in the target's own folder, and the link stays a link; a
// dangling link gets its target created.
//
// Nothing here ever throws. An unreadable or damaged file, or a damaged
// line, reads as absent keys: ReadSetting gives the default. A write that
// cannot be done is dropped without a word, leaving the file as it was; so
// is a write to a file its owner may not write (the user's "chmod a-w").
// A file larger than 64 MB is not read: it reads as empty, and the first
// write moves it aside to "<file>.damaged-YYYYMMDD-HHMMSS" (mode 0600),
// says so on standard error and starts a new file; it is never written over.
// A key that cannot be written as one (empty, blanks at either end, "=",
// a control byte, or a first character of "[", ";" or "#") is never stored
// and always reads as its default.
#include <filesystem>
#include <string>

#include "app/settings.h"

namespace vask {

class IniSettingsStore : public Settings {
public:
    explicit IniSettingsStore(std::filesystem::path file);

    // ${XDG_CONFIG_HOME:-$HOME/.config}/VASK/VASK.ini. An XDG_CONFIG_HOME
    // that is not an absolute path is ignored, as the XDG rules say; without
    // HOME the password database gives the home folder.
    static std::filesystem::path default_path();

    const std::filesystem::path& path() const { return path_; }

    std::string ReadSetting(const std::string& key, const std::string& default_value) override;
    void WriteSetting(const std::string& key, const std::string& value) override;

private:
    std::filesystem::path path_;
};

}  // namespace vask
