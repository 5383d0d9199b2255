#!/usr/bin/env python3
"""The image mutation experiment: 2,289 damaged copies of a saved data image, each given
to LOAD in a fresh run of the system, which then collects, lists its symbols, saves and
collects again, with the heap check at every collection (the random torture variant
turns it on in any build). Kinds: 100 truncations, every bit of the 26-byte size table
(208), 981 bit flips in the atom hash table and 1,000 in the heap, chosen by a seeded
generator, so every run makes the same mutants.

Each run ends in one of: refused (LOAD gives NIL, the running system goes on), accepted
(the image runs, every heap check passes), crash (a signal, a sanitizer report), hang
(no end within the time limit), or corrupt heap accepted (a heap check failed after the
image was taken). Exit status 1 when any of the last three happened.

Usage: image_mutants.py BINARY [--jobs N] [--timeout S]"""
import argparse, concurrent.futures, os, random, shutil, subprocess, sys, tempfile

KINDS = (("truncation", 100), ("size table", 208), ("hash table", 981), ("heap", 1000))


def make_image(binary, folder):
    program = ("(DEFUN SQUARE (X) (* X X))\n(SETQ BIG 123456789012345678901234567890 R 2/3)\n"
               "(SETQ L '(A (B C) \"a string\" 4)) (PUTD 'Q '(MACRO (X) (LIST 'QUOTE X)))\n"
               "(SETQ MARK 'ORIGINAL)\n(SAVE 'SEED)\n")
    subprocess.run([binary, "--no-banner"], input=program.encode(), cwd=folder,
                   capture_output=True, timeout=120, check=True)
    return open(os.path.join(folder, "SEED.SYS"), "rb").read()


def mutants(image):
    rnd = random.Random(2289)
    table, hash_end = 26, 26 + 0x1000
    out = []
    for i in range(100):
        n = (len(image) * i) // 100 if i < 50 else rnd.randrange(len(image))
        out.append(("truncation", image[:n]))
    for byte in range(table):
        for bit in range(8):
            m = bytearray(image)
            m[byte] ^= 1 << bit
            out.append(("size table", bytes(m)))
    for kind, lo, hi, count in (("hash table", table, hash_end, 981),
                                ("heap", hash_end, len(image), 1000)):
        for _ in range(count):
            m = bytearray(image)
            m[rnd.randrange(lo, hi)] ^= 1 << rnd.randrange(8)
            out.append((kind, bytes(m)))
    return out


def run_one(binary, index, data, timeout):
    folder = tempfile.mkdtemp(prefix="seglisp-mutant-")
    try:
        with open(os.path.join(folder, "M.SYS"), "wb") as f:
            f.write(data)
        keys = ("(SETQ MARK 'RUNNING)\n(LOAD 'M)\n(PRINT (LIST 'MARK MARK))\n(RECLAIM)\n"
                "(LENGTH (OBLIST))\n(SAVE 'OUT)\n(RECLAIM)\n(PRINT 'DONE)\n")
        env = dict(os.environ, SEGLISP_GC_TORTURE="random:%d" % index)
        try:
            p = subprocess.run([binary, "--no-banner"], input=keys.encode(), cwd=folder,
                               capture_output=True, timeout=timeout, env=env)
        except subprocess.TimeoutExpired:
            return "hang", ""
        out, err = p.stdout.decode("latin-1"), p.stderr.decode("latin-1")
        if "heap check failed" in err:
            return "corrupt heap accepted", err.strip().splitlines()[-1]
        if p.returncode < 0 or p.returncode >= 128 or "Sanitizer" in err or "runtime error" in err:
            return "crash", (err.strip().splitlines() or ["status %d" % p.returncode])[-1]
        if "(MARK RUNNING)" in out:
            return "refused", ""
        # The image's own value of MARK, or whatever a flipped bit made of it.
        if "\nDONE" in out:
            return "accepted", ""
        return "crash", "no answer (status %d)" % p.returncode
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--timeout", type=float, default=60)
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    with tempfile.TemporaryDirectory() as folder:
        image = make_image(binary, folder)
    cases = mutants(image)
    assert len(cases) == sum(n for _, n in KINDS) == 2289
    results = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(run_one, binary, i, data, args.timeout): (i, kind)
                   for i, (kind, data) in enumerate(cases)}
        for f in concurrent.futures.as_completed(futures):
            results[futures[f]] = f.result()
    print("image of %d bytes, %d mutants" % (len(image), len(cases)))
    outcomes = ("refused", "accepted", "crash", "hang", "corrupt heap accepted")
    print("%-12s" % "kind" + "".join("%10s" % o.split()[0] for o in outcomes))
    for kind, _ in KINDS:
        row = [sum(1 for (i, k), (o, _) in results.items() if k == kind and o == want)
               for want in outcomes]
        print("%-12s" % kind + "".join("%10d" % n for n in row))
    bad = sorted((i, k, o, d) for (i, k), (o, d) in results.items() if o not in outcomes[:2])
    for i, k, o, d in bad[:20]:
        print("mutant %d (%s): %s %s" % (i, k, o, d))
    print("%d crashes, %d hangs, %d corrupt heaps accepted" % tuple(
        sum(1 for *_, o, _d in bad if o == w) for w in outcomes[2:]))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
