#!/usr/bin/env python3
"""Lists the functions of the application library that run from launch to idle.

Optimised builds place the functions named in app/startup_functions.txt side by
side ahead of the rest of libApp's code (solvane_startup_order in
cmake/SolvaneHelpers.cmake). The kernel maps a library's code in 64 KB blocks
as it first runs; start-up's functions spread all through the library made
most of it resident, side by side they fill a few blocks. Regenerate the list
when start-up has changed much; names the library no longer has are ignored.

    python3 scripts/startup-order.py [--release DIR] [--trace-build DIR] [--seconds S] [--runs N] [--output FILE]

1. builds libApp with -finstrument-functions in --trace-build (default
   build/startup-trace; optimised like a release, only the library);
2. launches the release program (--release, default build/release, built
   beforehand) with that library and scripts/function_trace.c preloaded, on a
   private Xvfb display with an empty home, and notes the functions entered in
   its first S seconds (default 5: the window maps and the program settles),
   over N launches (default 3: what runs on timers differs a little between
   launches);
3. writes the release library's names of those functions, sorted, with their
   aliases (folded identical code, constructor variants) and the copies the
   optimiser specialised, to --output (default app/startup_functions.txt).

Needs Xvfb, a C compiler and what the project builds with.
"""

import argparse
import collections
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parent.parent
LIBRARY = "libApp.so"
BUILD_JOBS = "3"
TRACE_WRITE_GRACE_SECONDS = 5  # beyond --seconds, for the trace to be written
HEADER = """\
# The functions of libApp that run from launch to idle (mangled names, one a
# line), placed side by side in optimised builds. Written by
# scripts/startup-order.py; names the library does not have are ignored.
"""
# Copies of a function the optimiser specialised or split carry its name and a suffix.
SPECIALISED = re.compile(r"\.(constprop|isra|part)\.\d+")
SPLIT_OFF = re.compile(r"\.cold(\.\d+)?$")
STATIC_INITIALISER = "_GLOBAL__sub_"


def build_traced_library(trace_dir):
    subprocess.run(["cmake", "-S", str(SOURCE_DIR), "-B", str(trace_dir), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DSOLVANE_TESTS=OFF", "-DSOLVANE_BENCH=OFF",
                    "-DSOLVANE_SERVICE_OVERRIDES=OFF", "-DSOLVANE_STARTUP_ORDER=OFF",
                    "-DCMAKE_CXX_FLAGS=-finstrument-functions"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(trace_dir), "-j", BUILD_JOBS, "--target", "App"], check=True)
    return trace_dir / "bin" / LIBRARY


def build_tracer(work):
    tracer = work / "libfunction_trace.so"
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", str(tracer),
                    str(SOURCE_DIR / "scripts" / "function_trace.c"), "-lpthread", "-ldl"], check=True)
    return tracer


def start_xvfb():
    """A private X server on a free display; returns (process, display name)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while select.select([read_end], [], [], 30)[0]:
        c = os.read(read_end, 1)
        if not c or c == b"\n":
            break
        number += c
    os.close(read_end)
    if not number:
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + number.decode()


def launch_environment(display, home, overrides):
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("DISPLAY", "HOME", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS")
                   and not name.startswith(("XDG_", "LD_"))}
    environment.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=str(home),
                       XDG_CONFIG_HOME=str(home / "config"), XDG_DATA_HOME=str(home / "data"),
                       XDG_CACHE_HOME=str(home / "cache"), XDG_RUNTIME_DIR=str(home))
    environment.update(overrides)
    return environment


def trace_launch(program, traced_library, tracer, seconds, work):
    """Offsets within the traced library of the functions one launch entered."""
    home = work / "home"
    for folder in ("config", "data", "cache"):
        (home / folder).mkdir(parents=True)
    home.chmod(0o700)
    output = work / "offsets.txt"
    server, display = start_xvfb()
    try:
        run = subprocess.Popen(
            [str(program)],
            env=launch_environment(display, home, {
                "LD_LIBRARY_PATH": str(traced_library.parent), "LD_PRELOAD": str(tracer),
                "FUNCTION_TRACE_LIBRARY": LIBRARY, "FUNCTION_TRACE_SECONDS": str(seconds),
                "FUNCTION_TRACE_OUTPUT": str(output)}),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + seconds + TRACE_WRITE_GRACE_SECONDS
        while not output.exists() and run.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        run.kill()
        run.wait()
    finally:
        server.terminate()
        server.wait()
    if not output.exists():
        sys.exit("the program ended before the trace was written")
    return {int(line, 16) for line in output.read_text().split()}


def function_symbols(library):
    """(names by address, address by name) of the library's functions."""
    listing = subprocess.run(["nm", "--defined-only", str(library)], check=True, capture_output=True,
                             text=True).stdout
    names_at, address_of = collections.defaultdict(list), {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwW":
            address = int(fields[0], 16)
            names_at[address].append(fields[2])
            address_of[fields[2]] = address
    return names_at, address_of


def release_names(traced_names, release_library):
    """The release library's names for the traced functions."""
    names_at, address_of = function_symbols(release_library)
    copies = collections.defaultdict(list)  # a function's name -> its specialised copies
    for name in address_of:
        base = SPECIALISED.split(name)[0]
        if base != name and not SPLIT_OFF.search(name):
            copies[base].append(name)
    found = set()
    for traced in traced_names:
        base = SPECIALISED.split(SPLIT_OFF.sub("", traced))[0]
        for name in [base] + copies.get(base, []):
            if name in address_of:
                found.update(names_at[address_of[name]])
    # Static initialisers need no place: the compiler keeps them together already.
    return sorted(name for name in found
                  if not SPLIT_OFF.search(name) and not name.startswith(STATIC_INITIALISER))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--release", type=Path, default=SOURCE_DIR / "build" / "release")
    parser.add_argument("--trace-build", type=Path, default=SOURCE_DIR / "build" / "startup-trace")
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--output", type=Path, default=SOURCE_DIR / "app" / "startup_functions.txt")
    options = parser.parse_args()
    program = options.release / "bin" / "Solvane"
    release_library = options.release / "bin" / LIBRARY
    if not program.exists() or not release_library.exists():
        sys.exit(f"no program in {options.release}: build it first "
                 "(cmake --preset release && cmake --build --preset release)")
    for tool in ("Xvfb", "cc", "nm", "cmake"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")
    traced_library = build_traced_library(options.trace_build.resolve())
    with tempfile.TemporaryDirectory(prefix="solvane-startup-order-") as work:
        tracer = build_tracer(Path(work))
        offsets = set()
        for run in range(options.runs):
            run_dir = Path(work) / f"run{run}"
            run_dir.mkdir()
            offsets |= trace_launch(program, traced_library, tracer, options.seconds, run_dir)
    traced_at, _ = function_symbols(traced_library)
    traced_names = {name for offset in offsets for name in traced_at.get(offset, [])}
    names = release_names(traced_names, release_library)
    if not names:
        sys.exit(f"no function of {LIBRARY} was seen running")
    options.output.write_text(HEADER + "".join(name + "\n" for name in names))
    print(f"{len(names)} functions of {len(offsets)} traced written to {options.output}")


if __name__ == "__main__":
    main()
