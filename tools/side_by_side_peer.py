#!/usr/bin/env python3
"""Runs the client and the open arena shooter Debian packages (`openarena`,
an engine of the same map format) one after the other, each under an X
server of its own at 1280x720 on Mesa's llvmpipe with the same rasterizer
threads, from the same spot of the same map, and prints frames per second,
CPU per frame (all threads) and the ratios, as a player choosing between
them would see them. Runs alternate (client, peer, client, peer, ...) so a
change in the machine's load falls on both.

    tools/side_by_side_peer.py BUILD_FOLDER [--runs N] [--seconds S]

Needs the free game data (VARLO_TEST_DATA, as the tests use it) and root to
install the peer from Debian's packages when it is missing. Only loopback is
ever used: the client's backend points at a closed loopback port.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

MAP = "pul1duel-oa"
# The client's first spawn of the map: origin and view yaw; the peer's
# setviewpos takes the eye (origin + 26).
SPOT = (400.0, -8.0, 440.125, 0.0)
EYE_HEIGHT = 26.0
WIDTH, HEIGHT = 1280, 720
RASTERIZER_THREADS = "4"
TOOLS = Path(__file__).resolve().parent
PEER = Path("/usr/games/openarena")


def ensure_peer():
    if PEER.exists():
        return
    print("installing the peer (openarena) from Debian's packages", flush=True)
    subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "openarena"], check=True,
                   stdout=subprocess.DEVNULL)


def test_data_pk3s():
    folder = Path(os.environ.get("VARLO_TEST_DATA", Path.home() / ".cache/varlo-testdata"))
    base = folder / "usr/share/games/openarena/baseoa"
    pk3s = [base / "pak0.pk3", base / "pak6-patch088.pk3"]
    missing = [str(p) for p in pk3s if not p.exists()]
    if missing:
        sys.exit("missing free game data: " + ", ".join(missing))
    return pk3s


def cpu_seconds(pid, main_thread_only=False):
    """User and system time of a process and its threads, children included
    once they have been waited for; or of its main thread alone."""
    stat = Path(f"/proc/{pid}/task/{pid}/stat") if main_thread_only else Path(f"/proc/{pid}/stat")
    try:
        fields = stat.read_text().rsplit(")", 1)[1].split()
    except OSError:
        return None
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def program_pid(wrapper_pid):
    """The program started under the X server wrapper: the deepest of its
    descendants that is not the X server (a launcher script of the program
    may stand between)."""
    deepest = (None, -1)
    pending = [(wrapper_pid, 0)]
    while pending:
        pid, depth = pending.pop()
        try:
            children = Path(f"/proc/{pid}/task/{pid}/children").read_text().split()
        except OSError:
            continue
        for child in map(int, children):
            try:
                if Path(f"/proc/{child}/comm").read_text().strip() == "Xvfb":
                    continue
            except OSError:
                continue
            if depth + 1 > deepest[1]:
                deepest = (child, depth + 1)
            pending.append((child, depth + 1))
    return deepest[0]


class Run:
    """One program under its own X server; each output line is kept with
    the moment it came and the program's CPU time then (all threads, and
    the main thread's in `main_cpu`, by line)."""

    def __init__(self, command, env):
        self.process = subprocess.Popen([str(TOOLS / "run_with_xvfb")] + command, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, errors="replace")
        self.lines = []
        self.main_cpu = []
        self.pid = None
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            main = cpu_seconds(self.pid, main_thread_only=True) if self.pid else None
            if main is None:
                # Not found yet, or what was found has ended: a short-lived
                # process the program started can be the deepest for a moment.
                self.pid = program_pid(self.process.pid)
                main = cpu_seconds(self.pid, main_thread_only=True) if self.pid else None
            self.main_cpu.append(main)
            self.lines.append((time.monotonic(), cpu_seconds(self.pid) if self.pid else None, line.rstrip("\n")))

    def wait(self, seconds):
        """Waits for the program to end, stopping it after `seconds`."""
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.stop()
        self.reader.join(timeout=10)

    def stop(self):
        # The wrapper waits for its program before it ends its X server, so
        # the program itself is asked to stop.
        if self.pid is not None:
            try:
                os.kill(self.pid, 15)
            except ProcessLookupError:
                pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            # The peer was seen to outlive its terminate request.
            try:
                os.kill(self.pid, 9)
            except ProcessLookupError:
                pass
            self.process.wait(timeout=30)

    def first_line_matching(self, pattern, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.process.poll() is None:
            if any(re.match(pattern, line) for _, _, line in list(self.lines)):
                return True
            time.sleep(0.1)
        return False

    def tail(self):
        return "\n".join(line for _, _, line in self.lines[-15:])


def common_env(home):
    env = dict(os.environ)
    env.update({"HOME": str(home), "LP_NUM_THREADS": RASTERIZER_THREADS, "SDL_AUDIODRIVER": "dummy",
                "vblank_mode": "0"})
    return env


def measure_client(build, pk3s, seconds):
    with tempfile.TemporaryDirectory() as home:
        home = Path(home)
        baseq3 = home / "classic/baseq3"
        baseq3.mkdir(parents=True)
        for pk3 in pk3s:
            (baseq3 / pk3.name).symlink_to(pk3)
        (home / ".varlo").mkdir()
        (home / ".varlo/qlpath.txt").write_text(str(home / "classic"))
        env = common_env(home)
        env.update({"VARLO_LAUNCHER": "1", "SDL_VIDEODRIVER": "x11"})
        frames = str(int(seconds * 200))
        run = Run([str(build / "varlo/varlo"), "+set", "cl_backend", "https://127.0.0.1:9", "+map", MAP, "+wait", "200", "+capture", "start", "+wait", frames,
                   "+capture", "end", "+wait", "1", "+quit"], env)
        run.wait(seconds * 20 + 120)
        saved = [(t, cpu, main) for (t, cpu, line), main in zip(run.lines, run.main_cpu)
                 if line.startswith("capture saved: ")]
        if len(saved) < 2 or None in saved[0] or None in saved[1]:
            print("the client gave no two captures:\n" + run.tail(), file=sys.stderr)
            return None
        stats = [dict(re.findall(r"^(\w+): (.*)$", (home / f".varlo/captures/{n}.txt").read_text(), re.M))
                 for n in ("start", "end")]
        counted = int(stats[1]["frame"]) - int(stats[0]["frame"])
        elapsed = saved[1][0] - saved[0][0]
        return counted / elapsed, 1000 * (saved[1][1] - saved[0][1]) / counted, 1000 * (saved[1][2] - saved[0][2]) / counted


def measure_peer(seconds, renderer):
    with tempfile.TemporaryDirectory() as home:
        env = common_env(Path(home))
        x, y, z, yaw = SPOT
        run = Run([str(PEER), "+set", "r_mode", "-1", "+set", "r_customwidth", str(WIDTH), "+set", "r_customheight",
                   str(HEIGHT), "+set", "cl_renderer", renderer, "+set", "r_fullscreen", "0", "+set", "com_maxfps", "0", "+set", "r_swapInterval", "0",
                   "+set", "s_initsound", "0", "+set", "cl_motd", "0", "+set", "sv_master1", "", "+set",
                   "sv_master2", "", "+set", "sv_master3", "", "+set", "sv_master4", "", "+set", "sv_master5", "",
                   "+set", "com_speeds", "1", "+set", "bot_enable", "0", "+devmap", MAP, "+wait", "200",
                   "+setviewpos", str(x), str(y), str(z + EYE_HEIGHT), str(yaw)], env)
        if run.first_line_matching(r"^frame:\s*\d+", 120):
            time.sleep(seconds)
        run.stop()
        run.reader.join(timeout=10)
        frames = [(t, cpu) for t, cpu, line in run.lines if re.match(r"^frame:\s*\d+", line) and cpu is not None]
        if len(frames) < 100:
            print("the peer gave too few frames:\n" + run.tail(), file=sys.stderr)
            return None
        # The steady part: past the loading and the first frames.
        start = frames[len(frames) // 4]
        end = frames[-1]
        counted = len(frames) - 1 - len(frames) // 4
        return counted / (end[0] - start[0]), 1000 * (end[1] - start[1]) / counted


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--seconds", type=float, default=20)
    options = parser.parse_args()
    if shutil.which("Xvfb") is None:
        sys.exit("Xvfb is needed")
    ensure_peer()
    pk3s = test_data_pk3s()
    # The peer's default renderer and its older one.
    peers = {"openarena opengl2": "opengl2", "openarena opengl1": "opengl1"}
    results = {"varlo": [], **{name: [] for name in peers}}
    for _ in range(options.runs):
        results["varlo"].append(measure_client(options.build, pk3s, options.seconds))
        for name, renderer in peers.items():
            results[name].append(measure_peer(options.seconds, renderer))
    for name, runs in results.items():
        shown = ", ".join("failed" if r is None else f"{r[0]:.1f} fps {r[1]:.1f} ms cpu/frame" +
                          (f" ({r[2]:.1f} ms of it the main thread's)" if len(r) > 2 else "") for r in runs)
        print(f"{name}: {shown}")
    means = {}
    for name, runs in results.items():
        done = [r for r in runs if r]
        if done:
            means[name] = (sum(r[0] for r in done) / len(done), sum(r[1] for r in done) / len(done))
    if "varlo" not in means:
        sys.exit("no figures of the client")
    ours = means["varlo"]
    for name in peers:
        if name not in means:
            print(f"{name}: no figures")
            continue
        theirs = means[name]
        print(f"against {name}: fps {ours[0]:.1f} / {theirs[0]:.1f} = {ours[0] / theirs[0]:.2f}, "
              f"cpu per frame {ours[1]:.1f} / {theirs[1]:.1f} ms = {ours[1] / theirs[1]:.2f}")


if __name__ == "__main__":
    main()
