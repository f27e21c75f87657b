#!/usr/bin/python3
"""A home router's PCP and NAT-PMP server for the tests, answering as a
script says, so that every rule of the clients' answer checks can be broken
on purpose.

    scripted_port_map_server.py ADDRESS PORT SCRIPT_JSON LOG_FILE

Requests are sorted into kinds: "pcp" (a PCP MAP request), "natpmp_address"
(NAT-PMP's external-address request) and "natpmp_map" (its TCP mapping
request); a request with lifetime 0 is of the kind plus "_delete". The script
is an object with a list for each kind: one entry per request of that kind,
in order, each a list of answers sent in turn (an empty list: silence).
Requests beyond their kind's list, or of a kind the script does not name, get
no answer; deletes the script does not name get one good answer. Each answer
is an object whose keys change a good answer:
    "delay": seconds to wait first
    "from_other_port": true   sent from another port of the same address
    "length": n               cut to (or padded with zeros to) n bytes
    "version", "opcode", "result": header fields (a good answer has the
                              request's version, its opcode + 128, result 0)
    "nonce": "wrong"          (PCP) another nonce than the request's
    "external_port": n        default: the port suggested, else the internal one
    "external_address": text  default "203.0.113.77"
    "lifetime": n             default: the lifetime asked for
    "raw": hex                these bytes instead of an answer
Every request is logged to LOG_FILE as one line of hex, once it arrived."""
import json
import socket
import struct
import sys
import time

EPOCH_START = time.monotonic()


def kind_of(request):
    if len(request) >= 24 and request[0] == 2 and request[1] == 1:
        return "pcp" + ("_delete" if struct.unpack(">I", request[4:8])[0] == 0 else "")
    if len(request) >= 2 and request[0] == 0 and request[1] == 0:
        return "natpmp_address"
    if len(request) >= 12 and request[0] == 0 and request[1] == 2:
        return "natpmp_map" + ("_delete" if struct.unpack(">I", request[8:12])[0] == 0 else "")
    return "other"


def mapped(address):
    return bytes(10) + b"\xff\xff" + socket.inet_aton(address)


def answer(request, kind, change):
    if "raw" in change:
        return bytes.fromhex(change["raw"])
    epoch = int(time.monotonic() - EPOCH_START) + 1000
    address = change.get("external_address", "203.0.113.77")
    if kind.startswith("pcp"):
        lifetime = struct.unpack(">I", request[4:8])[0]
        nonce = request[24:36] if len(request) >= 36 else bytes(12)
        if change.get("nonce") == "wrong":
            nonce = bytes(b ^ 0x5A for b in nonce)
        internal, suggested = struct.unpack(">HH", request[40:44]) if len(request) >= 44 else (0, 0)
        packet = struct.pack(">BBBBII", change.get("version", 2), change.get("opcode", 0x81), 0,
                             change.get("result", 0), change.get("lifetime", lifetime), epoch) + bytes(12)
        packet += nonce + bytes([6, 0, 0, 0])
        packet += struct.pack(">HH", internal, change.get("external_port", suggested or internal))
        packet += mapped(address)
        default_length = 60
    elif kind == "natpmp_address":
        packet = struct.pack(">BBHI", change.get("version", 0), change.get("opcode", 128),
                             change.get("result", 0), epoch) + socket.inet_aton(address)
        default_length = 12
    else:
        internal, suggested, lifetime = struct.unpack(">HHI", request[4:12])
        packet = struct.pack(">BBHIHHI", change.get("version", 0), change.get("opcode", 130),
                             change.get("result", 0), epoch, internal,
                             change.get("external_port", suggested or internal),
                             change.get("lifetime", lifetime))
        default_length = 16
    length = change.get("length", default_length)
    return packet[:length].ljust(length, b"\0")


def main():
    address, port, script, log_path = sys.argv[1], int(sys.argv[2]), json.loads(sys.argv[3]), sys.argv[4]
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((address, port))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind((address, 0))
    counts = {}
    while True:
        request, peer = server.recvfrom(2048)
        with open(log_path, "a") as log:
            log.write(request.hex() + "\n")
        kind = kind_of(request)
        index = counts.get(kind, 0)
        counts[kind] = index + 1
        entries = script.get(kind, [[{}]] * 1000 if kind.endswith("_delete") else [])
        for change in entries[index] if index < len(entries) else []:
            if change.get("delay"):
                time.sleep(change["delay"])
            (other if change.get("from_other_port") else server).sendto(answer(request, kind, change), peer)


if __name__ == "__main__":
    main()
