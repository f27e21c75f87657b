#!/usr/bin/python3
"""Drives the desktop program through the accessibility bus, as a user does
with the mouse: starts it, brings the "Kelu" page to the front, presses the
friend button with the given caption, waits until the status line shows the
expected text, and then reads the X clipboard the way another program does
(xclip), while the program still owns it.

    press_friend_button.py --caption NAME --expect TEXT -- PROGRAM [ARGS...]

Run inside a D-Bus session (dbus-run-session) with DISPLAY set and
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Prints "STATUS <text>" and
"CLIPBOARD <text>"; the program it started is ended by its process id.
"""
import argparse
import subprocess
import sys
import time

import pyatspi


def walk(node, depth=0):
    """Every node under node, depth first."""
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find(root, test):
    for node in walk(root):
        try:
            if test(node):
                return node
        except Exception:
            continue
    return None


def wait_for(get, limit_s, what, child):
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        if child.poll() is not None:
            raise SystemExit("the program ended (status %d) before %s" % (child.returncode, what))
        found = get()
        if found:
            return found
        time.sleep(0.2)
    raise SystemExit("timed out waiting for " + what)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            return action.doAction(i)
    return action.doAction(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--caption", required=True)
    parser.add_argument("--expect", required=True)
    parser.add_argument("program", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    program = [arg for arg in options.program if arg != "--"]

    child = subprocess.Popen(program)
    try:
        def application():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "vask":
                    return app
            return None

        app = wait_for(application, 60, "the program on the accessibility bus", child)
        tab = wait_for(lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB and n.name == "Kelu"),
                       30, "the Kelu tab", child)
        press(tab)
        button = wait_for(
            lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == options.caption
                         and n.getState().contains(pyatspi.STATE_SHOWING)),
            30, "the friend button", child)
        press(button)
        label = wait_for(lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL
                                      and options.expect in (n.name or "")),
                         60, "the result line", child)
        print("STATUS " + label.name, flush=True)
        clip = subprocess.run(["/usr/bin/xclip", "-o", "-selection", "clipboard"],
                              capture_output=True, timeout=20)
        print("CLIPBOARD " + clip.stdout.decode("utf-8", "replace"), flush=True)
    finally:
        child.terminate()
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
