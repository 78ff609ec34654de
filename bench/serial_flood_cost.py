#!/usr/bin/env python3
"""A transmitter that sends without end (tx-sim's "flood on"), in real time (run on demand).

  login      the flood while the login window shows (its early look at the transmitter holds
             the port), from the app's start
  signed-in  the flood after sign-in, with the transmitter identified

For each phase: the app's peak resident memory (VmHWM) and its resident memory at the end, and
the longest stall of the GUI thread, taken as the longest round trip of a trivial test-driver
request sent every 20 ms (the driver answers on the GUI thread). A phase ends after SECONDS or
once the app holds more than 2 GiB, so that a leak does not take the machine down.

Usage: bench/serial_flood_cost.py [BUILD_DIR] [SECONDS]   (default build/debug, 60 s)
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import road_cost  # noqa: E402  (reads BUILD_DIR from sys.argv[1] as well)

SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
MEMORY_CAP_MB = 2048


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def control(road, line):
    with open(os.path.join(road.serial, "tx-sim.control"), "w") as f:
        f.write(line + "\n")


def watch(driver, pid, seconds):
    """Pings the GUI thread for `seconds`: the longest round trip in ms and the seconds watched
    (fewer when the memory cap stopped it)."""
    longest = 0.0
    started = time.monotonic()
    while time.monotonic() < started + seconds:
        sent = time.monotonic()
        driver.ask(op="state", name="no-such-widget")
        longest = max(longest, time.monotonic() - sent)
        if resident_mb(pid) > MEMORY_CAP_MB:
            break
        time.sleep(0.02)
    return longest * 1000, time.monotonic() - started


def report(phase, road, stall_ms, watched):
    pid = road.app.pid
    capped = resident_mb(pid) > MEMORY_CAP_MB
    print("%s: peak resident %.0f MB, resident %.0f MB at the end, longest GUI stall %.0f ms over %.0f s%s"
          % (phase, road_cost.peak_memory_mb(pid), resident_mb(pid), stall_ms, watched,
             " (stopped: past %d MB)" % MEMORY_CAP_MB if capped else ""))


def main():
    road = road_cost.Road()
    try:
        control(road, "flood on")
        driver, _ = road.start_app()
        stall, watched = watch(driver, road.app.pid, SECONDS)
        report("login", road, stall, watched)
        road.stop_app()

        control(road, "flood off")
        driver, _ = road.start_app()
        if not road_cost.sign_in(driver, road_cost.RealTime()):
            print("signed-in: the signed-in window with an identified transmitter did not come up")
            return 1
        control(road, "flood on")
        stall, watched = watch(driver, road.app.pid, SECONDS)
        report("signed-in", road, stall, watched)
    finally:
        road.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
