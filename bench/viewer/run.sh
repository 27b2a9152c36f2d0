#!/usr/bin/env bash
# Measures Glimmerpix against feh and nsxiv under Xvfb (1920 x 1080, no window manager): the
# time from launch to the first picture on screen, from a key press to the next picture on
# screen, and peak memory, on the folders that make-fixtures.py makes. See README.md.
#
#   bench/viewer/run.sh [BUILD-FOLDER]     (default: build)
#
# LAUNCHES (default 5) launches per viewer, set and mode; each launch steps through the set.
# PACE (default 0) is the time in ms from one key press to the next: 0 presses each key as soon
# as the picture before it is on screen (the key held down), 1000 is one step a second.
# SETS and MODES (default "default max") choose what is measured.
# CPUS (e.g. 0,1) runs every viewer on those processors only (taskset), as on a smaller machine;
# the X server is left as it is. STEPS (default: the whole set) is how many key presses each
# launch makes; STEPS=0 measures the launch alone.
# The picture folders are made once in $GP_BENCH_SETS (default /tmp/gp-bench/sets) and shared
# by later runs; each run works in a folder of its own, where it leaves the raw figures and
# results.md, and prints the table.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
sets_dir=${GP_BENCH_SETS:-/tmp/gp-bench/sets}
launches=${LAUNCHES:-5}
pace=${PACE:-0}
viewers=${VIEWERS:-glimmerpix feh nsxiv}
cpus=${CPUS:-}
steps=${STEPS:-}

tools="Xvfb xdotool python3 cc pkg-config"
[ -z "$cpus" ] || tools+=" taskset"
for tool in $tools; do
	command -v "$tool" >/dev/null || { echo "bench: needs $tool (bench/viewer/install-bench-deps)"; exit 1; }
done
[ -x "$build/glimmerpix" ] || { echo "bench: no $build/glimmerpix; build first"; exit 1; }

read -r -a sets <<<"${SETS:-jpeg24 jpeg2 png6 webp12 heic12 avif12 many many-garbage}"
read -r -a modes <<<"${MODES:-default max}"
mkdir -p "$(dirname "$sets_dir")"
flock "$sets_dir.lock" python3 "$here/make-fixtures.py" "$sets_dir" "${sets[@]}"
root=$(mktemp -d /tmp/gp-bench-run-XXXXXX)
ln -s "$sets_dir" "$root/sets"
mkdir -p "$root/bin" "$root/raw"
cc -O2 -pthread -o "$root/bin/paint_probe" "$here/paint_probe.c" -lX11 -lXdamage -lXtst
cc -O2 -o "$root/bin/bare_decode" "$here/bare_decode.c" $(pkg-config --cflags --libs libturbojpeg spng libwebp libheif)
probe=$root/bin/paint_probe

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

# One session per Glimmerpix mode, as a user's: settings, sockets and a running preference
# server of its own (started here, so that it ends with the run).
session() {
	local dir=$root/session-$1
	rm -rf "$dir"
	mkdir -p "$dir/config" "$dir/tmp"
	mkdir -m 700 "$dir/run"
	local ready=$dir/ready
	mkfifo "$ready"
	XDG_CONFIG_HOME=$dir/config XDG_RUNTIME_DIR=$dir/run TMPDIR=$dir/tmp \
		"$build/prefserver" --idle-exit 3600 --ready-fd 4 4>"$ready" &
	pids+=($!)
	read -r -n 1 _ <"$ready"
}
session default
session max
# Max mode is chosen as a user chooses it: "Scale To" > "Max" (Ctrl-2), then quit.
# (env runs the viewer in its own process, so that $! is the viewer itself.)
env XDG_CONFIG_HOME="$root/session-max/config" XDG_RUNTIME_DIR="$root/session-max/run" \
	TMPDIR="$root/session-max/tmp" GLIMMERPIX_BACKEND=sdl "$build/glimmerpix" "$root/sets/jpeg2" >/dev/null &
chooser=$!
pids+=($chooser)
win=$(xdotool search --sync --onlyvisible --class glimmerpix | head -1)
size_of() { xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'; }
before=$(size_of)
xdotool windowfocus --sync "$win" key ctrl+2
deadline=$((SECONDS + 30))
while [ "$(size_of)" = "$before" ] && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
[ "$(size_of)" != "$before" ] || echo "bench: Max mode could not be chosen" >&2
kill -TERM "$chooser"
wait "$chooser" || true

# command VIEWER MODE SET: the command line that opens SET, and the key that steps on.
command_for() {
	local viewer=$1 mode=$2 set=$3 dir=$root/sets/$3
	local files
	if [[ $set == many* ]]; then files=("$dir"); else mapfile -t files < <(awk -v d="$dir" '{print d "/" $1}' "$dir.order"); fi
	case $viewer in
		glimmerpix) key=Next; cmd=(env XDG_CONFIG_HOME=$root/session-$mode/config XDG_RUNTIME_DIR=$root/session-$mode/run \
			TMPDIR=$root/session-$mode/tmp GLIMMERPIX_BACKEND=sdl "$build/glimmerpix" "$dir") ;;
		# The same program decoding in its own process instead of its helpers.
		glimmerpix-in-process) key=Next; cmd=(env XDG_CONFIG_HOME=$root/session-$mode/config XDG_RUNTIME_DIR=$root/session-$mode/run \
			TMPDIR=$root/session-$mode/tmp GLIMMERPIX_BACKEND=sdl GLIMMERPIX_DECODE=in-process "$build/glimmerpix" "$dir") ;;
		feh) key=n; cmd=(feh); [ "$mode" = max ] && cmd+=(--fullscreen --auto-zoom); cmd+=("${files[@]}") ;;
		nsxiv) key=n; cmd=(nsxiv); [ "$mode" = max ] && cmd+=(-f -s f); [[ $set == many* ]] && cmd+=(-r); cmd+=("${files[@]}") ;;
	esac
	# taskset sets the processors and becomes the command: the probe still watches the viewer.
	[ -z "$cpus" ] || cmd=(taskset -c "$cpus" "${cmd[@]}")
}

measure() {
	local viewer=$1 mode=$2 set=$3 out=$root/raw/$1-$2-$3.txt
	local colours
	if [[ $set == many* ]]; then colours=$(awk 'NR == 1 {print $2}' "$root/sets/$set.order");
	else colours=$(awk -v most="${steps:-1000000}" 'NR <= most + 1 {print $2}' "$root/sets/$set.order" | paste -sd,); fi
	command_for "$viewer" "$mode" "$set"
	: >"$out"
	for ((i = 0; i < launches; i++)); do
		"$probe" -c "$colours" -k "$key" -w 120 -p "$pace" -- "${cmd[@]}" 2>>"$out.err" |
			grep -E '^(launch_ms|step_ms|cpu_launch_ms|cpu_end_ms|hwm_kib|hwm_children_kib|pss_peak_kib|mem_peak_kib) ' >>"$out" || echo "bench: $viewer $mode $set: a launch failed" >&2
	done
}

for set in "${sets[@]}"; do
	for mode in "${modes[@]}"; do
		[[ $set == many* && $mode == max ]] && continue
		for viewer in $viewers; do
			echo "bench: $viewer, $set, $mode" >&2
			measure "$viewer" "$mode" "$set"
		done
	done
	if [[ $set != many* ]]; then
		awk -v d="$root/sets/$set" '{print d "/" $1}' "$root/sets/$set.order" | head -5 |
			xargs "$root/bin/bare_decode" >"$root/raw/bare-$set.txt"
	fi
done

if [[ " $viewers " == *" glimmerpix-in-process "* ]]; then
	python3 "$here/summarize-decoding.py" "$root/raw" "$launches" | tee "$root/results.md"
else
	python3 "$here/summarize.py" "$root/raw" "$launches" "$pace" | tee "$root/results.md"
fi
echo "bench: raw figures and results.md in $root" >&2
