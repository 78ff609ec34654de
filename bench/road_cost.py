#!/usr/bin/env python3
"""The road's cost, in real time, against the simulators (run on demand; not part of make test).

  start-up   the app's start to its first shown window, against a bare Qt window (median of 5)
  idle       CPU used by the signed-in window over 60 s with the transmitter plugged in
  memory     the app's peak resident memory (VmHWM) over the sign-in and a whole upgrade run
  upgrade    a whole upgrade run (from "Start Transmitter Upgrade" to "Upgrade Complete") in real
             time, against the waits the app itself prescribes for it: the same run on the app's
             manual clock, moved on only while no request is in flight and no program runs, so
             that the time it takes there is the sum of its own ticks, pauses and quiet times

Usage: bench/road_cost.py [BUILD_DIR]   (default build/debug: the test driver exists only in
builds with tests). Prints one line per figure.
"""
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build", "debug"))
APP = os.path.join(BUILD, "src", "tessaline-upgrade")
CLOUD = os.path.join(BUILD, "tools", "cloud-sim", "cloud-sim")
TX = os.path.join(BUILD, "tools", "tx-sim", "tx-sim")
PROGRAMMER = os.path.join(BUILD, "tools", "programmer-sim", "programmer-sim")
BARE = os.path.join(BUILD, "bench", "bare_window")
EMAIL, PASSWORD = "patient+tx@example.com", "Tessa line&1=%"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    def __init__(self, path, deadline=30.0):
        end = time.monotonic() + deadline
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                if time.monotonic() > end:
                    raise
                time.sleep(0.005)
        self.buffer = b""

    def ask(self, **request):
        self.sock.sendall(json.dumps(request).encode() + b"\n")
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("the app went away")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def texts(self):
        return self.ask(op="visibleTexts").get("texts", [])

    def wait_for(self, predicate, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if predicate():
                return True
            time.sleep(0.02)
        return False


class Road:
    """cloud-sim and tx-sim as processes, a fresh home folder, a bundle pointing at the cloud."""

    def __init__(self, cloud_args=()):
        self.home = tempfile.mkdtemp(prefix="tu-road-")
        self.port = free_port()
        host = "http:#()127.0.0.1:%d" % self.port
        bundle = os.path.join(self.home, "bundle")
        os.makedirs(bundle)
        with open(os.path.join(BUILD, "src", "Info.plist")) as f:
            plist = f.read().replace("http:#()127.0.0.1:8443", host)
        with open(os.path.join(bundle, "Info.plist"), "w") as f:
            f.write(plist)
        # The programmer tool is installed (programmer-sim), as on a machine that ran the app before.
        tool = os.path.join(self.home, "programmer", "bin", "STM32_Programmer_CLI")
        os.makedirs(os.path.dirname(tool))
        os.symlink(PROGRAMMER, tool)
        os.makedirs(os.path.join(self.home, "config"))
        with open(os.path.join(self.home, "config", "aur9937658596jq.ini"), "w") as f:
            f.write('[General]\nprogrammerToolPath="%s"\n' % tool)
        self.serial = os.path.join(self.home, "serial")
        os.makedirs(self.serial)
        # tx-sim and programmer-sim meet here: a transmitter sent into DFU mode is the device
        # the programmer writes, and comes back with the written firmware.
        state = os.path.join(self.home, "programmer-state")
        os.makedirs(state)
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.home + "/data",
                        XDG_CONFIG_HOME=self.home + "/config", TESSALINE_BUNDLE=bundle,
                        TESSALINE_SERIAL_DIR=self.serial, PROGRAMMER_SIM_STATE=state,
                        QT_QPA_PLATFORM="offscreen")
        self.sims = [
            subprocess.Popen([CLOUD, "--port", str(self.port), "--data", os.path.join(TOP, "tools/cloud-sim/data")]
                             + list(cloud_args), stdout=subprocess.DEVNULL, env=self.env),
            subprocess.Popen([TX, "--serial-dir", self.serial, "--serial", "4711", "--firmware", "2.3.9",
                              "--programmer-state", state], stdout=subprocess.DEVNULL, env=self.env),
        ]
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(self.serial, "tx-sim.control")) and time.monotonic() < deadline:
            time.sleep(0.01)
        self.app = None

    def start_app(self, manual_clock=False):
        sock = os.path.join(self.home, "driver-%d.sock" % time.monotonic_ns())
        env = dict(self.env, TESSALINE_TEST_DRIVER=sock)
        if manual_clock:
            env["TESSALINE_TEST_CLOCK"] = "manual"
        started = time.monotonic()
        self.app = subprocess.Popen([APP], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        driver = Driver(sock)
        driver.wait_for(lambda: driver.texts(), 30)
        return driver, time.monotonic() - started

    def stop_app(self):
        if self.app:
            self.app.terminate()
            self.app.wait(10)
            self.app = None

    def close(self):
        self.stop_app()
        for p in self.sims:
            p.terminate()
            p.wait(10)
        shutil.rmtree(self.home, ignore_errors=True)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_memory_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def bare_window_seconds():
    started = time.monotonic()
    subprocess.run([BARE], stdout=subprocess.DEVNULL, check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    return time.monotonic() - started


class RealTime:
    """Time as it passes."""

    @staticmethod
    def now():
        return time.monotonic()

    @staticmethod
    def wait_for(driver, predicate, seconds):
        return driver.wait_for(predicate, seconds)


class ManualTime:
    """The app's manual clock, moved on in small steps only while nothing runs in real time:
    what the app then takes is the sum of the waits it prescribes itself."""

    STEP_MS = 10

    def __init__(self):
        self.app_ms = 0

    def now(self):
        return self.app_ms / 1000

    def wait_for(self, driver, predicate, seconds, real_limit=600):
        end_app, end_real = self.app_ms + seconds * 1000, time.monotonic() + real_limit
        busy = False
        while self.app_ms <= end_app and time.monotonic() < end_real:
            if predicate():
                return True
            if busy:
                time.sleep(0.002)
                answer = driver.ask(op="advance", ms=0)
            else:
                answer = driver.ask(op="advance", ms=self.STEP_MS)
                self.app_ms += self.STEP_MS
                time.sleep(0.001)
            busy = bool(answer.get("requests") or answer.get("processes"))
        return predicate()


def visible(driver, name):
    return driver.ask(op="state", name=name).get("visible")


def sign_in(driver, pace):
    """From a fresh home folder's licence to the signed-in window with the transmitter identified."""
    if not pace.wait_for(driver, lambda: visible(driver, "btAccept_ViewEula"), 60):
        return False
    driver.ask(op="click", name="btAccept_ViewEula")
    if not pace.wait_for(driver, lambda: visible(driver, "btSignIn"), 60):
        return False
    driver.ask(op="setText", name="tfEmailNew", text=EMAIL)
    driver.ask(op="setText", name="tfPasswordSecure", text=PASSWORD)
    driver.ask(op="click", name="btSignIn")
    return pace.wait_for(driver, lambda: any(t.startswith("SN ") for t in driver.texts()), 120)


def upgrade_seconds(pace):
    """One whole upgrade run, from its start button to "Upgrade Complete", on `pace`'s time."""
    road = Road(cloud_args=("--upgrade-case", "quiz-passed"))
    try:
        driver, _ = road.start_app(manual_clock=isinstance(pace, ManualTime))
        if not sign_in(driver, pace):
            raise RuntimeError("the signed-in window did not come up")
        clicked = lambda text: lambda: driver.ask(op="clickText", text=text).get("ok")
        if not pace.wait_for(driver, clicked("Check for Upgrades"), 60):
            raise RuntimeError("no Check for Upgrades: %s" % driver.texts())
        if not pace.wait_for(driver, clicked("I have reviewed the list of changes to my system."), 120):
            raise RuntimeError("no release notes: %s" % driver.texts())
        if not pace.wait_for(driver, clicked("Start Transmitter Upgrade"), 60):
            raise RuntimeError("no start button: %s" % driver.texts())
        started = pace.now()
        if not pace.wait_for(driver, lambda: "Upgrade Complete" in driver.texts(), 900):
            raise RuntimeError("the run did not complete: %s" % driver.texts())
        return pace.now() - started, peak_memory_mb(road.app.pid)
    finally:
        road.close()


def main():
    prescribed, _ = upgrade_seconds(ManualTime())
    real, peak = upgrade_seconds(RealTime())
    print("upgrade: %.1f s in real time, %.1f s of waits the app prescribes, ratio %.3f"
          % (real, prescribed, real / prescribed))
    print("memory: peak resident %.0f MB over the sign-in and the upgrade run" % peak)

    road = Road()
    try:
        app_times, bare_times = [], []
        for _ in range(5):
            driver, seconds = road.start_app()
            app_times.append(seconds)
            road.stop_app()
            bare_times.append(bare_window_seconds())
        app, bare = statistics.median(app_times), statistics.median(bare_times)
        print("start-up: %.0f ms to the first window, bare Qt window %.0f ms, ratio %.1f" % (app * 1000, bare * 1000, app / bare))

        driver, _ = road.start_app()
        if not sign_in(driver, RealTime()):
            print("idle: the signed-in window with an identified transmitter did not come up")
            return 1
        time.sleep(2)
        before = cpu_seconds(road.app.pid)
        time.sleep(60)
        used = cpu_seconds(road.app.pid) - before
        print("idle: %.2f s of CPU over 60 s on the signed-in window (%.1f %% of one core)" % (used, used / 60 * 100))
    finally:
        road.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
