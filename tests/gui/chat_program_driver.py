#!/usr/bin/python3
"""Drives the running program's chat through the accessibility bus, as a user
would: the "Chat" tab, a press of "Connect", a click in the send box, "hi"
and Enter typed on the keyboard; then prints the receive box.

Usage: chat_program_driver.py PID
The program (process PID) and this script share DISPLAY and the session bus.
Exit status 0 when the receive box shows the greeting and the typed line.
"""
import sys
import time

import pyatspi

LIMIT = 60.0  # seconds for each step


def log(*parts):
    print(*parts, flush=True)


def wait_for(what, find, limit=LIMIT):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the tree may change under us: look again
            found = None
        if found:
            return found
        time.sleep(0.2)
    raise SystemExit(f"gave up waiting for {what}")


def the_program(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def find_all(root, predicate):
    return pyatspi.utils.findAllDescendants(root, predicate)


def named(role, name):
    return lambda node: node is not None and node.getRole() == role and node.name == name


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "click", "Press", "activate", "switch"):
            action.doAction(i)
            return
    action.doAction(0)


def texts(app):
    """The multi-line text boxes of the window, top to bottom."""
    boxes = find_all(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_TEXT
                     and n.getState().contains(pyatspi.STATE_MULTI_LINE)
                     and n.getState().contains(pyatspi.STATE_SHOWING))
    return sorted(boxes, key=lambda n: n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def click(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1c")


def main():
    pid = int(sys.argv[1])
    app = wait_for("the program on the accessibility bus", lambda: the_program(pid))
    log("found", app.name)

    tab = wait_for("the Chat tab", lambda: find_all(app, named(pyatspi.ROLE_PAGE_TAB, "Chat")))[0]
    press(tab)
    # The "Vask" page has a "Connect" of its own: the one on show.
    def connect_on_show():
        buttons = find_all(app, named(pyatspi.ROLE_PUSH_BUTTON, "Connect"))
        return [n for n in buttons if n.getState().contains(pyatspi.STATE_SHOWING)]
    connect = wait_for("Connect", connect_on_show)[0]
    press(connect)
    wait_for("Disconnect", lambda: find_all(app, named(pyatspi.ROLE_PUSH_BUTTON, "Disconnect")))
    log("connected")

    receive, send = wait_for("the two chat boxes", lambda: texts(app) if len(texts(app)) == 2 else None)
    wait_for("the greeting", lambda: "Say'ing hello at" in text_of(receive))
    wait_for("the send box enabled", lambda: send.getState().contains(pyatspi.STATE_ENABLED))
    click(send)
    wait_for("the send box focused", lambda: send.getState().contains(pyatspi.STATE_FOCUSED), 10)
    pyatspi.Registry.generateKeyboardEvent(0, "hi", pyatspi.KEY_STRING)
    time.sleep(0.3)
    pyatspi.Registry.generateKeyboardEvent(0xff0d, None, pyatspi.KEY_SYM)  # Return
    wait_for("the typed line", lambda: "NoName ... hi\n" in text_of(receive).replace("\r\n", "\n"))
    log("send box after Enter: [" + text_of(send) + "]")
    log("receive box:")
    log(text_of(receive))
    return 0


if __name__ == "__main__":
    sys.exit(main())
