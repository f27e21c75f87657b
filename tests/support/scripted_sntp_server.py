#!/usr/bin/python3
"""A time server for the tests that answers as a script says, so that every
rule of the client's answer check can be broken on purpose.

    scripted_sntp_server.py ADDRESS PORT SCRIPT_JSON LOG_FILE

The script is a list with one entry per request received, in order; requests
beyond the list get no answer. Each entry is a list of answers sent in turn
(an empty list: silence), each answer an object whose keys change a good
answer:
    "delay": seconds to wait first
    "from_other_port": true   sent from another port of the same address
    "length": n               cut to (or padded with zeros to) n bytes
    "leap", "version", "mode", "stratum": header fields (defaults 0, 4, 4, 2)
    "refid": four ASCII letters (a kiss code with stratum 0)
    "originate": "wrong"      not the request's transmit value
    "transmit": 0             a zero transmit timestamp
    "time": unix seconds      the server's time, fixed (default: its clock)
    "to_request": n           answers the n-th request (from 0) instead of this one
Every request is logged to LOG_FILE as one line of hex, once it arrived."""
import json
import socket
import struct
import sys
import time

NTP_TO_UNIX = 2208988800


def ntp(unix_seconds):
    seconds = int(unix_seconds // 1)
    fraction = int((unix_seconds - seconds) * (1 << 32)) & 0xFFFFFFFF
    return ((seconds + NTP_TO_UNIX) % (1 << 32)) << 32 | fraction


def answer(request, change):
    now = change.get("time", time.time())
    originate = request[40:48] if len(request) >= 48 else bytes(8)
    if change.get("originate") == "wrong":
        originate = bytes(b ^ 0x5A for b in originate)
    first = (change.get("leap", 0) << 6) | (change.get("version", 4) << 3) | change.get("mode", 4)
    refid = change.get("refid", "LOCL").encode("ascii")[:4].ljust(4, b"\0")
    transmit = 0 if change.get("transmit") == 0 else ntp(now)
    packet = struct.pack(">BBbbII4s", first, change.get("stratum", 2), 6, -20, 0, 0, refid)
    packet += struct.pack(">Q", ntp(now - 10)) + originate + struct.pack(">QQ", ntp(now), transmit)
    length = change.get("length", 48)
    return packet[:length].ljust(length, b"\0")


def main():
    address, port, script, log_path = sys.argv[1], int(sys.argv[2]), json.loads(sys.argv[3]), sys.argv[4]
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((address, port))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind((address, 0))
    received = []
    while True:
        request, peer = server.recvfrom(2048)
        with open(log_path, "a") as log:
            log.write(request.hex() + "\n")
        received.append(request)
        index = len(received) - 1
        answers = script[index] if index < len(script) else []
        for change in answers:
            if change.get("delay"):
                time.sleep(change["delay"])
            answered = received[change.get("to_request", index)]
            (other if change.get("from_other_port") else server).sendto(answer(answered, change), peer)


if __name__ == "__main__":
    main()
