#!/usr/bin/python3
"""Drives the real program's "Alive" page through the accessibility bus, for
the tests. Run inside a private session bus (dbus-run-session), which also
stands in for the system bus, with DISPLAY set to an X server of the test:

    drive_alive_page.py TIMEDATED_MODE PROGRAM

It starts the accessibility bus, fake_timedated.py in TIMEDATED_MODE, and
PROGRAM without the right to set the clock (setpriv --bounding-set -sys_time
--inh-caps -all), its system bus being this private bus. Then it presses
"Get Time", waits for the answer, and prints what the user would see, one
item a line: "local: ...", "gmt: ...", "panel3: ...", "dialog: ...", and
the fake's "SetTime ..." calls. Everything it started is ended by its pid."""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
MODE, PROGRAM = sys.argv[1], sys.argv[2]
DOTS, WORKING = "." * 13, "Working..."


def wait_for(what, limit=30):
    end = time.time() + limit
    while time.time() < end:
        found = what()
        if found:
            return found
        time.sleep(0.1)
    return None


def nodes(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "vask":
            return app
    return None


def text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return node.name


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            return action.doAction(i)
    return action.doAction(0)


def time_labels(app):
    for node in nodes(app):
        if node.getRoleName() == "panel" and node.name == "Time":
            labels = [child for child in nodes(node) if child.getRoleName() == "label"]
            if len(labels) == 4:
                return labels[1], labels[3]  # after "Local :" and "GMT :"
    return None


def status_panels(app):
    for node in nodes(app):
        labels = [node.getChildAtIndex(i) for i in range(node.childCount)]
        if (len(labels) == 3 and labels[0].getRoleName() == "label"
                and labels[0].name in ("Disconnected", "Connected")):
            return labels
    return None


def main():
    work = tempfile.mkdtemp(prefix="vask-drive-")
    started = []
    try:
        started.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"]))
        calls, ready = os.path.join(work, "calls.log"), os.path.join(work, "ready")
        started.append(subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fake_timedated.py"),
                                         calls, ready, MODE]))
        if not wait_for(lambda: os.path.exists(ready), 20):
            print("error: fake timedated did not start")
            return 1
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"],
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb")
        started.append(subprocess.Popen(["/usr/bin/setpriv", "--bounding-set", "-sys_time",
                                         "--inh-caps", "-all", PROGRAM], env=env))
        app = wait_for(find_app)
        if not app:
            print("error: the program did not appear on the accessibility bus")
            return 1
        button = wait_for(lambda: next((n for n in nodes(app) if n.getRoleName() == "push button"
                                        and n.name == "Get Time"), None))
        labels = wait_for(lambda: time_labels(app))
        if not button or not labels:
            print("error: no \"Get Time\" or time labels")
            return 1
        press(button)
        local, gmt = labels
        wait_for(lambda: text_of(local) not in (DOTS, WORKING))
        print("local: " + text_of(local))
        print("gmt: " + text_of(gmt))
        # A refusal shows in a message box or in the third status panel.
        def report():
            for node in nodes(app):
                if node.getRoleName() in ("dialog", "alert"):
                    texts = [text_of(n) for n in nodes(node)
                             if n.getRoleName() == "label" and text_of(n)]
                    ok = next((n for n in nodes(node) if n.getRoleName() == "push button"), None)
                    return ("dialog", " | ".join(texts), ok)
            panels = status_panels(app)
            if panels and text_of(panels[2]):
                return ("panel3", text_of(panels[2]), None)
            return None
        found = wait_for(report, 5 if MODE == "accept" else 20)
        if found:
            print(found[0] + ": " + found[1])
            if found[2]:
                press(found[2])
        with open(calls) if os.path.exists(calls) else open(os.devnull) as log:
            sys.stdout.write(log.read())
        return 0
    finally:
        for process in reversed(started):
            process.terminate()
        for process in started:
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()


if __name__ == "__main__":
    sys.exit(main())
