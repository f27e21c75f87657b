#!/usr/bin/python3
"""A DNS server for one test, on UDP port 53 of a loopback address:

    scripted_dns_server.py ADDRESS NAME=DOTTED...

A queries for a NAME of the table get its address; any other name gets
"no such name" (NXDOMAIN)."""
import socket
import struct
import sys


def main():
    address = sys.argv[1]
    table = dict(arg.lower().split("=", 1) for arg in sys.argv[2:])
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((address, 53))
    while True:
        query, peer = server.recvfrom(512)
        if len(query) < 12:
            continue
        ident = struct.unpack(">H", query[:2])[0]
        labels, i = [], 12
        while i < len(query) and query[i] != 0:
            length = query[i]
            labels.append(query[i + 1:i + 1 + length].decode("ascii", "replace"))
            i += 1 + length
        i += 1
        if i + 4 > len(query):
            continue
        qtype = struct.unpack(">H", query[i:i + 2])[0]
        question = query[12:i + 4]
        name = ".".join(labels).lower()
        answers = b""
        if name in table:
            rcode = 0
            if qtype == 1:
                answers = struct.pack(">HHHIH", 0xC00C, 1, 1, 60, 4) + socket.inet_aton(table[name])
        else:
            rcode = 3
        header = struct.pack(">HHHHHH", ident, 0x8180 | rcode, 1, 1 if answers else 0, 0, 0)
        server.sendto(header + question + answers, peer)


if __name__ == "__main__":
    main()
