#!/usr/bin/env python3
"""Turns the raw probe lines of run.sh into the results table (Markdown)."""
import os
import statistics
import sys

raw, launches = sys.argv[1], sys.argv[2]
VIEWERS = ["glimmerpix", "feh", "nsxiv"]
SETS = [("jpeg24", "20 JPEG 6000x4000"), ("jpeg2", "20 JPEG 1920x1080"), ("png6", "20 PNG 3000x2000"),
        ("many", "10,000 entries, pictures last"), ("many-garbage", "same, 999 picture-named garbage files")]


def load(viewer, mode, name):
    values = {"launch_ms": [], "step_ms": [], "hwm_kib": [], "children_hwm_kib": []}
    path = os.path.join(raw, f"{viewer}-{mode}-{name}.txt")
    if os.path.exists(path):
        for line in open(path):
            key, value = line.split()
            values[key].append(float(value))
    return values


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
    bare_path = os.path.join(raw, f"bare-{name}.txt")
    bare = median([float(l.split()[1]) for l in open(bare_path)]) if os.path.exists(bare_path) else None
    for mode in ["default", "max"]:
        data = {v: load(v, mode, name) for v in VIEWERS}
        if not any(data[v]["launch_ms"] for v in VIEWERS):
            continue
        launch = {v: median(data[v]["launch_ms"]) for v in VIEWERS}
        step = {v: median(data[v]["step_ms"]) for v in VIEWERS}
        hwm = {v: (max(data[v]["hwm_kib"]) / 1024 if data[v]["hwm_kib"] else None) for v in VIEWERS}
        rows.append((label, mode, launch, step, hwm, bare))

print(f"Medians of {launches} launches per row (each launch steps through the whole set); ms;"
      " peak memory (VmHWM) in MiB, the largest of the launches.\n")
print("| set | mode | launch: glimmerpix / feh / nsxiv | ratio to best peer | step: glimmerpix / feh / nsxiv"
      " | ratio to best peer | bare decode | step / bare | peak MiB: glimmerpix / feh / nsxiv |")
print("|---|---|---|---|---|---|---|---|---|")
for label, mode, launch, step, hwm, bare in rows:
    ours_step = step["glimmerpix"]
    step_bare = f"{ours_step / bare:.2f}" if ours_step is not None and bare else "—"
    print(f"| {label} | {mode} | {' / '.join(cell(launch[v]) for v in VIEWERS)} "
          f"| {ratio(launch['glimmerpix'], [launch['feh'], launch['nsxiv']])} "
          f"| {' / '.join(cell(step[v]) for v in VIEWERS)} "
          f"| {ratio(step['glimmerpix'], [step['feh'], step['nsxiv']])} "
          f"| {cell(bare, 1)} | {step_bare} | {' / '.join(cell(hwm[v]) for v in VIEWERS)} |")
