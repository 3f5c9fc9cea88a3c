#!/usr/bin/env python3
"""node_exporter's textfile collector reads the console's metrics file.

Starts Debian's node_exporter with the textfile collector only, on a free
port of 127.0.0.1, and the console offscreen on a simulated viewer with its
metrics file in the collector's folder; samples /metrics every 0.5 s while a
visitor starts a presentation, the console is ended with SIGTERM and started
again with the same files. Then checks every sample:

  - node_textfile_scrape_error is 0;
  - every velmora_ series this build writes is there once the console has
    written its whole file, in each run (but those of the opening hours,
    which this console has none of);
  - no counter (_total, _count, _sum) ever goes down, across the restart too.

Both programs are ended by the test, whatever happens; nothing is left in
the temporary folder.
"""

import argparse
import contextlib
import ctypes
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_monitoring import console_series  # noqa: E402

SAMPLE_PERIOD = 0.5
COUNTER_SUFFIXES = ("_total", "_count", "_sum")
# Written only by a console with opening hours.
SCHEDULE_PREFIX = "velmora_schedule_"
# The console's settings: the defaults, but mode D (no sound) and the show
# started with the console. Lines of key and value, the sound-track table
# empty, each line ended by CR LF.
CONFIG_NUMBERS = [("viewer_type", 1), ("max_slide", 10), ("right_lpt", 2), ("viewer_mode", 4), ("interval", 10),
                  ("languagepanel", 1), ("Display_language", 1), ("Viewing_time", 5)]
SAMPLE_LINE = re.compile(r"([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[^}]*\})? (\S+)(?: \S+)?$")


def die_with_parent():
    """A child of this test ends when the test does, even by SIGKILL (a
    CTest timeout)."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGTERM)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def scrape(port):
    """The samples of /metrics, by name with labels; None when it does not
    answer."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=2)
    try:
        connection.request("GET", "/metrics")
        response = connection.getresponse()
        if response.status != 200:
            return None
        text = response.read().decode("utf-8")
    except OSError:
        return None
    finally:
        connection.close()
    samples = {}
    for line in text.splitlines():
        matched = SAMPLE_LINE.match(line)
        if matched and matched.group(1).startswith(("velmora_", "node_textfile_")):
            samples[matched.group(1) + (matched.group(2) or "")] = float(matched.group(3))
    return samples


def name_of(series):
    return series.split("{", 1)[0]


class Sampler(threading.Thread):
    """/metrics every 0.5 s, with the moment of each sample."""

    def __init__(self, port, started):
        super().__init__(daemon=True)
        self.port = port
        self.started = started
        self.samples = []  # (seconds since the test started, samples)
        self.lock = threading.Lock()
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            samples = scrape(self.port)
            if samples is not None:
                with self.lock:
                    self.samples.append((time.monotonic() - self.started, samples))
            self.stopping.wait(SAMPLE_PERIOD)

    def latest(self):
        with self.lock:
            return self.samples[-1] if self.samples else (0.0, {})

    def every_sample(self):
        with self.lock:
            return list(self.samples)


class Exhibit:
    """node_exporter and the console on a simulated viewer, in a temporary
    folder; every process it started is ended by close()."""

    def __init__(self, options, tools):
        self.options = options
        self.tools = tools
        self.folder = tempfile.mkdtemp(prefix="velmora-scrape-")
        self.textfiles = os.path.join(self.folder, "textfiles")
        self.metrics_file = os.path.join(self.textfiles, "velmora.prom")
        self.viewer = os.path.join(self.folder, "viewer")
        self.exhibit = os.path.join(self.folder, "exhibit")
        self.processes = []
        self.console = None
        self.console_runs = 0
        for sub in ("textfiles", "exhibit", "home", "state", "runtime"):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700)
        lines = []
        for key, value in CONFIG_NUMBERS:
            lines += [key, str(value)]
        lines += ["Show_at_startup", "1"] + [""] * 84
        with open(os.path.join(self.exhibit, "Velmora_viewer.cfg"), "w", newline="") as config:
            config.write("".join(line + "\r\n" for line in lines))
        self.environment = {key: value for key, value in os.environ.items()
                            if not key.startswith(("VELMORA_", "NOTIFY_SOCKET", "WATCHDOG_", "QT_QPA_"))}
        self.environment.update({
            "HOME": os.path.join(self.folder, "home"),
            "XDG_STATE_HOME": os.path.join(self.folder, "state"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "runtime"),
            "VELMORA_PORT": "sim:" + self.viewer,
            "QT_QPA_PLATFORM": "offscreen",
            "SDL_AUDIODRIVER": "dummy",
        })
        subprocess.run([options.viewer_sim, "reset", "--slides", "10"], env=self.environment, check=True,
                       stdout=subprocess.DEVNULL)

    def start(self, command, log):
        with open(os.path.join(self.folder, log), "ab") as output:
            process = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, env=self.environment,
                                       cwd=self.folder, preexec_fn=die_with_parent)
        self.processes.append(process)
        return process

    def start_node_exporter(self):
        """node_exporter on a free port; the port once /metrics answers."""
        for _ in range(3):
            port = free_port()
            process = self.start([os.path.join(self.tools, "prometheus-node-exporter"), "--collector.disable-defaults",
                                  "--collector.textfile", "--collector.textfile.directory=" + self.textfiles,
                                  "--web.listen-address=127.0.0.1:%d" % port], "node_exporter.log")
            give_up = time.monotonic() + 10
            while time.monotonic() < give_up and process.poll() is None:
                if scrape(port) is not None:
                    return port
                time.sleep(0.1)
            self.end(process)  # the port was taken meanwhile, or it hangs
        raise RuntimeError("node_exporter did not start:\n" + self.log("node_exporter.log"))

    def start_console(self):
        self.console_runs += 1
        self.console = self.start([self.options.console, "--folder=" + self.exhibit, "--dummy-audio-fallback",
                                   "--statistics-database=" + os.path.join(self.folder, "state", "statistics.db"),
                                   "--metrics-file=" + self.metrics_file], "console.log")

    def end_console(self):
        self.console.send_signal(signal.SIGTERM)
        try:
            self.console.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise RuntimeError("the console did not end within 10 s of SIGTERM")

    def press(self, button):
        subprocess.run([self.options.viewer_sim, "press", button], env=self.environment, check=True,
                       stdout=subprocess.DEVNULL)

    def log(self, name):
        with contextlib.suppress(OSError), open(os.path.join(self.folder, name), errors="replace") as log:
            return log.read()
        return ""

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def close(self):
        for process in self.processes:
            self.end(process)
        shutil.rmtree(self.folder, ignore_errors=True)


def wait_for(sampler, console, what, condition, seconds):
    """Waits until the latest sample meets the condition. A TimeoutError
    naming what was awaited when it does not in time; a RuntimeError when
    the console ended."""
    give_up = time.monotonic() + seconds
    while time.monotonic() < give_up:
        at, samples = sampler.latest()
        if condition(samples):
            return at
        if console.poll() is not None:
            raise RuntimeError(f"the console ended (exit code {console.returncode}) before {what}")
        time.sleep(0.1)
    raise TimeoutError(f"no {what} within {seconds} s")


def file_time(samples):
    """The metrics file's time of change as node_exporter saw it; 0 before."""
    return max([value for series, value in samples.items()
                if name_of(series) == "node_textfile_mtime_seconds" and "velmora.prom" in series] + [0])


def missing_series(samples, names):
    present = {name_of(series) for series in samples}
    return sorted(names - present)


def counters_gone_down(samples, restarts):
    """Each counter that went below the value it had before, with where."""
    findings = []
    last = {}  # series -> (value, the first and the last sample with it)
    for at, values in samples:
        for series, value in sorted(values.items()):
            if not name_of(series).endswith(COUNTER_SUFFIXES):
                continue
            if series in last and value == last[series][0]:
                last[series] = (value, last[series][1], at)
                continue
            if series in last and value < last[series][0]:
                before, since, then = last[series]
                # node_exporter serves the old file until the new console writes.
                restart = [r for r in restarts if since <= r <= at]
                why = f", across the console's restart at {restart[0]:.1f} s" if restart else ""
                findings.append(f"{series} went down from {before:g} to {value:g} "
                                f"(samples at {then:.1f} s and {at:.1f} s{why})")
            last[series] = (value, at, at)
    return findings


def run(options):
    tools = subprocess.run([options.tools_script], stdout=subprocess.PIPE, text=True,
                           check=True).stdout.strip().splitlines()[-1]
    # The console here has no opening hours, so it leaves their series out.
    names = {name for name in console_series(options.names_program)
             if name.startswith("velmora_") and not name.startswith(SCHEDULE_PREFIX)}
    started = time.monotonic()
    exhibit = Exhibit(options, tools)
    sampler = None
    findings = []
    try:
        port = exhibit.start_node_exporter()
        sampler = Sampler(port, started)
        sampler.start()

        def written(samples):
            return any(name_of(series) == "velmora_show_state" for series in samples)

        def complete(samples):
            return written(samples) and not missing_series(samples, names)

        # First run: the show starts with the console; a visitor presses the
        # next-slide button, and the lamp burns until a periodic write.
        exhibit.start_console()
        wait_for(sampler, exhibit.console, "show waiting", lambda s: s.get('velmora_show_state{state="waiting"}') == 1,
                 20)
        presenting = False
        for _ in range(5):  # a press the console missed while busy is pressed again
            exhibit.press("next")
            with contextlib.suppress(TimeoutError):
                wait_for(sampler, exhibit.console, "presentation",
                         lambda s: s.get('velmora_show_state{state="presenting"}') == 1, 3)
                presenting = True
                break
        if not presenting:
            raise RuntimeError("no presentation after five presses of the next-slide button")
        wait_for(sampler, exhibit.console, "lamp time written",
                 lambda s: s.get("velmora_lamp_lifetime_seconds_total", 0) > 0, 20)
        first_run = sampler.latest()[1]
        exhibit.end_console()
        restarted_at = time.monotonic() - started

        # Second run, with the same files.
        exhibit.start_console()
        ended_file = os.stat(exhibit.metrics_file).st_mtime
        try:
            wait_for(sampler, exhibit.console, "write of the second console with every series",
                     lambda s: file_time(s) > ended_file and complete(s), 20)
        except TimeoutError as error:
            findings.append(str(error))
        time.sleep(2 * SAMPLE_PERIOD)
        second_run = sampler.latest()[1]
        exhibit.end_console()
        sampler.stopping.set()
        sampler.join()

        samples = sampler.every_sample()
        for run_name, last in (("first", first_run), ("second", second_run)):
            missing = missing_series(last, names)
            if missing:
                findings.append(f"the {run_name} console's file lacks {', '.join(missing)}")
        errors = [(at, s.get("node_textfile_scrape_error", "missing")) for at, s in samples]
        findings += [f"node_textfile_scrape_error was {value} at {at:.1f} s" for at, value in errors if value != 0]
        findings += counters_gone_down(samples, [restarted_at])
        print(f"{len(samples)} samples of /metrics in {time.monotonic() - started:.1f} s; the console ended and "
              f"started again at {restarted_at:.1f} s")
    except Exception as error:  # a step that did not happen: said with the logs
        findings.append(str(error))
        findings.append("console output:\n" + exhibit.log("console.log"))
    finally:
        if sampler:
            sampler.stopping.set()
        exhibit.close()

    for finding in findings:
        print("FAIL: " + finding, file=sys.stderr)
    if not findings:
        print(f"node_exporter read every one of the {len(names)} series; no counter went down")
    return 1 if findings else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--names-program", required=True)
    parser.add_argument("--tools-script", required=True)
    parser.add_argument("--console", required=True)
    parser.add_argument("--viewer-sim", required=True)
    # Ended by CTest or by hand: the programs are ended and the folder removed.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("scrape_test.py: ended by SIGTERM"))
    return run(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
