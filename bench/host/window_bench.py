#!/usr/bin/env python3
"""Process-level figures of the program, for one or more builds side by side.

Run under a virtual display, e.g.
  xvfb-run -a -s "-screen 0 1920x1200x24" python3 bench/host/window_bench.py \
      --probe build/bench/host/libquarnyx_window_probe.so --repeats 5 before=OLD/quarnyx after=build/app/quarnyx

Figures (medians over the repeats):
  desktop_first_present_ms  launch to the first frame presented in an 800x480 window
  headless_first_shot_ms    launch to exit of a headless run whose one screenshot is of the first frame
  headless_soundtrack_ms    a headless run of 8 s that starts the game (and so the soundtrack)
  peak_rss_MiB              peak resident memory of an 8 s windowed run (800x480)
  cpu_per_s_800x480         CPU seconds per second of windowed play (8 s of firing), and at 1920x1152
  longest_stall_ms          longest time the main thread left the window's events unread, first 10 s
The desktop runs play sound through SDL's dummy audio driver, so mixing costs what it would on a device.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def play_script(path, until_ms):
    lines = ["6100 down 574 396", "6150 up 574 396"]
    t = 6500
    while t < until_ms:
        lines += [f"{t} key-down 32", f"{t + 50} key-up 32"]
        t += 100
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def run(cmd, env=None, probe=None, extra_env=None):
    """Runs `cmd`; returns (wall ms, rusage, probe figures)."""
    e = dict(os.environ if env is None else env)
    figures = {}
    out = None
    if probe:
        fd, out = tempfile.mkstemp(suffix=".probe")
        os.close(fd)
        e["LD_PRELOAD"] = probe
        e["QUARNYX_PROBE_OUT"] = out
    e.update(extra_env or {})
    start = time.monotonic_ns()
    p = subprocess.Popen(cmd, env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall = (time.monotonic_ns() - start) / 1e6
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{cmd} failed with {os.waitstatus_to_exitcode(status)}")
    if out:
        with open(out) as f:
            for line in f:
                k, v = line.split()
                figures[k] = float(v)
        os.unlink(out)
        if figures.get("first_present_ns", -1) > 0:
            figures["first_present_ms"] = (figures["first_present_ns"] - start) / 1e6
    return wall, usage, figures


def measure(binary, probe, tmp):
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    script = os.path.join(tmp, "play.txt")
    play_script(script, 16000)
    f = {}
    _, _, pr = run([binary, "--seed", "1", "--window", "800x480", "--run-ms", "1500"], env, probe)
    f["desktop_first_present_ms"] = pr["first_present_ms"]
    wall, _, _ = run([binary, "--headless", "--seed", "1", "--run-ms", "42", "--screenshot", f"42:{tmp}/s.png"])
    f["headless_first_shot_ms"] = wall
    wall, _, _ = run([binary, "--headless", "--seed", "1", "--run-ms", "8000", "--input", script])
    f["headless_soundtrack_ms"] = wall
    _, usage, _ = run([binary, "--seed", "1", "--window", "800x480", "--run-ms", "8000", "--input", script], env, probe)
    f["peak_rss_MiB"] = usage.ru_maxrss / 1024.0
    for w, h in ((800, 480), (1920, 1152)):
        _, _, pr = run([binary, "--seed", "1", "--window", f"{w}x{h}", "--run-ms", "16000", "--input", script], env,
                       probe, {"QUARNYX_PROBE_PLAY_FROM_MS": "7000", "QUARNYX_PROBE_PLAY_TO_MS": "15000"})
        f[f"cpu_per_s_{w}x{h}"] = pr["play_cpu_per_s"]
        if w == 800:
            f["longest_stall_ms"] = pr["longest_gap_ms"]
    return f


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("builds", nargs="+", help="NAME=PATH of a quarnyx executable")
    a = ap.parse_args()
    builds = [b.split("=", 1) for b in a.builds]
    results = {name: [] for name, _ in builds}
    with tempfile.TemporaryDirectory() as tmp:
        # Interleaved, so that a busy spell of the machine touches every build alike.
        for _ in range(a.repeats):
            for name, path in builds:
                results[name].append(measure(path, os.path.abspath(a.probe), tmp))
    keys = list(results[builds[0][0]][0].keys())
    print(f"{'figure (median of ' + str(a.repeats) + ')':32}" + "".join(f"{name:>12}" for name, _ in builds))
    for k in keys:
        print(f"{k:32}" + "".join(f"{statistics.median(r[k] for r in results[name]):12.3f}" for name, _ in builds))


if __name__ == "__main__":
    main()
