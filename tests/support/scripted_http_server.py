#!/usr/bin/python3
"""A scripted web server for the tests: each connection is answered exactly as
its script says, so a test can make a server misbehave in one way.

    scripted_http_server.py --address A --port 80 --script FILE --log FILE

The script is JSON: {"connections": [actions, ...]}, one list of actions per
connection in the order they come; the last list stands for every later
connection. Each action is a list [name, arguments...]; strings are bytes
(JSON \\u00XX for 0x80-0xFF):

    ["request"]             read the request line (up to LF, 64 KiB at most)
    ["send", text]          write text
    ["send_bytewise", text] write text one byte at a time, each on its own
    ["flood", text]         write text again and again until the client closes
    ["sleep", seconds]
    ["reset"]               close with a reset (RST), at once
    ["hold"]                keep the connection open until the client closes

After the last action the server closes its side, then reads until the client
closes (so that everything the client sent is logged), and closes. Each
connection runs on its own thread. The log gets "CONNECT n" when connection n
(from 0) is taken, and "END n " + every byte received on it, escaped
(\\r \\n \\\\ \\xHH), when it has ended.
"""
import argparse
import json
import socket
import struct
import threading
import time

LOG_LOCK = threading.Lock()


def escape(raw):
    out = []
    for byte in raw:
        if byte == 0x5C:
            out.append("\\\\")
        elif byte == 0x0D:
            out.append("\\r")
        elif byte == 0x0A:
            out.append("\\n")
        elif 0x20 <= byte < 0x7F:
            out.append(chr(byte))
        else:
            out.append("\\x%02x" % byte)
    return "".join(out)


def log(path, line):
    with LOG_LOCK, open(path, "a", encoding="ascii") as out:
        out.write(line + "\n")


def drain(conn, received, limit_s):
    """Reads until the client closes (or limit_s passes); keeps what came."""
    conn.settimeout(limit_s)
    try:
        while True:
            data = conn.recv(65536)
            if not data:
                return
            received.extend(data)
    except OSError:
        return


def serve(conn, number, actions, log_path):
    received = bytearray()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    try:
        for action in actions:
            name, args = action[0], action[1:]
            if name == "request":
                conn.settimeout(10)
                while b"\n" not in received and len(received) < 65536:
                    data = conn.recv(4096)
                    if not data:
                        break
                    received.extend(data)
            elif name == "send":
                conn.sendall(args[0].encode("latin-1"))
            elif name == "send_bytewise":
                for byte in args[0].encode("latin-1"):
                    conn.sendall(bytes([byte]))
                    time.sleep(0.0005)
            elif name == "flood":
                chunk = args[0].encode("latin-1") * max(1, 65536 // max(1, len(args[0])))
                conn.settimeout(30)
                while True:
                    conn.sendall(chunk)
            elif name == "sleep":
                time.sleep(float(args[0]))
            elif name == "reset":
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.close()
                return
            elif name == "hold":
                drain(conn, received, None)
                return
            else:
                raise ValueError("unknown action " + name)
        conn.shutdown(socket.SHUT_WR)
        drain(conn, received, 30)
    except OSError:
        pass  # the client went away: that ends the script
    finally:
        try:
            conn.close()
        except OSError:
            pass
        log(log_path, "END %d %s" % (number, escape(bytes(received))))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, default=80)
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    options = parser.parse_args()
    with open(options.script, encoding="utf-8") as source:
        script = json.load(source)
    connections = script.get("connections") or [[["request"], ["send", ""]]]

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((options.address, options.port))
    listener.listen(16)
    number = 0
    while True:
        conn, _ = listener.accept()
        actions = connections[min(number, len(connections) - 1)]
        log(options.log, "CONNECT %d" % number)
        threading.Thread(target=serve, args=(conn, number, actions, options.log), daemon=True).start()
        number += 1


if __name__ == "__main__":
    main()
