#!/usr/bin/python3
"""A stand-in for the update server, for the update-check tests.

Serves prepared answers on 127.0.0.1 at a free port, which it prints as the
first line on stdout. GET /<case>/version answers with the case's body;
"hang" accepts the request and never answers."""

import json
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

NEWER = {
    "ok": True,
    "version": "2.0.10",
    "date": "2025-03-01",
    "title": {"ko": "측정 속도 개선", "en": "Faster measurements"},
    "page": "https://example.com/download",
    "notes": [
        {"ko": "스윕 측정이 빨라졌습니다", "en": "Sweeps are faster"},
        {"ko": "   ", "en": "English only note"},
        "a plain string is not a note",
        {"ko": "", "en": ""},
    ],
}


def answer(version, **extra):
    body = dict(NEWER, version=version)
    body.update(extra)
    return json.dumps(body, ensure_ascii=False).encode("utf-8")


CASES = {
    "newer": (200, answer("2.0.10")),
    "same": (200, answer("2.0.4")),
    "older": (200, answer("2.0.3")),
    "notok": (200, answer("9.9.9", ok=False)),
    "broken": (200, b'{"ok": true, "version": "2.1", "notes": [ '),
    "html": (500, b"<html><body>Internal Server Error</body></html>"),
    "notfound-json": (404, answer("2.0.10")),
    # 10 MB of otherwise valid answer: must be refused for its size alone.
    "huge": (200, b'{"ok": true, "version": "9.0", "pad": "' + b"x" * (10 * 1024 * 1024) + b'"}'),
    # 100,000 nested brackets: refused before the parser sees them.
    "deep": (200, b"[" * 100000 + b"]" * 100000),
    # Small, but nested 40 deep around a valid offer: refused for its depth.
    "nested": (200, b'{"ok": true, "version": "9.0", "x": ' + b"[" * 40 + b"]" * 40 + b"}"),
    "badutf8": (200, b'{"ok": true, "version": "9.0", "title": {"en": "\xff\xfe"}}'),
}


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        parts = self.path.strip("/").split("/")
        case = parts[0] if len(parts) == 2 and parts[1] == "version" else ""
        if case == "hang":
            time.sleep(3600)
            return
        status, body = CASES.get(case, (404, b"no such case"))
        try:
            self.send_response(status)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
