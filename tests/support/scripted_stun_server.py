#!/usr/bin/python3
"""A STUN server for the tests that answers as a script says, so that every
rule of the client's answer reading can be broken on purpose.

    scripted_stun_server.py ADDRESS PORT SCRIPT_JSON LOG_FILE

The script is a list with one entry per request received, in order; requests
beyond the list get no answer. Each entry is a list of answers sent in turn
(an empty list: silence). Each answer is an object whose keys change a good
Binding success response (XOR-MAPPED-ADDRESS of the requester's address and
port):
    "delay": seconds to wait first
    "from_other_port": true     sent from another port of the same address
    "address": "a.b.c.d"        the address reported instead of the requester's
    "port": n                   the port reported instead of the requester's
    "xor": false                no XOR-MAPPED-ADDRESS
    "mapped": true              a MAPPED-ADDRESS as well (after the XOR one)
    "attributes": [[type, "hex"], ...]   more attributes, before the address
    "error": [code, "reason"]   an error response with this ERROR-CODE instead
    "wrong_id": true            another transaction id
    "cookie": n                 another magic cookie
    "truncate_attribute": true  the last attribute claims 4 bytes more than there are
    "odd_length": true          two bytes more, counted in the length (not a multiple of 4)
Every request is logged to LOG_FILE as one line: its arrival time (seconds
since the epoch) and its bytes in hex, once it arrived."""
import json
import socket
import struct
import sys
import time

COOKIE = 0x2112A442


def attribute(kind, value):
    padding = (4 - len(value) % 4) % 4
    return struct.pack(">HH", kind, len(value)) + value + b"\0" * padding


def address_value(address, port, xored):
    raw = struct.unpack(">I", socket.inet_aton(address))[0]
    if xored:
        port ^= COOKIE >> 16
        raw ^= COOKIE
    return struct.pack(">BBHI", 0, 1, port, raw)


def answer(request, peer, change):
    transaction = request[8:20] if len(request) >= 20 else bytes(12)
    if change.get("wrong_id"):
        transaction = bytes(b ^ 0x5A for b in transaction)
    body = b""
    for kind, hex_value in change.get("attributes", []):
        body += attribute(kind, bytes.fromhex(hex_value))
    if "error" in change:
        code, reason = change["error"]
        kind = 0x0111
        body += attribute(0x0009, struct.pack(">HBB", 0, code // 100, code % 100) + reason.encode())
    else:
        kind = 0x0101
        address = change.get("address", peer[0])
        port = change.get("port", peer[1])
        if change.get("xor", True):
            body += attribute(0x0020, address_value(address, port, True))
        if change.get("mapped"):
            body += attribute(0x0001, address_value(address, port, False))
    if change.get("truncate_attribute"):
        start = find_last_attribute(body)
        length = struct.unpack(">H", body[start + 2:start + 4])[0] + 4
        body = body[:start + 2] + struct.pack(">H", length) + body[start + 4:]
    if change.get("odd_length"):
        body += b"\0\0"
    cookie = change.get("cookie", COOKIE)
    return struct.pack(">HHI", kind, len(body), cookie) + transaction + body


def find_last_attribute(body):
    at, last = 0, 0
    while at + 4 <= len(body):
        last = at
        length = struct.unpack(">H", body[at + 2:at + 4])[0]
        at += 4 + length + (4 - length % 4) % 4
    return last


def main():
    address, port, script, log_path = sys.argv[1], int(sys.argv[2]), json.loads(sys.argv[3]), sys.argv[4]
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((address, port))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind((address, 0))
    received = 0
    while True:
        request, peer = server.recvfrom(2048)
        with open(log_path, "a") as log:
            log.write("%.6f %s\n" % (time.time(), request.hex()))
        answers = script[received] if received < len(script) else []
        received += 1
        for change in answers:
            if change.get("delay"):
                time.sleep(change["delay"])
            (other if change.get("from_other_port") else server).sendto(answer(request, peer, change), peer)


if __name__ == "__main__":
    main()
