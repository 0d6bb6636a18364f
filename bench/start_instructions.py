#!/usr/bin/env python3
"""Instructions of Kelvra's main thread from exec to its first paint, beside a bare Qt window with text.

Wall times on a loaded machine say little; the instructions a start executes are the same however busy
the machine is. Each program runs once under callgrind (offscreen, in a program folder of N examinees laid
out by bench_startup) until it writes that its window has been painted: Kelvra under its test hook, the
bare window always. Callgrind dumps its counters as the slot that says so is entered; the figure is the
main thread's counters in that dump. Also given: what other threads had run by then (Kelvra checks its
files on a thread of its own while the main thread reads the machine's fonts, unless the main thread gets
to the check first; callgrind runs one thread at a time, so which one does varies from run to run, and
the two columns together are the steady figure), the libraries each program had loaded by then and the
part of the instructions spent in the dynamic loader (ld-linux).

With --x both run on a virtual display of their own (Xvfb) instead, and the counters are dumped as the
window's map request is made: what bench/start_under_x.py times, which ends when the window is on screen,
before its first paint.

usage: bench/start_instructions.py [--x] BUILD [N] [KELVRA]
  BUILD the build folder (its bench_startup lays out the folder, Release with KELVRA_TEST_SEAMS=ON);
  N 100000 unless given; KELVRA another build of the program to count, the one beside the benchmark
  unless given. Needs valgrind (and Xvfb for --x).
"""
import glob
import os
import re
import subprocess
import sys
import tempfile
import time

# Both programs say "shown" from a slot of their first paint's filter, run once; callgrind dumps its
# counters the first time it is entered.
HOOK = "*(anonymous namespace)::FirstPaint::eventFilter*::impl*"
# Under X: the main window's map request, made as it is shown.
MAP = "xcb_map_window"
# A thread that ends before the first paint is not in that dump: the check's thread is dumped as it leaves
# the check.
CHECK = "CheckDatabaseFiles*"


def loader_cost(text):
    """The self cost of the functions in ld-linux, from one callgrind dump."""
    objects, current, skip, cost = {}, "", False, 0
    for line in text.splitlines():
        named = re.match(r"(c?ob)=\((\d+)\)(?: (.*))?", line)
        if named:
            if named.group(3):
                objects[named.group(2)] = named.group(3)
            if named.group(1) == "ob":
                current = objects.get(named.group(2), "")
        elif line.startswith("calls="):
            skip = True  # the next cost line is the call's, counted in the callee
        elif line[:1].isdigit() or line[:1] in "+-*":
            if skip:
                skip = False
            elif "ld-linux" in current:
                parts = line.split()
                cost += int(parts[1]) if len(parts) > 1 else 0
    return cost


def count(argv, folder, out, display=None):
    """Main-thread instructions to the first paint, of them in ld-linux, other threads' by then, and the
    libraries loaded."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", KELVRA_AUTOANSWER="1", XDG_RUNTIME_DIR=out)
    env.pop("KELVRA_HOME", None)
    if display:
        env.pop("QT_QPA_PLATFORM")
        env["DISPLAY"] = display
    said = open(os.path.join(out, "stderr"), "w+b")
    p = subprocess.Popen(["valgrind", "--tool=callgrind", "--separate-threads=yes", "--dump-before=" + (MAP if display else HOOK),
                          "--dump-after=" + CHECK,
                          "--callgrind-out-file=" + os.path.join(out, "cg.out")] + argv,
                         cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=said)
    deadline = time.time() + 600
    maps = None
    while time.time() < deadline and p.poll() is None:
        said.seek(0)
        if re.search(rb"^shown ", said.read(), re.M):
            # The guest's own process is valgrind's; its maps name what the program had loaded.
            maps = open("/proc/%d/maps" % p.pid).read()
            break
        time.sleep(0.05)
    p.kill()
    p.wait()
    if maps is None:
        said.seek(0)
        sys.exit("start_instructions: %s never painted its window: %s" % (argv[0], said.read()[-2000:]))
    total = loader = others = 0
    for name in glob.glob(os.path.join(out, "cg.out*")):
        text = open(name, errors="replace").read()
        thread = re.search(r"^thread: *(\d+)", text, re.M)
        # Every dump up to the first paint's (the program is killed before it ends).
        if not re.search(r"^desc: Trigger: --dump-", text, re.M):
            continue
        summary = re.search(r"^(?:summary|totals): *(\d+)", text, re.M)
        counted = int(summary.group(1)) if summary else 0
        if thread and thread.group(1) != "1":
            others += counted
            continue
        total += counted
        loader += loader_cost(text)
    libraries = {line.split()[-1] for line in maps.splitlines()
                 if ".so" in line.split()[-1] and "valgrind" not in line and "vgpreload" not in line}
    return total, loader, others, len(libraries)


def main():
    args = sys.argv[1:]
    under_x = bool(args) and args[0] == "--x"
    if under_x:
        args = args[1:]
    if not args:
        sys.exit(__doc__)
    build = os.path.abspath(args[0])
    n = args[1] if len(args) > 1 else "100000"
    kelvra = [os.path.abspath(args[2])] if len(args) > 2 else []
    server = None
    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as work:
        subprocess.run([os.path.join(build, "bench", "bench_startup"), "--layout", folder, n] + kelvra, check=True)
        display = None
        if under_x:
            sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
            from start_under_x import start_display
            server, env = start_display()
            display = env["DISPLAY"]
        rows = []
        try:
            for name, argv in (("bare Qt window, one line of text", ["./bench_barewindow", "text"]),
                               ("Kelvra, %s examinees" % n, ["./Kelvra"])):
                out = os.path.join(work, str(len(rows)))
                os.mkdir(out, 0o700)
                rows.append((name,) + count(argv, folder, out, display))
        finally:
            if server:
                server.terminate()
                server.wait()
    bare = rows[0][1]
    print("instructions to the window's %s" % ("map request, under X" if under_x else "first paint, offscreen"))
    print("%-36s %14s %8s %12s %14s %9s"
          % ("program", "main thread", "against", "ld-linux", "other threads", "libraries"))
    for name, total, loader, others, libraries in rows:
        print("%-36s %12.1f M %8.2f %10.1f M %12.1f M %9d"
              % (name, total / 1e6, total / bare, loader / 1e6, others / 1e6, libraries))


if __name__ == "__main__":
    main()
