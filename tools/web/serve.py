# SPDX-License-Identifier: MIT
"""Serves a folder over http on localhost (an AudioWorklet will not load from file://), with the
types a browser needs for ES modules and WebAssembly, and prints the address.

    serve.py FOLDER [--port N] [--host ADDRESS]
Port 0 picks a free one. Only what lies under FOLDER is served.
"""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".wasm": "application/wasm",
        ".json": "application/json",
        ".css": "text/css",
        ".html": "text/html; charset=utf-8",
    }

    def end_headers(self):
        # Always the current build: no stale module after a rebuild.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):  # quiet, but for errors
        if args and str(args[1]).startswith(("4", "5")):
            super().log_message(format, *args)


def serve(folder, host, port):
    """Serves FOLDER on HOST:PORT until Ctrl-C, after printing the address."""
    handler = functools.partial(Handler, directory=str(folder))
    try:
        server = http.server.ThreadingHTTPServer((host, port), handler)
    except OSError as error:
        sys.exit(f"cannot serve on {host}:{port}: {error.strerror} (try --port 0)")
    host, port = server.server_address[:2]
    print(f"the playground: http://{'localhost' if host == '127.0.0.1' else host}:{port}/", flush=True)
    print("(Ctrl-C stops it)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()
    serve(args.folder, args.host, args.port)


if __name__ == "__main__":
    main()
