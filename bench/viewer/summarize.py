#!/usr/bin/env python3
"""Turns the raw probe lines of run.sh into the results table (Markdown)."""
import os
import statistics
import sys

raw, launches = sys.argv[1], sys.argv[2]
pace = float(sys.argv[3]) if len(sys.argv) > 3 else 0
VIEWERS = ["glimmerpix", "feh", "nsxiv"]
SETS = [("jpeg24", "20 JPEG 6000x4000"), ("jpeg2", "20 JPEG 1920x1080"), ("png6", "20 PNG 3000x2000"),
        ("png24", "20 PNG 6000x4000"),
        ("webp12", "20 WebP 4000x3000"), ("heic12", "20 HEIC 4000x3000"), ("avif12", "20 AVIF 4000x3000"),
        ("many", "10,000 entries, pictures last"), ("many-garbage", "same, 999 picture-named garbage files")]


def load(viewer, mode, name):
    values = {"launch_ms": [], "step_ms": [], "hwm_kib": [], "hwm_children_kib": [], "pss_peak_kib": [],
              "cpu_step_ms": []}
    path = os.path.join(raw, f"{viewer}-{mode}-{name}.txt")
    if os.path.exists(path):
        steps, cpu_launch = 0, None
        for line in open(path):
            key, value = line.split()
            value = float(value)
            if key == "launch_ms":
                steps, cpu_launch = 0, None
            if key == "step_ms":
                steps += 1
            if key == "cpu_launch_ms":
                cpu_launch = value
            elif key == "cpu_end_ms":
                if cpu_launch is not None and steps:
                    values["cpu_step_ms"].append((value - cpu_launch) / steps)
            else:
                values.setdefault(key, []).append(value)
    return values


def bare_of(name):
    """Median wall and CPU time of the bare decode, or None."""
    path = os.path.join(raw, f"bare-{name}.txt")
    if not os.path.exists(path):
        return None, None
    lines = [l.split() for l in open(path)]
    wall = [float(v) for k, v in lines if k == "decode_ms"]
    cpu = [float(v) for k, v in lines if k == "decode_cpu_ms"]
    return median(wall), median(cpu)


def median(values):
    return statistics.median(values) if values else None


def cell(value, digits=0):
    return "—" if value is None else f"{value:.{digits}f}"


def ratio(ours, peers):
    best = min((p for p in peers if p is not None), default=None)
    if ours is None or best is None:
        return "—"
    return f"{ours / best:.2f}"


rows = []
for name, label in SETS:
    bare, bare_cpu = bare_of(name)
    for mode in ["default", "max"]:
        data = {v: load(v, mode, name) for v in VIEWERS}
        if not any(data[v]["launch_ms"] for v in VIEWERS):
            continue
        launch = {v: median(data[v]["launch_ms"]) for v in VIEWERS}
        step = {v: median(data[v]["step_ms"]) for v in VIEWERS}
        hwm = {v: (max(data[v]["hwm_kib"]) / 1024 if data[v]["hwm_kib"] else None) for v in VIEWERS}
        cpu = {v: median(data[v]["cpu_step_ms"]) for v in VIEWERS}
        helpers = max(data["glimmerpix"]["hwm_children_kib"]) / 1024 if data["glimmerpix"]["hwm_children_kib"] else None
        hwm["helpers"] = helpers
        rows.append((label, mode, launch, step, hwm, bare, cpu, bare_cpu))

pacing = "each key as soon as the picture before it is on screen" if pace <= 0 else f"one key every {pace:.0f} ms"
print(f"Medians of {launches} launches per row (each launch steps through the whole set, {pacing}); ms;"
      " peak memory (VmHWM) in MiB, the largest of the launches; CPU per step is the viewer's user and"
      " system time from its first picture to its last, over the steps, its decoder helpers'"
      " included. Glimmerpix's peak is its own; in brackets the sum of its decoder helpers' peaks"
      " (each holds a picture's pixels while it writes them, which the viewer then maps: the sum"
      " counts those pages twice).\n")
print("| set | mode | launch: glimmerpix / feh / nsxiv | ratio to best peer | step: glimmerpix / feh / nsxiv"
      " | ratio to best peer | bare decode | step / bare | peak MiB: glimmerpix / feh / nsxiv"
      " | CPU per step: glimmerpix / feh / nsxiv | CPU / bare CPU |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for label, mode, launch, step, hwm, bare, cpu, bare_cpu in rows:
    ours_cpu = cpu["glimmerpix"]
    cpu_bare = f"{ours_cpu / bare_cpu:.2f}" if ours_cpu is not None and bare_cpu else "—"
    ours_step = step["glimmerpix"]
    step_bare = f"{ours_step / bare:.2f}" if ours_step is not None and bare else "—"
    print(f"| {label} | {mode} | {' / '.join(cell(launch[v]) for v in VIEWERS)} "
          f"| {ratio(launch['glimmerpix'], [launch['feh'], launch['nsxiv']])} "
          f"| {' / '.join(cell(step[v]) for v in VIEWERS)} "
          f"| {ratio(step['glimmerpix'], [step['feh'], step['nsxiv']])} "
          f"| {cell(bare, 1)} | {step_bare} | {cell(hwm['glimmerpix'])}"
          f"{'' if hwm.get('helpers') is None else ' (+' + cell(hwm['helpers']) + ')'}"
          f" / {cell(hwm['feh'])} / {cell(hwm['nsxiv'])} "
          f"| {' / '.join(cell(cpu[v]) for v in VIEWERS)} | {cpu_bare} |")
