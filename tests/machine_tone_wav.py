#!/usr/bin/env python3
"""TONE through the emulated timer and speaker, heard in the WAV file that --wav names:
each tone's frequency (from the square wave's edges) and duration, and the silences of
a tone below 37 Hz and of the generic machine.
Usage: machine_tone_wav.py BINARY"""
import os, subprocess, sys, tempfile, wave

# (frequency asked, duration in ms); 0 stands for a silent wait.
TONES = [(440, 300), (20, 200), (1000, 250), (2000, 150), (37, 120)]


def segments(path):
    """The sounding stretches of the file: (first sample, samples, rising edge positions)."""
    with wave.open(path) as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 1, 44100)
        data = w.readframes(w.getnframes())
    out, start, edges, prev = [], None, [], 0x80
    for i, b in enumerate(data):
        if b == 0x80:
            if start is not None:
                out.append((start, i - start, edges))
                start = None
        else:
            if start is None:
                start, edges = i, [i]
            elif b > 0x80 and prev < 0x80:
                edges.append(i)
        prev = b
    if start is not None:
        out.append((start, len(data) - start, edges))
    return out


def frequency(edges):
    return (len(edges) - 1) * 44100 / (edges[-1] - edges[0]) if len(edges) > 1 else 0


def run(binary, tmp, args, script):
    wav = os.path.join(tmp, "tone.wav")
    subprocess.run([binary, "--no-banner", "--wav", wav] + args, input=script.encode(),
                   capture_output=True, cwd=tmp, timeout=60, check=True)
    return wav


def check(binary):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        script = "".join("(TONE %d %d)\n" % t for t in TONES)
        found = segments(run(binary, tmp, ["--machine", "2"], script))
        sounding = [t for t in TONES if t[0] >= 37]
        if len(found) != len(sounding):
            failures.append("%d tones heard, %d expected: %r" % (len(found), len(sounding), found))
        for (freq, ms), (start, n, edges) in zip(sounding, found):
            got_ms = n * 1000 / 44100
            got_freq = frequency(edges)
            if abs(got_ms - ms) > 25 + ms * 0.03:
                failures.append("%d Hz lasted %.1f ms, not %d" % (freq, got_ms, ms))
            if abs(got_freq - freq) > max(2, freq * 0.01):
                failures.append("%d Hz sounded at %.1f Hz" % (freq, got_freq))
        # The 20 Hz tone is a silent wait of its duration between the first two tones.
        if len(found) >= 2:
            gap = (found[1][0] - found[0][0] - found[0][1]) * 1000 / 44100
            if gap < 190:
                failures.append("the silent wait lasted %.1f ms, not 200" % gap)
        # The generic machine has no speaker to program: TONE only waits.
        os.remove(os.path.join(tmp, "tone.wav"))
        quiet = segments(run(binary, tmp, ["--machine", "1"], "(TONE 440 100)\n"))
        if quiet:
            failures.append("a tone sounded on the generic machine: %r" % quiet)
    return failures


def main():
    binary = os.path.abspath(sys.argv[1])
    # The file follows the host clock, so a loaded machine can stretch a tone: a timing
    # failure counts only when it repeats.
    for attempt in range(3):
        failures = check(binary)
        if not failures:
            return 0
        print("attempt %d:" % (attempt + 1), "; ".join(failures))
    for f in failures:
        print("FAIL", f)
    return 1


if __name__ == "__main__":
    sys.exit(main())
