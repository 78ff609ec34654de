#!/usr/bin/env python3
"""The app's start to its first painted window against a bare Qt window's, side by side.

Both run under one Xvfb of their own, taking turns (app, bare, app, bare, ...), each app start
in a fresh home folder: the licence window of a first start. Each is timed from its launch to
its "first frame" line (src/TUAppdelegate/FirstFrame: the first paint has reached the window
system); the app is then ended. Prints the medians of wall and CPU time and their ratios (and,
not gated, the wall time of a bare window that shows two lines of text),
and fails when the ratio of the median wall times is over --max-ratio or the one of the
median CPU times over --max-cpu-ratio. On a machine busy with other work the wall times swing
with the scheduler (a bare window's start, 0.25 s of CPU, can take a second); the CPU times
much less, so a gate that must hold there uses the CPU ratio.

Usage: bench/start_cost.py [--build DIR] [--pairs N] [--max-ratio R] [--max-cpu-ratio R]
       (default build/release, 9 pairs, no limit)
"""
import argparse
import os
import random
import resource
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def start_xvfb():
    # A display number of its own, away from the low ones that other X servers and
    # xvfb-run on a shared machine take (and clean up after).
    for number in random.sample(range(200, 900), 20):
        read_end, write_end = os.pipe()
        # -noreset: as a desktop's display does, it stays as it is when a client leaves; a
        # server that resets after each measured start adds some 50 ms to the next one's
        # connection, to the app's and the bare window's alike, and so flatters the ratio.
        xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                                 "-screen", "0", "1280x1024x24"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            ready = f.readline().strip()
        if ready:
            return xvfb, ":" + ready
        xvfb.wait()
    raise RuntimeError("Xvfb did not start")


def socket_of(display):
    return "/tmp/.X11-unix/X" + display.lstrip(":")


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def first_frame(command, env, limit=60):
    """Seconds from launch to the "first frame" line, and the CPU seconds the process used."""
    cpu_before = children_cpu()
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    try:
        deadline, output = started + limit, b""
        while b"first frame\n" not in output:
            ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(process.stdout.fileno(), 65536) if ready else b""
            if not chunk:
                raise RuntimeError("%s ended or hung before its first frame" % command[0])
            output += chunk
        seconds = time.monotonic() - started
    finally:
        # What the app does after its first frame is not timed; its shutdown neither.
        if process.poll() is None:
            process.kill()
        process.wait()
        process.stdout.close()
    return seconds, children_cpu() - cpu_before


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(TOP, "build", "release"))
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--max-ratio", type=float, default=0.0)
    parser.add_argument("--max-cpu-ratio", type=float, default=0.0)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    app = os.path.join(build, "src", "tessaline-upgrade")
    bare = os.path.join(build, "bench", "bare_window")
    for path in (app, bare):
        if not os.access(path, os.X_OK):
            print("start_cost: %s was not built" % path, file=sys.stderr)
            return 2

    xvfb, display = start_xvfb()
    scratch = tempfile.mkdtemp(prefix="tu-start-cost-")
    base = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_", "TESSALINE_"))}
    base.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", TESSALINE_REPORT_FIRST_FRAME="1")
    app_times, bare_times, app_cpu, bare_cpu, text_times = [], [], [], [], []
    restarts = 0
    try:
        # One start of each first, not counted: it brings the libraries and fonts into the cache.
        for i in range(args.pairs + 1):
            home = os.path.join(scratch, "home-%d" % i)
            runtime = os.path.join(home, "runtime")
            os.makedirs(runtime, mode=0o700)
            env = dict(base, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
                       XDG_CACHE_HOME=home + "/cache", XDG_RUNTIME_DIR=runtime)
            try:
                seconds, cpu = first_frame([app], env)
                bare_seconds, bare_used = first_frame([bare], env)
                text_seconds, _ = first_frame([bare, "--text"], env)
            except RuntimeError:
                # On a shared machine another program's clean-up may end this X server or
                # remove its socket; the pair is run again on a new one, a few times at most.
                if restarts == 3 or (xvfb.poll() is None and os.path.exists(socket_of(display))):
                    raise
                restarts += 1
                xvfb.kill()
                xvfb.wait()
                xvfb, display = start_xvfb()
                base["DISPLAY"] = display
                seconds, cpu = first_frame([app], dict(env, DISPLAY=display))
                bare_seconds, bare_used = first_frame([bare], dict(env, DISPLAY=display))
                text_seconds, _ = first_frame([bare, "--text"], dict(env, DISPLAY=display))
            if i == 0:
                continue
            app_times.append(seconds)
            app_cpu.append(cpu)
            bare_times.append(bare_seconds)
            bare_cpu.append(bare_used)
            text_times.append(text_seconds)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)

    app_median, bare_median = statistics.median(app_times), statistics.median(bare_times)
    app_cpu_median, bare_cpu_median = statistics.median(app_cpu), statistics.median(bare_cpu)
    ratio, cpu_ratio = app_median / bare_median, app_cpu_median / bare_cpu_median
    print("start-up to the first window (median of %d pairs): app %.0f ms (CPU %.0f ms), bare Qt window %.0f ms "
          "(CPU %.0f ms), ratio %.2f (CPU %.2f)" % (args.pairs, app_median * 1000, app_cpu_median * 1000,
                                                   bare_median * 1000, bare_cpu_median * 1000, ratio, cpu_ratio))
    print("  app:  %s ms" % " ".join("%.0f" % (t * 1000) for t in app_times))
    print("  bare: %s ms" % " ".join("%.0f" % (t * 1000) for t in bare_times))
    # Not gated: what a window costs that shows two lines of text, the least the app's first frame does.
    text_median = statistics.median(text_times)
    print("  a bare window with two lines of text: %.0f ms (%.2f times the bare one); the app is %.2f times it"
          % (text_median * 1000, text_median / bare_median, app_median / text_median))
    if args.max_ratio and ratio > args.max_ratio:
        print("start_cost: the app's start-up is over %.2f times the bare window's" % args.max_ratio, file=sys.stderr)
        return 1
    if args.max_cpu_ratio and cpu_ratio > args.max_cpu_ratio:
        print("start_cost: the app's start-up takes over %.2f times the bare window's CPU time" % args.max_cpu_ratio,
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
