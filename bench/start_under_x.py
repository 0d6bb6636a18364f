#!/usr/bin/env python3
"""Kelvra's start under X beside a bare Qt window with one line of text.

A virtual display (Xvfb) of its own; a program folder of N examinees laid out by bench_startup; then RUNS
starts of each program taken in turn, each timed from its exec to its first window on screen, which
xdotool is asked about every 2 ms. The figure is the median of the RUNS pairwise ratios (each start of
Kelvra against the bare window's start beside it); goal 1.1 or less.

usage: bench/start_under_x.py BUILD [N] [RUNS] [KELVRA]
  BUILD the build folder (its bench_startup lays out the folder); N 100000 and RUNS 21 unless given;
  KELVRA another build of the program to time, the one beside the benchmark unless given.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GOAL = 1.1


def start_display():
    """An Xvfb of its own, on a display number far from those test runs and desktops take."""
    for _ in range(20):
        display = ":%d" % random.randint(300, 999)
        if os.path.exists("/tmp/.X%s-lock" % display[1:]):
            continue
        server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = dict(os.environ, DISPLAY=display)
        for _ in range(1000):
            if server.poll() is not None:
                break
            if subprocess.run(["xdotool", "getdisplaygeometry"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return server, env
            time.sleep(0.01)
        server.kill()
        server.wait()
    sys.exit("start_under_x: no virtual display could be started")


def start_once(argv, folder, env):
    """Milliseconds from exec to a window of the process on screen."""
    said = tempfile.TemporaryFile()
    began = time.perf_counter()
    p = subprocess.Popen(argv, cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=said)
    pid = str(p.pid)
    shown = None
    while time.perf_counter() - began < 30:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", pid], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if found.returncode == 0 and found.stdout.strip():
            shown = (time.perf_counter() - began) * 1000.0
            break
        if p.poll() is not None:
            break
        time.sleep(0.002)
    p.kill()
    p.wait()
    if shown is None:
        said.seek(0)
        sys.exit("start_under_x: %s never showed a window (exit %s): %s"
                 % (argv[0], p.returncode, said.read().decode(errors="replace")))
    return shown


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 21
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit("start_under_x: %s is missing (scripts/setup.sh --tests installs it)" % tool)
    folder = tempfile.mkdtemp(prefix="kelvra-xstart-")
    try:
        layout = [os.path.join(build, "bench", "bench_startup"), "--layout", folder, str(n)]
        if len(sys.argv) > 4:
            layout.append(os.path.abspath(sys.argv[4]))
        laid = subprocess.run(layout)
        if laid.returncode != 0:
            sys.exit("start_under_x: bench_startup could not lay out the program folder")
        server, env = start_display()
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("KELVRA_HOME", None)
        env.pop("KELVRA_AUTOANSWER", None)
        try:
            kelvra = [os.path.join(folder, "Kelvra")]
            bare = [os.path.join(folder, "bench_barewindow"), "text"]
            # One start of each first, so that none pays for a cold cache alone.
            start_once(kelvra, folder, env)
            start_once(bare, folder, env)
            ks, bs = [], []
            for i in range(runs):
                # Which goes first changes each round.
                pair = (kelvra, bare) if i % 2 == 0 else (bare, kelvra)
                for argv in pair:
                    (ks if argv is kelvra else bs).append(start_once(argv, folder, env))
        finally:
            server.terminate()
            server.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    ratios = [k / b for k, b in zip(ks, bs)]
    ratio = statistics.median(ratios)
    print("start under X (Xvfb), %d examinees, %d starts of each in turn, exec to window shown" % (n, runs))
    print("| program | median ms | fastest ms |\n|---|---:|---:|")
    print("| Kelvra | %.1f | %.1f |" % (statistics.median(ks), min(ks)))
    print("| bare Qt window, one line of text | %.1f | %.1f |" % (statistics.median(bs), min(bs)))
    print("\nmedian of the %d pairwise ratios: %.2f (goal %.1f or less: %s)"
          % (runs, ratio, GOAL, "met" if ratio <= GOAL else "NOT MET"))


if __name__ == "__main__":
    main()
