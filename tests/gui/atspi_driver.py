#!/usr/bin/python3
"""Drives a running program through its accessibility interface (AT-SPI), as
a screen reader or an on-screen keyboard does: no pixel coordinates.

    atspi_driver.py --pid PID COMMAND [COMMAND ...]

Each COMMAND is one argument; its words are separated by "|" (so names may
hold blanks). A control is chosen by a selector "ROLE=NAME", its AT-SPI role
name and its accessible name ("push button=Help", "text=IP Address",
"page tab=About"), optionally "#N" for the N-th match counted from 0. Only
controls that are showing count: a hidden control, or one on a page not
selected, is not found.

    wait|SELECTOR[|SECONDS]       wait until it is showing
    gone|SELECTOR[|SECONDS]       wait until it is no longer showing
    press|SELECTOR                its action "Press" (a button, a page tab)
    action|SELECTOR|ACTION        the named action ("Toggle", "SetFocus", ...)
    text|SELECTOR                 its text (Text interface)
    name|SELECTOR                 its accessible name
    set-text|SELECTOR|TEXT        replaces its text (EditableText interface)
    insert-text|SELECTOR|OFFSET|TEXT
    states|SELECTOR               its states, blank-separated ("checked focusable ...")
    fields                        every showing text box, combo box and list:
                                  ROLE=NAME=LABEL, LABEL the name of the control
                                  it is labelled by ("" when none)
    roles|ROLE                    the names of every showing control of that role
    count|ROLE=NAME               how many controls (showing or not) have that role
                                  and name in the tree

Prints one line per command: "ok" and the result after a tab, or "error"
and a message after a tab, which ends the run (exit status 1). Results are
escaped: backslash, tab, CR and LF as \\\\, \\t, \\r, \\n; lists are joined
with tabs. Waits for the program to appear on the bus (up to 30 s) first.

Needs DBUS_SESSION_BUS_ADDRESS of the session the program runs in, and the
program started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
"""
import argparse
import sys
import time

import pyatspi


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n"))


class Failure(Exception):
    pass


def find_application(pid, limit_s=30.0):
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application going away meanwhile
                pass
        time.sleep(0.1)
    raise Failure(f"no application with process id {pid} on the accessibility bus")


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def walk(node, only_showing=True, depth=0):
    """The node and everything under it, depth first, in the tree's order."""
    if node is None or depth > 64:
        return
    if only_showing and depth > 0 and not showing(node):
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), only_showing, depth + 1)


def parse_selector(selector):
    index = 0
    if "#" in selector:
        selector, number = selector.rsplit("#", 1)
        index = int(number)
    if "=" not in selector:
        raise Failure(f"a selector is ROLE=NAME: {selector!r}")
    role, name = selector.split("=", 1)
    return role, name, index


def find(app, selector, must=True):
    role, name, index = parse_selector(selector)
    matches = [n for n in walk(app) if n.getRoleName() == role and n.name == name]
    if index < len(matches):
        return matches[index]
    if must:
        known = sorted({n.name for n in walk(app) if n.getRoleName() == role})
        raise Failure(f"no showing {role} named {name!r} (#{index}); showing: {known}")
    return None


def wait_for(app, selector, present, limit_s):
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        if (find(app, selector, must=False) is not None) == present:
            return ""
        time.sleep(0.05)
    raise Failure(f"{selector} still {'missing' if present else 'showing'} after {limit_s} s")


def do_action(node, wanted):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, name in enumerate(names):
        if name.lower() == wanted.lower():
            if not action.doAction(i):
                raise Failure(f"action {wanted} refused")
            return ""
    raise Failure(f"no action {wanted}; the control has {names}")


def labelled_by(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets() > 0:
            return relation.getTarget(0).name
    return ""


FIELD_ROLES = ("text", "password text", "combo box", "list")


def fields(app):
    out = []
    for node in walk(app):
        role = node.getRoleName()
        if role not in FIELD_ROLES:
            continue
        parent = node.parent
        # The edit field and the list inside a combo box are the combo box's own.
        if parent is not None and parent.getRoleName() == "combo box":
            continue
        out.append(f"{role}={node.name}={labelled_by(node)}")
    return out


def run(app, words):
    command, args = words[0], words[1:]
    if command in ("wait", "gone"):
        limit = float(args[1]) if len(args) > 1 else 10.0
        return wait_for(app, args[0], command == "wait", limit)
    if command == "press":
        return do_action(find(app, args[0]), "Press")
    if command == "action":
        return do_action(find(app, args[0]), args[1])
    if command == "text":
        text = find(app, args[0]).queryText()
        return text.getText(0, -1)
    if command == "name":
        return find(app, args[0]).name
    if command == "set-text":
        if not find(app, args[0]).queryEditableText().setTextContents(args[1]):
            raise Failure("the text was refused")
        return ""
    if command == "insert-text":
        if not find(app, args[0]).queryEditableText().insertText(int(args[1]), args[2], len(args[2])):
            raise Failure("the text was refused")
        return ""
    if command == "states":
        states = find(app, args[0]).getState().getStates()
        return " ".join(sorted(pyatspi.stateToString(s).replace(" ", "-") for s in states))
    if command == "fields":
        return "\t".join(escape(f) for f in fields(app))
    if command == "roles":
        return "\t".join(escape(n.name) for n in walk(app) if n.getRoleName() == args[0])
    if command == "count":
        role, name, _ = parse_selector(args[0])
        everything = walk(app, only_showing=False)
        return str(sum(1 for n in everything if n.getRoleName() == role and n.name == name))
    raise Failure(f"unknown command {command!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("commands", nargs="+")
    options = parser.parse_args()
    try:
        app = find_application(options.pid)
    except Failure as failure:
        print(f"error\t{escape(str(failure))}", flush=True)
        return 1
    for command in options.commands:
        try:
            result = run(app, command.split("|"))
        except Failure as failure:
            print(f"error\t{escape(str(failure))}", flush=True)
            return 1
        except Exception as failure:  # an interface the control lacks, a bus error
            print(f"error\t{escape(f'{command}: {type(failure).__name__}: {failure}')}", flush=True)
            return 1
        # Already escaped where it is a list.
        print(f"ok\t{result if command.split('|')[0] in ('fields', 'roles') else escape(result)}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
