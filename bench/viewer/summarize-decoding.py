#!/usr/bin/env python3
"""The results table of run.sh with VIEWERS="glimmerpix glimmerpix-in-process": the viewer
decoding in its helpers against the same viewer decoding in process, in the same run."""
import os
import statistics
import sys

raw, launches = sys.argv[1], sys.argv[2]
SETS = [("jpeg24", "20 JPEG 6000x4000"), ("jpeg2", "20 JPEG 1920x1080"), ("png6", "20 PNG 3000x2000"),
        ("many", "10,000 entries, pictures last"), ("many-garbage", "same, 999 picture-named garbage files")]


def load(viewer, mode, name):
    values = {"launch_ms": [], "step_ms": [], "hwm_kib": [], "hwm_children_kib": [], "pss_peak_kib": []}
    path = os.path.join(raw, f"{viewer}-{mode}-{name}.txt")
    if os.path.exists(path):
        for line in open(path):
            key, value = line.split()
            values.setdefault(key, []).append(float(value))
    return values


def median(values):
    return statistics.median(values) if values else None


def peak(values):
    return max(values) / 1024 if values else None


def cell(value, digits=0):
    return "—" if value is None else f"{value:.{digits}f}"


def ratio(a, b):
    return "—" if a is None or not b else f"{a / b:.3f}"


print(f"Medians of {launches} launches per row (each launch steps through the whole set); ms;"
      " peak memory in MiB, the largest of the launches: the viewer's own VmHWM, its helpers' VmHWM"
      " added up (pages shared with the viewer counted again), and the peak of the Pss of the viewer"
      " and its helpers added up (every page counted once, sampled every 20 ms).\n")
print("| set | mode | launch: helper / in process | difference | step: helper / in process | ratio"
      " | viewer's VmHWM MiB: helper / in process | helpers' VmHWM added up"
      " | Pss of viewer and helpers, peak MiB: helper / in process |")
print("|---|---|---|---|---|---|---|---|---|")
for name, label in SETS:
    for mode in ["default", "max"]:
        ours, theirs = load("glimmerpix", mode, name), load("glimmerpix-in-process", mode, name)
        if not ours["launch_ms"] or not theirs["launch_ms"]:
            continue
        la, lb = median(ours["launch_ms"]), median(theirs["launch_ms"])
        sa, sb = median(ours["step_ms"]), median(theirs["step_ms"])
        print(f"| {label} | {mode} | {cell(la)} / {cell(lb)} | {la - lb:+.0f} ms "
              f"| {cell(sa, 1)} / {cell(sb, 1)} | {ratio(sa, sb)} "
              f"| {cell(peak(ours['hwm_kib']))} / {cell(peak(theirs['hwm_kib']))} "
              f"| {cell(peak(ours['hwm_children_kib']))} "
              f"| {cell(peak(ours['pss_peak_kib']))} / {cell(peak(theirs['pss_peak_kib']))} |")
