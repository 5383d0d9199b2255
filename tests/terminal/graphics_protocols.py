#!/usr/bin/env python3
"""Pictures as terminal graphics. The system runs in a pseudo-terminal that this script
plays: it answers the start-up questions as a sixel terminal, as a kitty terminal or
not at all, and decodes the images the system then sends, which must show the picture
that --png writes. Usage: graphics_protocols.py BINARY [case ...]"""
import base64, fcntl, os, pty, re, select, shutil, signal, struct, sys, tempfile, termios, time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from graphics_png import png_rows  # noqa: E402

BINARY = os.path.abspath(sys.argv[1])
ROWS, COLUMNS, CELL_W, CELL_H = 25, 80, 8, 16
SIZES = b"\x1b[4;%d;%dt\x1b[6;%d;%dt" % (ROWS * CELL_H, COLUMNS * CELL_W, CELL_H, CELL_W)
PROMPT = rb"\$(?:\x1b\[C| )"
# A picture, and then a change in its lower part, which a sixel terminal gets as the
# cell rows that changed. (The first READ-LINE takes the rest of the typed line.)
DRAWING = b'(PROGN (VIDEO-MODE 4) (PLOT-LINE 0 100 319 100 3) (PLOT-CIRCLE 160 100 60 2) ' \
          b'(PRINC "Hi") (READ-LINE) (READ-LINE) (PLOT-LINE 10 180 300 150 1) (READ-LINE) ' \
          b'(SYSTEM))\r'


class Terminal:
    """The system on a pseudo-terminal of 80 by 25 cells, in a fresh folder."""
    def __init__(self, args=()):
        self.cwd = tempfile.mkdtemp()
        self.out = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
            os.chdir(self.cwd)
            env = dict(os.environ, HOME=self.cwd, TERM="xterm-256color")
            env.pop("SEGLISP_GRAPHICS", None)
            os.execve(BINARY, [BINARY, "--no-banner", "--png"] + list(args), env)

    def read(self, timeout=0.1):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            raise EOFError
        self.out += data
        return True

    def wait_for(self, pattern, timeout=10.0, start=0):
        end = time.time() + timeout
        while time.time() < end:
            if re.search(pattern, self.out[start:]):
                return
            try:
                self.read()
            except EOFError:
                break
        raise AssertionError("no %r in the output: %r" % (pattern, self.out[-600:]))

    def write(self, data):
        os.write(self.fd, data)

    def finish(self, timeout=20.0):
        """Reads until the system ends; its exit status."""
        end = time.time() + timeout
        while time.time() < end:
            try:
                self.read()
            except EOFError:
                break
        _, status = os.waitpid(self.pid, 0)
        return os.waitstatus_to_exitcode(status)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        os.close(self.fd)
        shutil.rmtree(self.cwd, ignore_errors=True)

    def png(self):
        names = sorted(n for n in os.listdir(self.cwd) if n.endswith(".png"))
        assert names, os.listdir(self.cwd)
        return png_rows(os.path.join(self.cwd, names[-1]))

    def answer(self, reply):
        """Answers the start-up questions with `reply` and waits for the prompt."""
        self.wait_for(rb"\x1b\[c")
        if reply:
            self.write(reply)
        self.wait_for(PROMPT)

    def run_drawing(self, answer):
        """Answers the questions, draws, ends; the output up to the last clear of the
        terminal (what the terminal showed last) and the picture --png wrote."""
        self.answer(answer)
        self.write(DRAWING)
        mark = len(self.out)
        self.wait_for(rb"\x1bP|\x1b_G|\xe2\x96\x80", start=mark)
        time.sleep(0.5)  # the picture drawn before the wait for the line
        self.write(b"\r")
        time.sleep(0.5)
        self.write(b"\r")
        assert self.finish() == 0
        return self.out, self.png()


def sixel_canvas(out):
    """Decodes the output as a sixel terminal would show it: each image at the cell
    row of the cursor (set by CUP), up to the terminal's last clear."""
    canvas, row = {}, 0
    end = out.rfind(b"\x1b[H\x1b[2J")
    pos = 0
    token = re.compile(rb"\x1b\[(\d*)(?:;(\d*))?H|\x1bP([^q]*)q(.*?)\x1b\\|\x1b\[2J", re.S)
    for m in token.finditer(out, 0, end):
        if m.group(0) == b"\x1b[2J":
            canvas = {}
        elif m.group(0).startswith(b"\x1b["):
            row = int(m.group(1) or 1) - 1
        else:
            decode_sixel(m.group(4), canvas, row * CELL_H)
            row = -1  # not known after an image: the next one must place itself
    return canvas


def decode_sixel(data, canvas, top):
    assert top >= 0, "an image sent without placing the cursor first"
    colours, colour, x, y = {}, 0, 0, top
    raster = re.match(rb'"1;1;(\d+);(\d+)', data)
    assert raster, data[:40]
    width, height = int(raster.group(1)), int(raster.group(2))
    i = raster.end()
    while i < len(data):
        c = data[i:i + 1]
        if c == b"#":
            m = re.match(rb"#(\d+)(?:;2;(\d+);(\d+);(\d+))?", data[i:])
            if m.group(2):
                colours[int(m.group(1))] = tuple(int(m.group(k)) * 255 // 100 for k in (2, 3, 4))
            else:
                colour = int(m.group(1))
            i += m.end()
            continue
        count = 1
        if c == b"!":
            m = re.match(rb"!(\d+)", data[i:])
            count = int(m.group(1))
            i += m.end()
            c = data[i:i + 1]
        if c == b"$":
            x = 0
        elif c == b"-":
            x, y = 0, y + 6
        elif b"?" <= c <= b"~":
            bits = c[0] - 0x3F
            for _ in range(count):
                for b in range(6):
                    if bits >> b & 1 and y + b < top + height:
                        canvas[(x, y + b)] = colours[colour]
                x += 1
        i += 1
    assert x <= width


def kitty_images(out):
    """The images transmitted (control keys of the first piece, PNG bytes), and the
    delete commands, in order."""
    events, keys, data = [], None, b""
    for m in re.finditer(rb"\x1b_G([^;\x1b]*)(?:;([^\x1b]*))?\x1b\\", out):
        k = dict(kv.split(b"=", 1) for kv in m.group(1).split(b",") if kv)
        if k.get(b"a") == b"q":  # the start-up question
            continue
        if k.get(b"a") == b"d":
            events.append(("delete", k))
            continue
        if keys is None:
            keys, data = k, b""
        data += m.group(2) or b""
        if k.get(b"m", b"0") == b"0":
            events.append(("image", keys, base64.b64decode(data)))
            keys = None
    return events


def near(a, b):
    return all(abs(p - q) <= 3 for p, q in zip(a, b))


def case_a_sixel_terminal_gets_the_picture_scaled_to_its_pixels():
    t = Terminal()
    try:
        out, (w, h, rows) = t.run_drawing(SIZES + b"\x1b[?62;4;22c")
        assert b"\xe2\x96\x80" not in out, "half blocks on a sixel terminal"
        canvas = sixel_canvas(out)
        heights = [int(m.group(1)) for m in re.finditer(rb'\x1bP[^q]*q"1;1;\d+;(\d+)', out)]
        assert 384 in heights and min(heights) < 384, heights
        # 80 x 25 cells of 8 x 16 pixels less the last row: 512 x 384 with the 4:3 shape.
        assert max(x for x, _ in canvas) == 511 and max(y for _, y in canvas) == 383
        bad = [(x, y) for y in range(384) for x in range(512)
               if not near(canvas.get((x, y), (-9, -9, -9)),
                           rows[y * h // 384][3 * (x * w // 512):3 * (x * w // 512) + 3])]
        assert not bad, (len(bad), bad[:5])
    finally:
        t.close()


def case_the_cursor_blinks_in_a_graphics_mode_while_a_key_is_awaited():
    # The mode's own cursor lines over the cell at the cursor, in exclusive-or: shown,
    # then the cell as it was, again and again, each time only the cell rows that show it.
    t = Terminal()
    try:
        t.answer(SIZES + b"\x1b[?62;4;22c")
        t.write(b"(VIDEO-MODE 4)\r")
        t.wait_for(rb"\x1bP")
        time.sleep(0.3)
        mark = len(t.out)
        end = time.time() + 1.5
        while time.time() < end:
            t.read()
        idle = t.out[mark:]
        images = list(re.finditer(rb'\x1b\[(\d+)H\x1bP[^q]*q("1;1;\d+;(\d+).*?)\x1b\\', idle, re.S))
        assert len(images) >= 6, idle[:300]
        lit = []
        for m in images:
            canvas = {}
            decode_sixel(m.group(2), canvas, 0)
            assert int(m.group(3)) <= 2 * CELL_H
            # The cursor's cell: column 2, after the prompt "$ " (8 of 320 pixels
            # across the 512 shown).
            lit.append(any(c != (0, 0, 0) for (x, _), c in canvas.items() if 27 <= x <= 37))
        assert True in lit and False in lit, lit
        assert all(a != b for a, b in zip(lit, lit[1:])), lit
        t.write(b"(SYSTEM)\r")
        assert t.finish() == 0
    finally:
        t.close()


def case_a_picture_is_drawn_again_at_the_new_size_of_the_terminal():
    # No key comes and the cursor is hidden: the picture is drawn again by the change of
    # size alone, to fit 100 x 30 cells of 8 x 16 pixels less the last row.
    t = Terminal()
    try:
        t.answer(SIZES + b"\x1b[?62;4;22c")
        t.write(b"(PROGN (VIDEO-MODE 4) (CURSOR-LINES 7 6) (PLOT-CIRCLE 160 100 60 2) (READ-LINE))\r")
        t.wait_for(rb'"1;1;512;384')
        time.sleep(0.3)
        mark = len(t.out)
        fcntl.ioctl(t.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 800, 480))
        t.wait_for(rb'\x1b\[2J.*"1;1;618;464', start=mark)
        assert not re.search(PROMPT, t.out[mark:]), t.out[mark:mark + 200]
    finally:
        t.close()


def case_a_kitty_terminal_gets_the_picture_replaced_in_place():
    t = Terminal()
    try:
        out, (w, h, rows) = t.run_drawing(b"\x1b_Gi=31;OK\x1b\\" + SIZES + b"\x1b[?62;22c")
        assert b"\x1bP" not in out and b"\xe2\x96\x80" not in out
        events = kitty_images(out)
        images = [e for e in events if e[0] == "image"]
        assert images, out[-400:]
        ids = {e[1][b"i"] for e in images}
        assert len(ids) == 1, ids
        keys = images[-1][1]
        # Shown over whole cells that fit the terminal less its last row, not moving
        # the cursor, no answers asked for.
        assert int(keys[b"c"]) <= COLUMNS and int(keys[b"r"]) <= ROWS - 1, keys
        assert keys[b"C"] == b"1" and keys[b"q"] == b"2" and keys[b"f"] == b"100", keys
        # Every piece of base64 is at most 4096 bytes.
        for m in re.finditer(rb"\x1b_G[^;\x1b]*;([^\x1b]*)\x1b\\", out):
            assert len(m.group(1)) <= 4096
        last = os.path.join(t.cwd, "shown.png")
        with open(last, "wb") as f:
            f.write(images[-1][2])
        assert png_rows(last) == (w, h, rows)
        # At the end the image is deleted.
        assert events[-1][0] == "delete" and events[-1][1][b"i"] in ids, events[-1]
    finally:
        t.close()


def case_a_silent_terminal_gets_blocks_and_typed_keys_survive_the_replies():
    # Keys typed while the terminal answers reach the system; the answers do not.
    t = Terminal()
    try:
        t.wait_for(rb"\x1b\[c")
        t.write(b"\x1b[4;400;640t(+ 2\x1b[6;16;8t 3)\r\x1b[?62;22c")
        t.wait_for(rb"\r\n5\b")
        assert b"62;22" not in t.out and b"400;640" not in t.out
        t.write(b"(SYSTEM)\r")
        assert t.finish() == 0
    finally:
        t.close()
    t = Terminal()
    try:
        started = time.time()
        out, _ = t.run_drawing(b"")
        assert b"\xe2\x96\x80" in out and b"\x1bP" not in out and b"\x1b_Ga=T" not in out
        assert time.time() - started < 15
    finally:
        t.close()


def case_print_screen_comes_through_the_kitty_keyboard_protocol():
    # A terminal that has the protocol gets it turned on, and off again at the end;
    # Print Screen writes the picture and reaches no program; keys come in its form.
    t = Terminal()
    try:
        t.answer(b"\x1b[?0u\x1b[?62;22c")
        assert b"\x1b[>1u" in t.out
        t.write(b"\x1b[57361u")
        end = time.time() + 10
        while time.time() < end and not os.path.exists(os.path.join(t.cwd, "seglisp-001.png")):
            t.read()
        assert os.path.exists(os.path.join(t.cwd, "seglisp-001.png")), os.listdir(t.cwd)
        t.write(b"(+ 2 3\x1b[41;1u\r")  # ")" in the protocol's form
        t.wait_for(rb"\r\n5\b")
        t.write(b"(SYSTEM)\r")
        assert t.finish() == 0
        assert t.out.rfind(b"\x1b[<u") > t.out.rfind(b"\x1b[>1u")
    finally:
        t.close()


def case_the_graphics_option_chooses_without_asking():
    t = Terminal(["--graphics", "blocks"])
    try:
        t.wait_for(PROMPT)
        assert b"\x1b[c" not in t.out
        t.write(b"(SYSTEM)\r")
        assert t.finish() == 0
    finally:
        t.close()


def run_cases(names):
    failed = 0
    cases = [n for n in sorted(globals()) if n.startswith("case_")]
    for name in names or cases:
        try:
            globals()[name]()
            print("ok", name)
        except Exception as e:  # noqa: BLE001
            failed += 1
            print("FAIL", name, repr(e)[:2000])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(run_cases(sys.argv[2:]))
