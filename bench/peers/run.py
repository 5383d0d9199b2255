#!/usr/bin/env python3
"""Paired whole-process timing of seglisp against the interpreter peers.

Every workload exists once per system (NAME.lsp seglisp, NAME.l PicoLisp, NAME.nl newLISP,
NAME.cl CLISP) and prints a line (RESULT ...) that is checked against the expected value.
Each round runs seglisp and then every peer, one after the other, pinned to two cores; the
ratio seglisp/peer is taken within each round, and the table shows the medians. Times are
the processes' own user + system seconds (robust on a shared machine), or wall-clock
seconds with --wall.

    bench/peers/run.py [--seglisp build/seglisp] [--runs 5] [--cpus 2,3] [workload ...]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WALL = False  # --wall: wall-clock seconds instead of the child's user + system seconds

# workload -> (expected result text, description)
WORKLOADS = {
    "tak":      ("7", "TAK (18 12 6) x 100"),
    "fib":      ("75025", "FIB 25"),
    "ctak":     ("7", "CTAK (18 12 6) x 20"),
    "takl":     ("7", "TAKL 18 12 6"),
    "deriv":    ("5", "DERIV x 50,000"),
    "destruct": ("67", "DESTRUCT 600 50"),
    "sort":     ("18 30263 5000", "SORT 5,000 integers x 100"),
    "bignum":   ("2568 9543", "1000! and 3^20000 to text"),
    "harmonic": ("217 216", "exact H(500)"),
    "pack":     ("12890", "PACK/UNPACK 2,000 names x 10"),
    "plist":    ("227250", "5 properties on 300 symbols x 200"),
    "empty":    (None, "start-up, empty file"),
}

PEERS = [
    # name, executable, Debian package, file suffix, command for a file
    ("picolisp", "picolisp", "picolisp", ".l", lambda f: ["picolisp", f]),
    ("newlisp", "newlisp", "newlisp", ".nl", lambda f: ["newlisp", f]),
    ("clisp", "clisp", "clisp", ".cl", lambda f: ["clisp", "-q", "-norc", f]),
]


def ensure_peers():
    missing = [pkg for _, exe, pkg, _, _ in PEERS if shutil.which(exe) is None]
    if not missing:
        return
    if os.geteuid() == 0 and shutil.which("apt-get"):
        print("installing " + " ".join(missing), file=sys.stderr)
        subprocess.run(["apt-get", "install", "-y"] + missing, check=False,
                       stdout=subprocess.DEVNULL)
    for _, exe, pkg, _, _ in PEERS:
        if shutil.which(exe) is None:
            sys.exit(f"{exe} is missing: apt-get install {pkg}")


def command(system, workload, seglisp):
    if system == "seglisp":
        return [seglisp, "--script", os.path.join(HERE, workload + ".lsp")]
    for name, _, _, suffix, cmd in PEERS:
        if name == system:
            if workload == "empty" and name == "newlisp":
                return ["newlisp", "-e", "(exit)"]
            return cmd(os.path.join(HERE, workload + suffix))
    raise KeyError(system)


def run_once(cmd, cpus):
    def pin():
        if cpus:
            try:
                os.sched_setaffinity(0, cpus)
            except OSError:
                pass
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, preexec_fn=pin, cwd=HERE)
    out = proc.stdout.read()
    proc.stdout.close()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    wall = time.perf_counter() - start
    cpu = usage.ru_utime + usage.ru_stime
    return (wall if WALL else cpu), proc.returncode, out.decode(errors="replace")


def check(system, workload, rc, out):
    expected = WORKLOADS[workload][0]
    if rc != 0:
        return f"{system} {workload}: exit status {rc}: {out.strip()[-200:]}"
    if expected is None:
        return None
    m = re.search(r"\(RESULT ([^)]*)\)", out, re.IGNORECASE)
    if not m or m.group(1).strip() != expected:
        return f"{system} {workload}: expected (RESULT {expected}), got {out.strip()[-200:]!r}"
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seglisp", default=os.path.join(HERE, "..", "..", "build", "seglisp"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cpus", default="2,3", help="two cores to pin to ('' for none)")
    ap.add_argument("--wall", action="store_true",
                    help="time wall-clock seconds (default: user + system seconds of the run)")
    ap.add_argument("workloads", nargs="*")
    args = ap.parse_args()
    global WALL
    WALL = args.wall
    seglisp = os.path.abspath(args.seglisp)
    if not os.access(seglisp, os.X_OK):
        sys.exit(f"{seglisp} not built (make)")
    ensure_peers()
    cpus = {int(c) for c in args.cpus.split(",") if c.strip()}
    names = args.workloads or list(WORKLOADS)
    systems = ["seglisp"] + [p[0] for p in PEERS]

    head = f"{'workload':<34}{'seglisp':>9}"
    for p in systems[1:]:
        head += f"{p:>10}{'ratio':>7}"
    head += f"{'vs best':>9}"
    print(f"medians of {args.runs} rounds, ms {'wall' if WALL else 'user+system'}, "
          f"pinned to {sorted(cpus) or 'no cores'}; "
          "ratio = seglisp/peer taken round by round")
    print(head)
    failures = []
    best_ratios = []
    for w in names:
        if w not in WORKLOADS:
            sys.exit(f"unknown workload {w}")
        times = {s: [] for s in systems}
        ratios = {s: [] for s in systems[1:]}
        bad = False
        for r in range(args.runs + 1):  # the first round warms up and checks the results
            rt = {}
            for s in systems:
                t, rc, out = run_once(command(s, w, seglisp), cpus)
                if r == 0:
                    err = check(s, w, rc, out)
                    if err:
                        failures.append(err)
                        bad = True
                rt[s] = t
            if bad:
                break
            if r == 0:
                continue
            for s in systems:
                times[s].append(rt[s])
            for s in systems[1:]:
                ratios[s].append(rt["seglisp"] / rt[s])
        if bad:
            print(f"{WORKLOADS[w][1]:<34}  result check failed")
            continue
        med = {s: statistics.median(times[s]) for s in systems}
        line = f"{WORKLOADS[w][1]:<34}{med['seglisp'] * 1000:>9.1f}"
        for s in systems[1:]:
            line += f"{med[s] * 1000:>10.1f}{statistics.median(ratios[s]):>7.2f}"
        fastest = min(systems[1:], key=lambda s: med[s])
        best = statistics.median(ratios[fastest])
        best_ratios.append(best)
        line += f"{best:>9.2f}"
        print(line, flush=True)
    if best_ratios:
        print(f"{'median over workloads, vs best':<34}{'':>{9 + 17 * len(PEERS)}}"
              f"{statistics.median(best_ratios):>9.2f}")
    for f in failures:
        print("FAILED " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
