#!/usr/bin/env python3
"""A stand-in for the web directory that lists running servers.

Usage: fake_directory.py PORT_FILE RECORD_FILE CONTROL_FILE

Listens on 127.0.0.1 on a free port (written to PORT_FILE once listening)
and appends to RECORD_FILE, for every connection, the request as it came
and its form decoded by urllib.parse.parse_qs:

    OPEN <n>
    PATH <n> <path>
    HEADER <n> <name>: <value>
    BODY <n> <body, escaped as below>
    FIELD <n> <key>=<value, escaped>
    ANSWER <n> <what was sent back>
    CLOSED <n>

Text is written as UTF-8 with backslash, CR and LF escaped (\\\\, \\r, \\n).
How it answers is read from CONTROL_FILE at each connection (key=value
lines): mode=answer (default) sends a header and "ID=<id>\\r\\n" (servers
get server_id, default 17; each new player nick gets 100, 101, ...);
mode=noid answers without an ID line; mode=silent reads the request and
never answers; mode=trickle sends a byte a second and never a line end;
mode=drop closes the connection before reading anything.
"""

import socket
import sys
import threading
import time
import urllib.parse

port_file, record_file, control_file = sys.argv[1:4]
lock = threading.Lock()
counter = [0]
player_ids = {}


def esc(text):
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def record(lines):
    text = "".join(line + "\n" for line in lines)
    with lock:
        with open(record_file, "a", encoding="utf-8") as f:
            f.write(text)


def control():
    values = {"mode": "answer", "server_id": "17"}
    try:
        with open(control_file, encoding="utf-8") as f:
            for line in f:
                if "=" in line:
                    k, v = line.strip().split("=", 1)
                    values[k] = v
    except OSError:
        pass
    return values


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(4096)
        if not piece:
            return None, None, None
        data += piece
    head, rest = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for h in lines[1:]:
        if ":" in h:
            k, v = h.split(":", 1)
            headers[k.strip()] = v.strip()
    length = int(headers.get("Content-Length", "0"))
    while len(rest) < length:
        piece = conn.recv(4096)
        if not piece:
            break
        rest += piece
    return lines, headers, rest[:length]


def serve(conn, n):
    ctl = control()
    mode = ctl["mode"]
    out = ["OPEN %d" % n]
    try:
        if mode == "drop":
            out.append("ANSWER %d (dropped)" % n)
            return
        lines, headers, body = read_request(conn)
        if lines is None:
            return
        out.append("PATH %d %s" % (n, lines[0]))
        for k, v in headers.items():
            out.append("HEADER %d %s: %s" % (n, k, esc(v)))
        text = body.decode("utf-8", errors="replace")
        out.append("BODY %d %s" % (n, esc(text)))
        form = urllib.parse.parse_qs(body.decode("ascii", errors="replace"), keep_blank_values=True,
                                     encoding="utf-8")
        for k, vs in form.items():
            for v in vs:
                out.append("FIELD %d %s=%s" % (n, esc(k), esc(v)))
        record(out)
        out = []
        if mode == "silent":
            # Holds the connection until the client gives up.
            while conn.recv(4096):
                pass
            record(["ANSWER %d (none)" % n])
            return
        if mode == "trickle":
            conn.sendall(b"HTTP/1.0 200 OK\r\n")
            try:
                while True:
                    time.sleep(1.0)
                    conn.sendall(b"x")
            except OSError:
                pass
            record(["ANSWER %d (trickle)" % n])
            return
        reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
        if mode != "noid":
            if "server_update" in lines[0]:
                reply += "ID=%s\r\n" % ctl["server_id"]
            else:
                nick = form.get("Nick", [None])[0]
                if nick is None:
                    # An update carries the id it was given.
                    pid = form.get("ID", ["-1"])[0]
                else:
                    if nick not in player_ids:
                        player_ids[nick] = 100 + len(player_ids)
                    pid = str(player_ids[nick])
                reply += "ID=%s\r\n" % pid
        conn.sendall(reply.encode("ascii"))
        out.append("ANSWER %d %s" % (n, esc(reply)))
    except OSError as e:
        out.append("ANSWER %d (error %s)" % (n, e))
    finally:
        conn.close()
        out.append("CLOSED %d" % n)
        record(out)


def main():
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(16)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(srv.getsockname()[1]))
    import os
    os.rename(port_file + ".tmp", port_file)
    while True:
        conn, _ = srv.accept()
        with lock:
            counter[0] += 1
            n = counter[0]
        threading.Thread(target=serve, args=(conn, n), daemon=True).start()


main()
