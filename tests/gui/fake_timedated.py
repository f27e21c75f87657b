#!/usr/bin/python3
"""A stand-in for systemd-timedated, run on a private bus by the tests
(dbus-run-session), so that no test can reach the real one:

    fake_timedated.py LOG_FILE READY_FILE MODE

It owns org.freedesktop.timedate1 and answers SetTime(x usec_utc, b relative,
b interactive) by writing "SetTime USEC RELATIVE INTERACTIVE" to LOG_FILE,
then (by MODE): "accept" returns, "slow" returns after 0.3 s, "ntp" refuses
as timedated does while time synchronisation is on, "polkit" refuses as
polkit does, "absent" does not even own the name. Once ready it writes the
bus address to READY_FILE."""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

LOG, READY, MODE = sys.argv[1], sys.argv[2], sys.argv[3]
REFUSALS = {
    "ntp": ("org.freedesktop.timedate1.AutomaticTimeSyncEnabled",
            "Automatic time synchronization is enabled"),
    "polkit": ("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
               "Interactive authentication required."),
}


class TimeDate(dbus.service.Object):
    @dbus.service.method("org.freedesktop.timedate1", in_signature="xbb", out_signature="",
                         async_callbacks=("ok", "fail"))
    def SetTime(self, usec, relative, interactive, ok, fail):
        with open(LOG, "a") as log:
            log.write("SetTime %d %d %d\n" % (usec, bool(relative), bool(interactive)))
        if MODE in REFUSALS:
            name, text = REFUSALS[MODE]
            fail(dbus.exceptions.DBusException(text, name=name))
        elif MODE == "slow":
            GLib.timeout_add(300, lambda: ok() or False)
        else:
            ok()


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
if MODE != "absent":
    name = dbus.service.BusName("org.freedesktop.timedate1", bus)
    TimeDate(bus, "/org/freedesktop/timedate1")
with open(READY + ".tmp", "w") as ready:
    ready.write(os.environ["DBUS_SESSION_BUS_ADDRESS"])
os.rename(READY + ".tmp", READY)
GLib.MainLoop().run()
