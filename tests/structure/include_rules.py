#!/usr/bin/env python3
"""Fails when an #include line of the core or the desktop program crosses a
forbidden edge. Dependencies run one way:

    desktop/  <-  net/  <-  subsystems  <-  app/main_window  <-  desktop/qt/

- desktop/ (but desktop/qt/) includes nothing of the project outside desktop/;
- net/ includes desktop/ and net/ only;
- a subsystem folder includes desktop/, net/, its own folder, the settings
  headers and the window interface of app/, and another subsystem only
  through that subsystem's public headers;
- only app/main_window.cpp includes the subsystems' classes; the rest of app/
  may use their public headers;
- desktop/qt/ includes desktop/ and the window (app/main_window.h); its main
  also opens the user's settings file (app/settings_store.h).

Run from anywhere: python3 include_rules.py [SOURCE_DIR]
"""
import re
import sys
from pathlib import Path

SUBSYSTEMS = ["publish", "friends", "chat", "alive", "pagecheck", "about"]
# What one subsystem may include of another.
PUBLIC_HEADERS = {
    "about/program_info.h",
    "chat/chat_opener.h",
    "chat/router_address.h",
    "friends/marker_extract.h",
}
SETTINGS_HEADERS = {"app/settings.h", "app/settings_keys.h", "app/settings_loader.h"}
WINDOW_INTERFACE = {"app/shell.h", "app/subsystem.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    parts = path.split("/")
    if parts[0] == "desktop" and len(parts) > 2 and parts[1] == "qt":
        return "desktop/qt"
    return parts[0]


def is_window_interface(header):
    return header in WINDOW_INTERFACE or re.fullmatch(r"app/pages/\w+_controls\.h", header) is not None


def allowed(source, header):
    """None when source may include header, else the rule it breaks."""
    here, there = folder_of(source), folder_of(header)
    if here == "desktop":
        return None if there == "desktop" else "desktop/ includes only desktop/"
    if here == "net":
        return None if there in ("desktop", "net") else "net/ includes only desktop/"
    if here in SUBSYSTEMS:
        if there in ("desktop", "net", here):
            return None
        if header in SETTINGS_HEADERS or is_window_interface(header):
            return None
        if there in SUBSYSTEMS and header in PUBLIC_HEADERS:
            return None
        return f"{here}/ reaches {header}: another subsystem only through its public header, app/ only through the window interface"
    if here == "app":
        if there in SUBSYSTEMS and header not in PUBLIC_HEADERS and source != "app/main_window.cpp":
            return "only app/main_window.cpp includes the subsystems' classes"
        return None if there != "desktop/qt" else "app/ does not include the desktop program"
    if here == "desktop/qt":
        if there in ("desktop", "desktop/qt") or header == "app/main_window.h":
            return None
        if source == "desktop/qt/main.cpp" and header == "app/settings_store.h":
            return None
        return "desktop/qt/ includes desktop/ and app/main_window.h only"
    return None


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    folders = ["desktop", "net", "app"] + SUBSYSTEMS
    broken = []
    for folder in folders:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            source = path.relative_to(root).as_posix()
            for header in INCLUDE.findall(path.read_text(errors="replace")):
                if not (root / header).exists():
                    continue  # a system header spelled with quotes, or a sibling
                why = allowed(source, header)
                if why:
                    broken.append(f"{source}: #include \"{header}\": {why}")
    for line in broken:
        print(line)
    if broken:
        print(f"{len(broken)} forbidden include(s)")
        return 1
    print("include rules hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
