#!/usr/bin/env python3
"""The whole interface driven at random.

Each run opens one kind of document (a text, a panel, a picture in the paint
editor, a page, a graph, a styled text, a game, ...) in the headless program,
with the log and a tool text beside it, and plays at it with a script of key,
mouse and wait lines that a seeded generator writes: clicks, drags and
interclicks weighted toward the places a person clicks (menu bars, the
document's frame, the tool text), typing, the system's own keys and pauses in
which the tasks run. Crashes, hangs, sanitizer reports, an exit status other
than 0, a document of the run that is gone, and any file written into the
application directory are failures.

  interface.py BUILD RUNS [FIRST [STEPS]]
      RUNS runs with the seeds FIRST, FIRST+1, ... (default 1), STEPS actions
      each (default 150). The seed chooses the kind and the script, so a run
      is repeated by its seed. A failure is kept, with its script, the
      start-up and the program's output, in BUILD/fuzz/interface/<seed>/.
  interface.py BUILD --replay DIR...
      runs the script kept in each DIR again (a failure kept as above, or a
      regression input of tests/fuzz/regressions/interface/); exit 1 when one
      fails.
  interface.py BUILD --minimize DIR
      shortens the script kept in DIR to fewer lines that fail the same
      way, and writes it to DIR/script.min.
  interface.py BUILD --script SEED [STEPS]
      prints the kind and the script of a seed, and runs nothing.

BUILD is a build directory: its headless program (BUILD/headless/tavlin)
runs the scripts, and the picture seeds of BUILD/fuzz/seeds/ are opened as
foreign files. The fuzz build (make fuzz makes build-fuzz) has the
sanitizers. Commands that end the system, print to a printer or wait on the
network are not in the tool text and pages link to local files only: the
tests that cover them drive those.
"""

import os
import random
import shutil
import subprocess
import sys

SCREEN_W, SCREEN_H = 1024, 768
USER_W = SCREEN_W * 5 // 8  # the user track; the system track is to its right
MENU_H = 18                 # a viewer's menu bar

CR = "\r"

# Commands a person finds in the tool text beside every document. None of
# them ends the system, deletes or renames files, prints to a printer or
# waits on the network.
TOOL_COMMON = """Fuzz.Tool
System.Open ^  System.OpenLog  System.Recall
System.Clear *  System.Copy  System.Grow  System.Close
System.Directory ^  System.Directory *.Text
System.ShowModules  System.ShowCommands ^  System.State ^
System.ShowLibraries  System.ShowTasks  System.Collect
System.SetFont Tavlin10b.Scn.Fnt  System.SetFont ^
System.SetColor 3  System.SetColor ^  System.SetOffset 3  System.SetOffset 0
System.Time
Edit.Open ^  Edit.Show ^  Edit.Store ^  Edit.Search  Edit.Locate
Edit.ChangeFont Tavlin10i.Scn.Fnt  Edit.ChangeColor 1  Edit.Recall
ET.Open ^  ET.Show ^  ET.Store *  ET.Search  ET.Para  ET.Recall
Desktops.OpenDoc ^  Desktops.OpenDoc (TextDocs.NewDoc)
Desktops.OpenDoc (PanelDocs.NewDoc)
Desktops.PrintDoc Print.ps *
Gadgets.Insert Button  Gadgets.Insert TextField  Gadgets.Insert Slider
Gadgets.Insert CheckBox  Gadgets.Insert ListView  Gadgets.Insert Caption
Gadgets.Copy  Gadgets.Link  Gadgets.Change Caption
Gadgets.ChangeAttr Value 5  Gadgets.Set Cmd System.Time
Vantor.Inspect
TextDocs.Search  TextDocs.SearchDiff  TextDocs.Controls *
TextPopups.Install  TextPopups.Remove
Calculator.Calculate 2 + 3 * 4 ~
HTML.Show *  HTML.Compile D.Text
HyperDocs.Back  HyperDocs.Reload  HyperDocTools.History *
"""

TOOL_KIND = {
    "paint": """Pictavo.BlockSelect  Pictavo.FreehandSelect  Pictavo.ObjectSelect
Pictavo.ClipboardCopy  Pictavo.ClipboardCut  Pictavo.ClipboardPaste
Pictavo.ClipboardStamp  Pictavo.Move  Pictavo.Undo
PictavoTools.FlipH  PictavoTools.FlipV  PictavoTools.MakeIcon  PictavoTools.Reduce
PictavoTools.CopyText
Pictavo0.SetColor 3  Pictavo0.Darken  Pictavo0.Lighten  Pictavo0.ResetAll
PictavoDocs.Grid  PictavoDocs.Open 120 80 ~
""",
    "graph": """Curves.MakeLine  Curves.MakeCircle  Curves.MakeEllipse
Splines.MakeOpen  Splines.MakeClosed  Rectangles.Make
Draw.Store  Draw.Print D.ps *  Draw.Delete  Draw.SetWidth 3  Draw.ChangeColor 3
Draw.ChangeFont Tavlin12.Scn.Fnt  Draw.ToggleTicks  Draw.MakeMacro M D.Lib  Draw.Macro D.Lib M
""",
    "script": """Script.NewStyle  Script.Style  Script.Store
Script.SetStyle left 200  Script.SetStyle width 1200  Script.SetStyle adjust block
Script.SetStyle tabs 100 200 ~  Script.GetStyle left  Script.PageBreaks *
Script.ChangeFont Tavlin12.Scn.Fnt  Script.ChangeColor 3  Script.ChangeOffset 2
Script.Print D.ps *  Script.Recall
""",
    "page": """HyperDocs.FollowLink D2.html  HyperDocTools.LinkIndex
HTMLDocs.Show  HTMLDocs.ShowHTML  HTMLDocs.Stop  HTTPDocs.ListCookies
""",
    "fonts": """FontEditor.FlipH  FontEditor.FlipV  FontEditor.Turn
FontEditor.StoreCharacter  FontEditor.Store
""",
    "game": """Tetris.StopTimers
""",
}

PAGE = """<html><head><title>A page</title></head><body>
<h1>Heading one</h1><p>A paragraph with <b>bold</b>, <i>italic</i> and a
<a href="D2.html">link to the second page</a>, <a href="D.Text">a text</a>
and <a href="#end">an anchor</a>.</p>
<ul><li>first item<li>second item<ol><li>inner</ol></ul>
<table border=1><caption>Table</caption><tr><th>a<th>b</tr>
<tr><td>1<td rowspan=2>2</tr><tr><td colspan=2>3 4</tr></table>
<form action="D2.html" method=get>
<input type=text name=t value="typed"> <input type=password name=p>
<input type=checkbox name=c checked> <input type=radio name=r value=1>
<input type=radio name=r value=2> <select name=s><option>one<option selected>two</select>
<textarea name=a rows=3 cols=20>some text</textarea>
<input type=submit value=Send> <input type=reset></form>
<img src="D.gif" alt="a picture" usemap="#m" width=40 height=30>
<map name=m><area shape=rect coords="0,0,20,15" href="D2.html">
<area shape=circle coords="30,20,8" href="D.Text"></map>
<pre>pre  formatted
   text</pre><hr><p><a name=end>The end.</a></p></body></html>
"""

PAGE2 = """<html><body><h2>Second page</h2><p><a href="D.html">back</a>
<img src="D.jpg" alt="photo"></p></body></html>
"""

TEXT = CR.join([
    "A text to be edited at random.",
    "System.Time  System.ShowTasks  Desktops.OpenDoc D.html",
    "Words words words, and numbers 12 3.5 -7.",
    "Script.Open D.Text  ET.Open D.Text  Edit.Open D.Text",
    "\tindented\tline",
    "",
    "The last line without a line end"])

GAMES = [("Game.Sol", "Solitaire"), ("Game.Fre", "Freecell"), ("Game.Spi", "Spider"),
         ("Game.Tet", "Tetris"), ("Game.Ast", "Asteroids"), ("Box.Sok", "Sokoban"),
         ("Tiles.Sha", "Shanghai"), ("Game.Scr", "Scramble")]

FOREIGN = ["bmp", "gif", "ico", "iff", "jpeg", "pcx", "ppm", "tga", "xbm", "xpm"]


def kinds():
    """Each kind: (name, the commands that open it, tool section)."""
    k = [
        ("text", ["Desktops.OpenDoc D.Text"], None),
        ("panel", ["Desktops.OpenDoc Calculator.Panel"], None),
        ("newpanel", ["Desktops.OpenDoc (PanelDocs.NewDoc)"], None),
        ("paint", ["Desktops.OpenDoc D.Pict", "Desktops.OpenDoc PictavoTools.Panel"], "paint"),
        ("fonts", ["Desktops.OpenDoc FontEditor.Panel"], "fonts"),
        ("page", ["Desktops.OpenDoc D.html"], "page"),
        ("graph", ["Draw.Open D.Graph"], "graph"),
        ("script", ["Script.Open D.Text"], "script"),
        ("et", ["ET.Open D.Text"], None),
        ("edit", ["Edit.Open D.Text"], None),
        ("desktop", ["Desktops.Open D.Desk"], None),
        ("hpcalc", ["HPCalc.Open"], None),
    ]
    for name, module in GAMES:
        k.append(("game-" + module, ["Desktops.OpenDoc %s (%s.NewDoc)" % (name, module)], "game"))
    for fmt in FOREIGN:
        k.append(("picture-" + fmt, ["Desktops.OpenDoc D.%s" % fmt], "paint"))
    return k


KINDS = kinds()


class Script:
    """The generator of one run's script."""

    def __init__(self, seed, bars=None):
        self.r = random.Random(seed)
        self.lines = []
        # The viewers' menu bars as (left, top, width), top counted from the
        # bottom of the screen as the mouse is; the two tracks' tops when unknown.
        self.bars = bars or [(0, SCREEN_H, USER_W), (USER_W, SCREEN_H, SCREEN_W - USER_W)]

    def point(self):
        """A place a person clicks, by weight."""
        r = self.r
        w = r.random()
        track = r.choice([(0, USER_W), (USER_W, SCREEN_W)])
        if w < 0.25 and self.bars:   # a menu bar: name plate and buttons
            top = r.choice([t for t in self.bars if track[0] <= t[0] < track[1]] or self.bars)
            return r.randrange(top[0], top[0] + top[2]), top[1] - r.randrange(1, MENU_H)
        if w < 0.40:                  # just below a menu bar, where a frame's content begins
            top = r.choice(self.bars or [(track[0], SCREEN_H, track[1] - track[0])])
            return r.randrange(top[0], top[0] + top[2]), top[1] - MENU_H - r.randrange(0, 200)
        if w < 0.95:                  # anywhere in a track
            return r.randrange(*track), r.randrange(0, SCREEN_H)
        return r.randrange(-5, SCREEN_W + 5), r.randrange(-5, SCREEN_H + 5)

    def near(self, x, y, d):
        return x + self.r.randrange(-d, d + 1), y + self.r.randrange(-d, d + 1)

    def mouse(self, x, y, keys=""):
        self.lines.append("mouse %d %d %s" % (x, y, keys) if keys else "mouse %d %d" % (x, y))

    def keyset(self):
        return self.r.choice(["L", "L", "L", "M", "M", "R", "R"])

    def click(self):
        x, y = self.point()
        k = self.keyset()
        self.mouse(x, y)
        self.mouse(x, y, k)
        if self.r.random() < 0.3:
            self.lines.append("wait %d" % self.r.randrange(1, 4))
        self.mouse(x, y)

    def drag(self):
        x, y = self.point()
        k = self.keyset()
        self.mouse(x, y)
        self.mouse(x, y, k)
        if self.r.random() < 0.25:   # between the tracks: a drag from one frame into another
            tx, ty = self.point()
        else:
            tx, ty = self.near(x, y, 120)
        steps = self.r.randrange(2, 10)
        for i in range(1, steps + 1):
            self.mouse(x + (tx - x) * i // steps, y + (ty - y) * i // steps, k)
        self.mouse(tx, ty)

    def interclick(self):
        x, y = self.point()
        first = self.keyset()
        second = self.r.choice([c for c in "LMR" if c != first])
        self.mouse(x, y)
        self.mouse(x, y, first)
        if self.r.random() < 0.4:
            x, y = self.near(x, y, 30)
            self.mouse(x, y, first)
        both = "".join(c for c in "LMR" if c in first + second)
        self.mouse(x, y, both)
        if self.r.random() < 0.1:
            self.mouse(x, y, "LMR")
        self.mouse(x, y)

    def typing(self):
        r = self.r
        w = r.random()
        if w < 0.4:
            text = r.choice(["Hello world", "x", "12", "Tavlin10.Scn.Fnt", "D.Text", "~", "^", "*",
                             "System.Time", "left 200", "a b c", "<b>bold</b>", "\\r", "q"])
            text = text.replace("\\r", CR)
        elif w < 0.7:
            text = "".join(chr(r.randrange(32, 127)) for _ in range(r.randrange(1, 12)))
        else:
            text = "".join(chr(r.choice([
                0x0D, 0x09, 0x08, 0x7F, 0x1B,          # line end, tab, backspaces, escape
                0xA1, 0xA2, 0xA3, 0xA8, 0xA9,          # delete, page up and down, home, end
                0xA4, 0xA5,                            # the marker, neutralise
                0xC1, 0xC2, 0xC3, 0xC4,                # the cursor keys
                0xF1, 0xF7, 0xF9, 0xAC,                # function keys, redraw, a control key
                0x80 + r.randrange(0, 23),             # accented letters
                r.randrange(1, 256)])) for _ in range(r.randrange(1, 6)))
        self.lines.append("key " + "".join(
            c if 32 <= ord(c) < 127 and c != "\\" else "\\x%02X" % ord(c) for c in text))
        self.lines.append("wait %d" % (len(text) + 1))

    def mark(self):
        x, y = self.point()
        self.mouse(x, y)
        self.lines.append("key \\xA4")
        self.lines.append("wait 2")

    def pause(self):
        self.lines.append("wait %d" % self.r.randrange(1, 40))

    def modifiers(self):
        self.lines.append("modifiers %d" % self.r.choice([0, 0, 1, 2, 4]))

    def steps(self, n):
        actions = [(self.click, 30), (self.drag, 15), (self.interclick, 10), (self.typing, 25),
                   (self.mark, 5), (self.pause, 10), (self.modifiers, 2)]
        total = sum(w for _, w in actions)
        for _ in range(n):
            w = self.r.randrange(total)
            for act, weight in actions:
                if w < weight:
                    act()
                    break
                w -= weight
        self.lines.append("modifiers 0")
        self.lines.append("mouse 0 0")
        self.lines.append("wait 5")
        self.lines.append("close")
        return "\n".join(self.lines) + "\n"


def choose(seed, steps):
    kind = random.Random(seed * 7919 + 1).choice(KINDS)
    return kind[0], Script(seed).steps(steps)


def kind_named(name):
    for k in KINDS:
        if k[0] == name:
            return k
    raise SystemExit("interface: no kind " + name)


def write(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("latin-1"))


def first_seed(seeds, fmt):
    d = os.path.join(seeds, fmt)
    names = sorted(os.listdir(d)) if os.path.isdir(d) else []
    return os.path.join(d, names[0]) if names else None


def prepare(build, run_dir, kind_name):
    """The working directory of a run: its start-up and its documents."""
    app = os.path.join(build, "headless")
    seeds = os.path.join(build, "fuzz", "seeds")
    name, openers, section = kind_named(kind_name)
    os.makedirs(run_dir, exist_ok=True)
    with open(os.path.join(app, "Tavlin.Text"), "rb") as f:
        config = f.read().decode("latin-1")
    start = "{ System.Open System.Tool }"
    if start not in config:
        raise SystemExit("interface: the start-up commands of %s/Tavlin.Text are not as expected" % app)
    groups = " ".join("{ %s }" % c for c in openers + ["System.Open Fuzz.Tool"])
    write(os.path.join(run_dir, "Tavlin.Text"), config.replace(start, groups))
    write(os.path.join(run_dir, "Fuzz.Tool"),
          (TOOL_COMMON + TOOL_KIND.get(section or "", "")).replace("\n", CR))
    write(os.path.join(run_dir, "D.Text"), TEXT)
    write(os.path.join(run_dir, "D.html"), PAGE)
    write(os.path.join(run_dir, "D2.html"), PAGE2)
    shutil.copy(os.path.join(app, "Default.Pict"), os.path.join(run_dir, "D.Pict"))
    for fmt in FOREIGN:
        s = first_seed(seeds, fmt)
        if s is not None:
            shutil.copy(s, os.path.join(run_dir, "D." + fmt))
    for fmt, ext in (("gif", "gif"), ("jpeg", "jpg")):
        s = first_seed(seeds, fmt)
        if s is not None:
            shutil.copy(s, os.path.join(run_dir, "D." + ext))


def snapshot(d):
    """Names, sizes and times of the files in d."""
    out = {}
    for n in os.listdir(d):
        p = os.path.join(d, n)
        if os.path.isfile(p):
            st = os.stat(p)
            out[n] = (st.st_size, st.st_mtime_ns)
    return out


def lost(run_dir, before):
    """Documents of the run that are gone or emptied, with no ".Bak" of them."""
    gone = []
    for n in before:
        p = os.path.join(run_dir, n)
        if n.startswith("D.") and not (os.path.isfile(p) and os.path.getsize(p) > 0) \
                and not os.path.isfile(p + ".Bak"):
            gone.append(n)
    return gone


def run(build, run_dir, script, limit):
    """Runs a script in run_dir; what went wrong, or ""."""
    app = os.path.join(build, "headless")
    write(os.path.join(run_dir, "script"), script)
    for n in os.listdir(run_dir):
        if n.startswith("sanitizer"):
            os.remove(os.path.join(run_dir, n))
    before = snapshot(run_dir)
    env = dict(os.environ)
    log = os.path.join(run_dir, "sanitizer")
    env["ASAN_OPTIONS"] = "detect_leaks=0:detect_stack_use_after_return=0:halt_on_error=1:log_path=" + log
    env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1:log_path=" + log
    with open(os.path.join(run_dir, "script"), "rb") as inp, \
            open(os.path.join(run_dir, "output"), "wb") as out:
        try:
            rc = subprocess.run([os.path.join(app, "tavlin")], stdin=inp, stdout=out,
                                stderr=subprocess.STDOUT, cwd=run_dir, env=env,
                                timeout=limit).returncode
        except subprocess.TimeoutExpired:
            return "hang (no end within %d s)" % limit
    if rc < 0:
        return "crash (signal %d)" % -rc
    if any(n.startswith("sanitizer") for n in os.listdir(run_dir)):
        return "sanitizer report"
    if rc != 0:
        return "exit status %d" % rc
    gone = lost(run_dir, before)
    if gone:
        return "lost " + ", ".join(gone)
    return ""


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip())
        return 2
    build = os.path.abspath(argv[1])
    limit = int(os.environ.get("INTERFACE_TIMEOUT", "120"))
    if argv[2] == "--script":
        seed = int(argv[3])
        steps = int(argv[4]) if len(argv) > 4 else 150
        kind, script = choose(seed, steps)
        sys.stdout.write("# kind %s\n%s" % (kind, script))
        return 0
    if argv[2] == "--minimize":
        return minimize(build, argv[3], limit)
    app = os.path.join(build, "headless")
    if not os.access(os.path.join(app, "tavlin"), os.X_OK):
        print("interface: %s/tavlin missing" % app)
        return 2
    app_before = snapshot(app)
    failed = []
    if argv[2] == "--replay":
        work = os.path.join(build, "fuzz", "interface-replay")
        for d in argv[3:]:
            with open(os.path.join(d, "kind")) as f:
                kind = f.read().strip()
            with open(os.path.join(d, "script")) as f:
                script = f.read()
            run_dir = os.path.join(work, os.path.basename(os.path.normpath(d)))
            shutil.rmtree(run_dir, ignore_errors=True)
            prepare(build, run_dir, kind)
            what = run(build, run_dir, script, limit)
            if what:
                failed.append("%s (%s): %s; kept in %s" % (d, kind, what, run_dir))
            else:
                shutil.rmtree(run_dir)
        total = len(argv) - 3
    else:
        runs = int(argv[2])
        first = int(argv[3]) if len(argv) > 3 else 1
        steps = int(argv[4]) if len(argv) > 4 else 150
        out = os.path.join(build, "fuzz", "interface")
        shutil.rmtree(out, ignore_errors=True)
        jobs = int(os.environ.get("JOBS", str(os.cpu_count() or 1)))
        failed = run_many(build, out, range(first, first + runs), steps, limit, jobs)
        total = runs
    if snapshot(app) != app_before:
        failed.append("files were written in the application directory %s" % app)
    for f in failed:
        print(f)
    print("interface: %d runs, %d failed" % (total, len(failed)))
    return 1 if failed else 0


def minimize(build, d, limit):
    """Removes lines from a failing script while it fails the same way."""
    with open(os.path.join(d, "kind")) as f:
        kind = f.read().strip()
    with open(os.path.join(d, "script")) as f:
        lines = [l for l in f.read().split("\n") if l and l != "close"]
    work = os.path.join(build, "fuzz", "interface-min-" + os.path.basename(os.path.normpath(d)))

    def fails(ls):
        shutil.rmtree(work, ignore_errors=True)
        prepare(build, work, kind)
        return run(build, work, "\n".join(ls + ["close"]) + "\n", limit)

    what = fails(lines)
    if not what:
        print("interface: %s does not fail" % d)
        return 1
    kind_of = what.split(" ")[0]
    chunk = len(lines) // 2
    while chunk >= 1:
        i = 0
        while i < len(lines):
            trial = lines[:i] + lines[i + chunk:]
            w = fails(trial)
            if w and w.split(" ")[0] == kind_of:
                lines = trial
                print("interface: %d lines fail: %s" % (len(lines), w))
            else:
                i += chunk
        chunk //= 2
    write(os.path.join(d, "script.min"), "\n".join(lines + ["close"]) + "\n")
    shutil.rmtree(work, ignore_errors=True)
    print("interface: %d lines in %s" % (len(lines), os.path.join(d, "script.min")))
    return 0


def one(build, out, seed, steps, limit):
    kind, script = choose(seed, steps)
    run_dir = os.path.join(out, str(seed))
    prepare(build, run_dir, kind)
    write(os.path.join(run_dir, "kind"), kind + "\n")
    what = run(build, run_dir, script, limit)
    if not what:
        shutil.rmtree(run_dir)
        return ""
    return "interface seed %d (%s): %s; kept in %s" % (seed, kind, what, run_dir)


def run_many(build, out, seeds, steps, limit, jobs):
    from concurrent.futures import ThreadPoolExecutor
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda s: one(build, out, s, steps, limit), seeds))
    return [r for r in results if r]


if __name__ == "__main__":
    sys.exit(main(sys.argv))
