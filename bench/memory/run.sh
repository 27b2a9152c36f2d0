#!/usr/bin/env bash
# Resident memory of the viewer over a long run: 2 000 Page Downs over a folder of mixed
# pictures (24 and 2 megapixel JPEGs, 6 megapixel PNGs, small pictures of the shared corpus),
# the viewer's VmRSS read after 20 steps and after 2 000. See README.md.
#
#   bench/memory/run.sh [BUILD-FOLDER]     (default: build)
#
# STEPS (default 2000) steps; EARLY (default 20) the step of the first reading. Extra
# environment for the viewer can be given in VIEWER_ENV (say, MALLOC_ARENA_MAX=1).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
sets_dir=${GP_BENCH_SETS:-/tmp/gp-bench/sets}
corpus=${GP_CORPUS:-$repo/../shared/corpus}
steps=${STEPS:-2000}
early=${EARLY:-20}

for tool in Xvfb xdotool python3; do
	command -v "$tool" >/dev/null || { echo "bench: needs $tool (bench/viewer/install-bench-deps)"; exit 1; }
done
[ -x "$build/glimmerpix" ] || { echo "bench: no $build/glimmerpix; build first"; exit 1; }

mkdir -p "$(dirname "$sets_dir")"
flock "$sets_dir.lock" python3 "$repo/bench/viewer/make-fixtures.py" "$sets_dir"
root=$(mktemp -d /tmp/gp-bench-memory-XXXXXX)

# The folder: links to the pictures in a cycle of ten (three 2 MP JPEGs, a 24 MP JPEG, two
# small pictures, a 2 MP JPEG, a 6 MP PNG, two small pictures), laid out in the order the viewer
# reads the folder (readdir's, which on ext4 follows a hash of the name): every reading is
# taken on a 2 MP JPEG with a 2 MP JPEG next, so that readings differ only by what the run has
# left behind.
mkdir "$root/mixed"
python3 - "$root/mixed" "$sets_dir" "$corpus" "$steps" <<'PY'
import os, sys
out, sets, corpus, steps = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def files(d, exts):
    found = []
    for base, _, names in os.walk(d):
        found += [os.path.join(base, n) for n in sorted(names) if n.lower().endswith(exts)]
    return sorted(found)
big = files(os.path.join(sets, "jpeg24"), (".jpg",))
png = files(os.path.join(sets, "png6"), (".png",))
mid = files(os.path.join(sets, "jpeg2"), (".jpg",))
small = [f for f in files(corpus, (".png", ".gif", ".jpg", ".webp"))
         if 1000 < os.path.getsize(f) < 2_000_000 and "broken" not in f][:200]
if not (big and png and mid and small):
    sys.exit("bench: the picture sets or the corpus are missing")
pattern = "MMMBSSMPSS"
count = steps + 100
for n in range(count):
    os.symlink("/nonexistent", os.path.join(out, "%05d" % n))
order = [n for n in os.listdir(out)]
used = {"M": 0, "B": 0, "P": 0, "S": 0}
pools = {"M": mid, "B": big, "P": png, "S": small}
for position, name in enumerate(order):
    kind = pattern[position % len(pattern)]
    source = pools[kind][used[kind] % len(pools[kind])]
    used[kind] += 1
    temporary = os.path.join(out, ".new")
    os.symlink(source, temporary)
    os.replace(temporary, os.path.join(out, name))
if os.listdir(out) != order:
    sys.exit("bench: the folder's order changed while it was laid out")
PY

pids=()
cleanup() {
	for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

fifo=$(mktemp -u "$root/fifo-XXXXXX")
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
pids+=($!)
read -r number <"$fifo"
rm -f "$fifo"
export DISPLAY=:$number

mkdir -p "$root/config" "$root/tmp"
mkdir -m 700 "$root/run"
export XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run TMPDIR=$root/tmp
# Stepping past the end of the folder would open the panel; it is never reached.
env ${VIEWER_ENV:-} GLIMMERPIX_BACKEND=sdl "$build/glimmerpix" "$root/mixed" >/dev/null &
viewer=$!
pids+=($viewer)

python3 - "$viewer" "$steps" "$early" "$root/mixed" <<'PY' | tee "$root/result.txt"
import os, subprocess, sys, time
pid, steps, early, folder = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
position = {name: i for i, name in enumerate(os.listdir(folder))}
def rss():
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) // 1024
def title(win):
    r = subprocess.run(["xdotool", "getwindowname", win], capture_output=True, text=True)
    return r.stdout.strip()
win = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class", "glimmerpix"],
                     capture_output=True, text=True).stdout.split()[0]
subprocess.run(["xdotool", "windowfocus", "--sync", win])
wanted = sorted({early, steps} | set(range(250, steps, 250)))
readings = {}
shown = title(win)
start = time.monotonic()
step = 0
while wanted:
    subprocess.run(["xdotool", "key", "Next"])
    deadline = time.monotonic() + 20
    while title(win) == shown and time.monotonic() < deadline:
        time.sleep(0.002)
    now = title(win)
    if now == shown:
        sys.exit("bench: step %d did not change the picture" % (step + 1))
    shown = now
    step += 1
    # Readings on a 2 MP JPEG at the start of the cycle (an unreadable entry may shift it).
    if step >= wanted[0] and position.get(shown, 1) % 10 == 0:
        time.sleep(0.5)  # the step's decode, look-ahead and drawing have ended
        readings[wanted.pop(0)] = rss()
        print("after %5d steps (%s): %4d MiB (%.0f s)" % (step, shown, rss(), time.monotonic() - start), flush=True)
first, last = readings[early], readings[steps]
print("rss_after_%d_mib %d" % (early, first))
print("rss_after_%d_mib %d" % (steps, last))
print("ratio %.2f" % (last / first))
PY
echo "bench: results in $root/result.txt" >&2
