#!/usr/bin/env python3
"""A small HTTP/1.0 server for the tests, on 127.0.0.1 only.

    script_server.py SCRIPT LOGDIR

Binds a port that the system gives, prints its number on a line of its own
and serves until it is ended. Each request's bytes, exactly as they arrived
(the header, a body of its Content-Length and whatever came after it within a
short while), are written to LOGDIR/<n>.req, n counting from 1 in the order
of arrival.

SCRIPT is a JSON list of answers, each an object with
  "target": the request target it answers (as written on the request line;
            a target ending in "*" answers every target it begins), and
  "pieces": what is sent, in order: a string (sent as ISO 8859-1 bytes), a
            number (a pause of so many milliseconds), {"repeat": s, "count": n}
            (s sent n times, in batches of about 64 KB, with a pause of
            "every" milliseconds after each batch when that is given),
            {"file": path} (the bytes of a file) or {"mark": name} (makes
            the empty file LOGDIR/name once all before it was sent, so that a
            test can wait for the bytes to be on their way rather than guess
            how long they take).
An answer may also have
  "closed": a name: once its pieces are sent the answer waits (ten minutes
            at most) until the client closes the connection, and then makes
            the empty file LOGDIR/name (not after the ten minutes); a client that closes while the
            pieces are still being sent makes it at once.
The first answer whose target fits is used; the connection is closed after
its last piece, which ends an HTTP/1.0 body. A request that no answer fits
gets a 404.
"""
import json
import os
import socket
import sys
import threading
import time

lock = threading.Lock()
count = 0


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            try:
                length = int(value.strip())
            except ValueError:
                length = 0
    while len(rest) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        rest += chunk
    # Whatever a client sends after its request is recorded too.
    conn.settimeout(0.05)
    try:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            rest += chunk
    except (socket.timeout, OSError):
        pass
    conn.settimeout(None)
    return head + b"\r\n\r\n" + rest


def find_answer(script, target):
    for answer in script:
        t = answer["target"]
        if t == target or (t.endswith("*") and target.startswith(t[:-1])):
            return answer
    return {"pieces": ["HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nnot found\n"]}


def send_pieces(conn, pieces, logdir):
    for piece in pieces:
        if isinstance(piece, str):
            conn.sendall(piece.encode("latin-1"))
        elif isinstance(piece, (int, float)):
            time.sleep(piece / 1000.0)
        elif "repeat" in piece:
            block = piece["repeat"].encode("latin-1")
            n = piece["count"]
            batch = max(1, 65536 // max(1, len(block)))
            while n > 0:
                k = min(n, batch)
                conn.sendall(block * k)
                n -= k
                if piece.get("every"):
                    time.sleep(piece["every"] / 1000.0)
        elif "mark" in piece:
            open(os.path.join(logdir, piece["mark"]), "wb").close()
        elif "file" in piece:
            with open(piece["file"], "rb") as f:
                while True:
                    block = f.read(1 << 20)
                    if not block:
                        break
                    conn.sendall(block)


def await_close(conn):
    """Reads and drops what the client sends until it closes the connection."""
    conn.settimeout(600)
    while conn.recv(65536):
        pass


def serve(conn, script, logdir):
    global count
    try:
        request = read_request(conn)
        with lock:
            count += 1
            n = count
        with open(os.path.join(logdir, "%d.req" % n), "wb") as f:
            f.write(request)
        line = request.split(b"\r\n", 1)[0].decode("latin-1")
        words = line.split(" ")
        target = words[1] if len(words) > 1 else ""
        answer = find_answer(script, target)
        closed = answer.get("closed")
        try:
            send_pieces(conn, answer["pieces"], logdir)
            if closed:
                await_close(conn)
        except socket.timeout:
            closed = None  # the client never closed
        except OSError:
            pass
        if closed:
            open(os.path.join(logdir, closed), "wb").close()
    except OSError:
        pass
    finally:
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        conn.close()


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        script = json.load(f)
    logdir = sys.argv[2]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, script, logdir), daemon=True).start()


if __name__ == "__main__":
    main()
