#!/usr/bin/env python3
"""A score server for trying the game's score client and for its tests.

Serves "gsi.php" (a finished game's score, kept in a JSON file) and "gdi.php" (the high-score
table, answered as a document in the game's mark-up), on 127.0.0.1. Every request is checked
byte by byte against what the game sends: the request line, the header lines in their order
with LF line ends, the exact body length and the body's fields; a request that differs is
answered 400 and logged. Prints the port it listens on as its first line.

    python3 game/tests/net/score-server.py --port 8080 --store /tmp/scores.json
    RELPRST_SCORE_SERVER=http://127.0.0.1:8080/ build/bin/RELPRST

--capture keeps each request's bytes in a folder (request-<n>.head, .body, and .fault with
the cause when it was refused), and --mode makes every answer fail in one way, for the tests
of the client's error paths; --mode chunked answers as normal, each answer in chunked coding.
"""

import argparse
import html
import json
import os
import random
import re
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HEAD = re.compile(
    rb"POST /(gsi|gdi)\.php\? HTTP/1\.1\n"
    rb"User-Agent: KIV/StreamHTTP 1\.0\n"
    rb"Host: ([^\r\n:]+)\n"
    rb"Content-Type: application/x-www-form-urlencoded\n"
    rb"Content-length: (\d+)\n\n\Z")
UID = re.compile(r"[0-9a-f]{32}\Z")
NUMBER = re.compile(r"[0-9]+\Z")
TOTAL_KEYS = ["child", "cows", "crops", "grown_child", "meat", "spacetruck_time", "spacetruck_use",
              "trees", "wheat", "wood"]
PEAK_KEYS = ["child", "cows", "crops", "grown_child", "meat", "trees", "wheat", "wood"]
MAX_BODY = 2048
TABLE_ROWS = 10

MODES = ["normal", "silent", "slow", "404", "truncated", "garbage", "huge", "nonsense", "hostile",
         "no-length", "negative-length", "chunked", "chunked-cut"]
CHUNK_SIZE = 100


class Recorder:
    """Wraps the request's input and keeps every byte read from it."""

    def __init__(self, stream):
        self.stream = stream
        self.data = bytearray()

    def readline(self, limit=-1):
        line = self.stream.readline(limit)
        self.data += line
        return line

    def read(self, n=-1):
        data = self.stream.read(n)
        self.data += data
        return data

    def __getattr__(self, name):
        return getattr(self.stream, name)


def check_submission(body):
    """The fields of a score in the order the game writes them; returns (fields, fault)."""
    if len(body) > MAX_BODY:
        return None, "body longer than %d characters" % MAX_BODY
    try:
        text = body.decode("ascii")
    except UnicodeDecodeError:
        return None, "body is not ASCII"
    pairs = text.split("&")
    names = [pair.split("=", 1)[0] for pair in pairs]
    if any("=" not in pair for pair in pairs):
        return None, "a field without '='"
    if names[:4] != ["uid", "name", "time", "explored"]:
        return None, "fields do not start uid, name, time, explored: %s" % names[:4]
    values = dict(pair.split("=", 1) for pair in pairs)
    if len(values) != len(pairs):
        return None, "a field appears twice"
    rest = names[4:]
    totals = [n for n in rest if not n.startswith("peak_")]
    peaks = [n[5:] for n in rest if n.startswith("peak_")]
    if rest != totals + ["peak_" + n for n in peaks]:
        return None, "a total after a peak"
    if any(n not in TOTAL_KEYS for n in totals) or totals != sorted(totals):
        return None, "totals not among the known keys in order: %s" % totals
    if any(n not in PEAK_KEYS for n in peaks) or peaks != sorted(peaks):
        return None, "peaks not among the tracked keys in order: %s" % peaks
    if not UID.match(values["uid"]):
        return None, "uid is not 32 lower-case hexadecimal digits"
    for name in ["time", "explored"] + rest:
        if not NUMBER.match(values[name]):
            return None, "%s is not a whole number" % name
    if int(values["explored"]) > 100:
        return None, "explored above 100"
    try:
        decoded = urllib.parse.parse_qs(text, keep_blank_values=True, strict_parsing=True)
    except ValueError as error:
        return None, "the form does not decode: %s" % error
    fields = {name: int(values[name]) for name in ["time", "explored"] + rest}
    fields["uid"] = values["uid"]
    fields["name"] = decoded["name"][0]
    return fields, None


def check_fetch(body):
    text = body.decode("ascii", "replace")
    if not text.startswith("uid=") or not UID.match(text[4:]):
        return None, "body is not uid=<32 lower-case hexadecimal digits>"
    return text[4:], None


def minutes(seconds):
    return "%d:%02d" % (seconds // 60, seconds % 60)


def table_document(scores, uid):
    """The best games, most children first, then the most explored, then the shortest."""
    best = sorted(scores, key=lambda s: (-s.get("child", 0), -s["explored"], s["time"]))[:TABLE_ROWS]
    lines = ["<pml>", "<body>"]
    if not best:
        lines.append('<div class="empty">No scores yet.</div>')
    else:
        lines.append("<table>")
        lines.append('<tr><th>#</th><th class="name">Settler</th><th>Children</th><th>Explored</th>'
                     "<th>Time</th></tr>")
        for rank, score in enumerate(best, 1):
            mine = ' class="mine"' if score["uid"] == uid else ""
            lines.append('<tr%s><td>%d</td><td class="name">%s</td><td>%d</td><td>%d%%</td><td>%s</td></tr>' % (
                mine, rank, html.escape(score["name"]), score.get("child", 0), score["explored"],
                minutes(score["time"])))
        lines.append("</table>")
    lines += ["</body>", "</pml>", ""]
    return "\n".join(lines).encode("utf-8")


class ScoreHandler(BaseHTTPRequestHandler):
    server_version = "RELPRSTScores/1.0"

    def setup(self):
        super().setup()
        self.rfile = Recorder(self.rfile)

    def log_message(self, format, *args):
        pass

    def record(self, head, body, fault):
        """Keeps the request's bytes in the capture folder: request-<n>.body, .fault (when
        refused) and, written last, .head."""
        with self.server.lock:
            self.server.requests += 1
            number = self.server.requests
        if self.server.capture:
            base = os.path.join(self.server.capture, "request-%d" % number)
            parts = [(".body", body)] + ([(".fault", fault.encode())] if fault else []) + [(".head", head)]
            for suffix, data in parts:
                with open(base + suffix + ".new", "wb") as out:
                    out.write(data)
                os.replace(base + suffix + ".new", base + suffix)
        if fault:
            print("score-server: refused a request: %s" % fault, file=sys.stderr, flush=True)

    def answer(self, code, body, kind="text/plain"):
        if self.server.mode == "chunked" and code == 200:
            self.chunked(body, kind, True)
            return
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def chunked(self, body, kind, whole):
        """The body in chunked coding, a chunk a write; without its last chunk unless whole."""
        self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: %s\r\nTransfer-Encoding: chunked\r\n\r\n" % kind.encode())
        for start in range(0, len(body), CHUNK_SIZE):
            piece = body[start:start + CHUNK_SIZE]
            self.raw(b"%x\r\n%s\r\n" % (len(piece), piece))
        if whole:
            self.raw(b"0\r\n\r\n")

    def do_GET(self):
        self.record(bytes(self.rfile.data), b"", "a GET, not a POST")
        self.answer(405, b"POST only\n")

    def do_POST(self):
        self.close_connection = True
        head = bytes(self.rfile.data)
        match = HEAD.match(head)
        if not match:
            self.record(head, b"", "the request head is not the game's: %r" % head)
            self.answer(400, b"bad request head\n")
            return
        body = self.rfile.read(int(match.group(3)))
        endpoint = match.group(1).decode()
        if endpoint == "gsi":
            fields, fault = check_submission(body)
        else:
            fields, fault = check_fetch(body)
        self.record(head, body, fault)
        if fault:
            self.answer(400, (fault + "\n").encode())
            return
        if self.fail():
            return
        if endpoint == "gsi":
            with self.server.lock:
                scores = self.server.load()
                fields["received"] = time.time()
                scores.append(fields)
                self.server.save(scores)
            self.answer(200, b"ok\n")
        else:
            with self.server.lock:
                scores = self.server.load()
            uid = fields
            self.answer(200, table_document(scores, uid), "text/pml; charset=utf-8")

    def fail(self):
        """Answers the way the mode asks; false for the normal answer."""
        mode = self.server.mode
        if mode in ("normal", "chunked"):
            return False
        if mode == "silent":
            time.sleep(3600)
        elif mode == "slow":
            self.raw(b"HTTP/1.0 200 OK\nContent-Length: 100000\n\n")
            for _ in range(100000):
                self.raw(b" ")
                time.sleep(0.05)
        elif mode == "404":
            self.answer(404, b"<pml><body>Not here.</body></pml>")
        elif mode == "truncated":
            body = table_document([], "")
            self.raw(b"HTTP/1.0 200 OK\nContent-Length: %d\n\n" % (len(body) + 1000) + body)
        elif mode == "garbage":
            noise = random.Random(7)
            self.raw(bytes(noise.randrange(256) for _ in range(3000)))
        elif mode == "huge":
            self.raw(b"HTTP/1.0 200 OK\nContent-Length: 50000000\n\n")
            try:
                for _ in range(50000):
                    self.raw(b"<p>" + b"x" * 997)
            except OSError:
                pass
        elif mode == "nonsense":
            self.answer(200, b"<pml><body><table><tr><td>unclosed</body></pml>")
        elif mode == "hostile":
            self.answer(200, b'<pml><head><link href="data/menu.pss"/></head>'
                             b'<body><p onclick="exit">Click</p><game/></body></pml>')
        elif mode == "no-length":
            self.raw(b"HTTP/1.0 200 OK\nContent-Type: text/pml\n\n" + table_document([], ""))
        elif mode == "chunked-cut":
            self.chunked(table_document([], ""), "text/pml", False)
        elif mode == "negative-length":
            self.raw(b"HTTP/1.0 200 OK\nContent-Length: -5\n\n" + table_document([], ""))
        return True


class ScoreServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, store, capture, mode):
        super().__init__(address, ScoreHandler)
        self.store = store
        self.capture = capture
        self.mode = mode
        self.lock = threading.Lock()
        self.requests = 0

    def load(self):
        try:
            with open(self.store) as data:
                return json.load(data)
        except FileNotFoundError:
            return []

    def save(self, scores):
        with open(self.store + ".new", "w") as out:
            json.dump(scores, out, indent=1)
        os.replace(self.store + ".new", self.store)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=8080, help="0 picks a free port (default 8080)")
    parser.add_argument("--store", default="scores.json", help="the JSON file of the scores (default scores.json)")
    parser.add_argument("--capture", help="a folder to keep every request's head and body in")
    parser.add_argument("--mode", choices=MODES, default="normal", help="how every answer fails (default: none)")
    options = parser.parse_args()
    server = ScoreServer(("127.0.0.1", options.port), options.store, options.capture, options.mode)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
