"""Runs the benchmarks and prints one table: figure, dciedit, baseline, ratio.
Usage: report.py BENCH_DIR (the folder with bench_dciedit, bench_memory, bench_startup)."""

import json
import os
import statistics
import subprocess
import sys
import time

bench_dir = sys.argv[1]
# Every row in Windows-1252, the C locale's code page, but those that name another.
os.environ["LC_ALL"] = "C.UTF-8"
offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")


def run(*args, env=offscreen):
    return subprocess.run([os.path.join(bench_dir, args[0]), *args[1:]], env=env,
                          capture_output=True, text=True, check=True).stdout


rows = []
SCALE = {"ms": 1e3, "us": 1e6}


def medians_of(env=offscreen, *extra):
    """bench_dciedit's medians by name, and the floors that Open and Save time in turn with
    them, in the same iterations (in seconds)."""
    # Five repetitions of each, and their medians: one slow moment of the machine moves no
    # figure.
    results = json.loads(run("bench_dciedit", "--benchmark_format=json",
                             "--benchmark_repetitions=5",
                             "--benchmark_enable_random_interleaving=true",
                             "--benchmark_report_aggregates_only=true", *extra,
                             env=env))["benchmarks"]
    medians = {r["run_name"].split("/min_time")[0].replace("/real_time", ""): r
               for r in results if r.get("aggregate_name") == "median"}
    return ({name: (r["real_time"], r["time_unit"]) for name, r in medians.items()},
            {name: r["floor"] * SCALE[r["time_unit"]] for name, r in medians.items()
             if "floor" in r})


times, floors = medians_of()


def shown(value):
    return f"{value:.0f}" if value >= 100 else f"{value:.3g}"


def figure(name, ours, base, unit):
    rows.append((name, f"{shown(ours)} {unit}", f"{shown(base)} {unit}", f"{ours / base:.2f}"))


SIZES = [(4096, "4 KiB"), (32768, "32 KiB"), (102400, "100 KiB"), (1048576, "1 MiB"),
         (10485760, "10 MiB"), (104857600, "100 MiB"),
         (10485761, "10 MiB, worst text"), (104857601, "100 MiB, worst text")]
for size, label in SIZES:
    ours, unit = times[f"BM_Open/{size}"]
    figure(f"Open {label} (vs SCI_SETTEXT)", ours, floors[f"BM_Open/{size}"], unit)
for size, label in SIZES:
    ours, unit = times[f"BM_Save/{size}"]
    figure(f"Save {label} (vs write, fsync, rename, fsync folder)", ours,
           floors[f"BM_Save/{size}"], unit)
# The worst text of a single-byte code page other than Windows-1252 and of a double-byte one,
# each under a locale that gets it.
for locale, page in [("ru_RU.UTF-8", "Windows-1251"), ("ja_JP.UTF-8", "Shift-JIS")]:
    page_times, page_floors = medians_of(
        dict(offscreen, LC_ALL=locale),
        "--benchmark_filter=BM_(Open|Save)/(10485761|104857601)/")
    for command, floor in [("Open", "SCI_SETTEXT"), ("Save", "write, fsync, rename, fsync folder")]:
        for size, label in SIZES[-2:]:
            ours, unit = page_times[f"BM_{command}/{size}"]
            figure(f"{command} {label}, {page} (vs {floor})", ours,
                   page_floors[f"BM_{command}/{size}"], unit)

ours, unit = times["BM_Key/104857600"]
figure("Key at the end of 100 MiB (vs of 1 KiB)", ours, times["BM_Key/1024"][0], unit)
for name, label, size in [("Paste", "Paste 10 MiB (vs Scintilla's paste)", 10485760),
                          ("Copy", "Select all, Copy 100 MiB (vs SCI_SELECTALL, SCI_COPY)", 104857600),
                          ("Cut", "Select all, Cut 10 MiB (vs SCI_SELECTALL, SCI_CUT)", 10485760),
                          ("PageDown", "Page Down at 100 MiB (vs the bare editor's)", 104857600),
                          ("CtrlEnd", "Ctrl+End at 100 MiB (vs the bare editor's)", 104857600)]:
    ours, unit = times[f"BM_{name}/{size}"]
    figure(label, ours, times[f"BM_{name}Floor/{size}"][0], unit)
ours, unit = times["BM_OneLine/1048576"]
figure("Open and paint 1 MiB on one line (vs in lines of 64)", ours,
       times["BM_ShortLines/1048576"][0], unit)

# Edits by hand at the end of 100 MiB against the same at its start, with the accessibility
# bridge off (offscreen) and on (on the X display, with the session's AT-SPI bus).
EDITS = ["Typed character", "Enter", "Backspace", "Delete", "Paste of one line"]
for bridge, env in [("off", offscreen), ("on", dict(os.environ, QT_QPA_PLATFORM="xcb"))]:
    # Nine repetitions: an edit takes a millisecond or so, and single runs of the same edit
    # spread by a fifth on these machines.
    edits = json.loads(run("bench_typing", "--benchmark_format=json", "--benchmark_repetitions=9",
                           "--benchmark_enable_random_interleaving=true",
                           "--benchmark_report_aggregates_only=true", env=env))["benchmarks"]
    edit_medians = {r["run_name"].split("/min_time")[0]: r for r in edits
                    if r.get("aggregate_name") == "median"}
    if any((r["bridge"] == 1) != (bridge == "on") for r in edit_medians.values()):
        sys.exit(f"bench_typing: the accessibility bridge was not {bridge}")
    # The edit at the end is each row's time; that at its start, timed in turn with it in the
    # same iterations, its counter "floor".
    for n, edit in enumerate(EDITS):
        row = edit_medians[f"BM_Edit/{n}"]
        figure(f"{edit} at the end of 100 MiB, screen reader bridge {bridge} (vs at its start)",
               row["real_time"], row["floor"] * SCALE[row["time_unit"]], row["time_unit"])

# Open as the user waits for it: from the Return in the real open dialog (typed by xdotool on the
# X display) until the text is painted and the event loop sleeps, against the load row measured
# in the same process plus the same wait for an empty file (the dialog's own cost). Medians of
# nine: single waits of the same Open spread from 28 to 71 ms at 10 MiB here.
def open_from_dialog(size):
    runs = [json.loads(line) for line in
            run("bench_open_dialog", str(size), "9", env=dict(os.environ, QT_QPA_PLATFORM="xcb"))
            .splitlines()]
    return (statistics.median(r["return_to_idle"] for r in runs) * 1000,
            statistics.median(r["load_row"] for r in runs) * 1000)


empty, _ = open_from_dialog(0)
rows.append(("Open of an empty file, from the dialog's Return to idle", f"{shown(empty)} ms", "",
             ""))
for size, label in SIZES[3:6]:
    waited, load_row = open_from_dialog(size)
    figure(f"Open {label}, from the dialog's Return to idle (vs the load row + the empty file's)",
           waited, load_row + empty, "ms")

# Start-up: whole processes to the first painted window, in turn, on the X server given.
samples = {"dciedit": [], "floor": []}
for _ in range(15):
    for kind in samples:
        start = time.perf_counter()
        run("bench_startup", kind, env=os.environ)
        samples[kind].append((time.perf_counter() - start) * 1000)
figure("Start-up to first paint (vs QMainWindow + QScintilla)",
       statistics.median(samples["dciedit"]), statistics.median(samples["floor"]), "ms")

for size, label, extra, env in [
        (10485760, "10 MiB", [], offscreen), (104857600, "100 MiB", [], offscreen),
        (10485760, "10 MiB, worst text", ["worst"], offscreen),
        (104857600, "100 MiB, worst text", ["worst"], offscreen),
        (104857600, "100 MiB, worst text, Windows-1251", ["worst"],
         dict(offscreen, LC_ALL="ru_RU.UTF-8")),
        (104857600, "100 MiB, worst text, Shift-JIS", ["worst"],
         dict(offscreen, LC_ALL="ja_JP.UTF-8"))]:
    ours = float(run("bench_memory", str(size), *extra, env=env).split()[1])
    base = float(run("bench_memory", str(size), "floor", *extra, env=env).split()[1])
    rows.append((f"Peak memory opening {label}, bytes per file byte (vs SCI_SETTEXT)",
                 f"{ours:.2f}", f"{base:.2f}", f"{ours / base:.2f}"))

widths = [max(len(r[i]) for r in rows + [("figure", "dciedit", "baseline", "ratio")])
          for i in range(4)]
header = ("figure", "dciedit", "baseline", "ratio")
print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
