# SPDX-License-Identifier: MIT
"""The command line of tools/playground: serves the playground page that tools/build-all builds
(build/release/web) on localhost, and prints its address to open in a browser."""
import argparse
import pathlib
import sys

import serve

site = pathlib.Path(__file__).resolve().parents[2] / "build" / "release" / "web"


def main():
    parser = argparse.ArgumentParser(
        prog="tools/playground",
        description="Serves the playground page built by tools/build-all (build/release/web) "
                    "on localhost and prints its address; open it in a browser.")
    parser.add_argument("--port", type=int, default=8000, metavar="N",
                        help="the port (default 8000; 0 picks a free one)")
    parser.add_argument("--host", default="127.0.0.1", metavar="ADDRESS",
                        help="the address to listen on (default 127.0.0.1)")
    args = parser.parse_args()
    if not (site / "index.html").is_file() or not (site / "morvane-worklet/morvane.wasm").is_file():
        sys.exit("the page is not built: run tools/build-all first (it needs clang's wasm32 "
                 "toolchain; it says so when it is missing)")
    serve.serve(site, args.host, args.port)


if __name__ == "__main__":
    main()
