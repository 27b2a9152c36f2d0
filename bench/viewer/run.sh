#!/usr/bin/env bash
# Times glimmerpix, feh and nsxiv on the same folders in one run, under one Xvfb screen
# (1920 x 1080, no window manager). See README.md for what each row means.
#   bench/viewer/run.sh [build-dir]      (results on stdout, one row a measurement)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${BENCH_RUNS:-5}
steps=${BENCH_STEPS:-6}
work=$(mktemp -d /tmp/gp-bench-run.XXXXXX)

for tool in Xvfb feh nsxiv xdotool convert cc; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (bench/viewer/install-peers)"; exit 2; }
done
cc -O2 -o "$work/paintwait" "$here/paintwait.c" -lX11 -lXtst
sets=$("$here/make-sets")

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"

# Each run of glimmerpix gets fresh settings; Max mode is stored by a run that picks it.
fresh_settings() {
  rm -rf "$work/config" "$work/tmp"; mkdir -p "$work/config" "$work/tmp"
}
store_max_mode() {
  fresh_settings
  XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" "$build/glimmerpix" "$1" >/dev/null &
  local pid=$!
  sleep 1.5
  xdotool search --pid $pid --onlyvisible 2>/dev/null | head -n 1 | while read -r w; do
    xdotool windowfocus --sync "$w" key ctrl+2 2>/dev/null || true
    sleep 0.3
    xdotool key ctrl+q
  done
  wait $pid || true
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else if (NR % 2) print a[(NR+1)/2]; else printf "%.1f\n", (a[NR/2]+a[NR/2+1])/2}'; }

# measure NAME SET MODE: prints "NAME SET MODE launch_ms step_ms peak_mib"
measure() {
  local viewer=$1 set=$2 mode=$3 dir="$sets/$2"
  local files=() colours=()
  while read -r name colour; do files+=("$dir/$name"); colours+=("$colour"); done < "$dir/order"
  local n=$steps; [ ${#files[@]} -le $n ] && n=$((${#files[@]} - 1))
  case $set in big10k*) n=0;; esac
  local list; list=$(IFS=,; echo "${colours[*]:0:$((n + 1))}")
  local cmd key=Next
  case $viewer in
    glimmerpix) cmd=(env XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" "$build/glimmerpix" "$dir");;
    feh) key=Right
         if [ "$mode" = max ]; then cmd=(feh --scale-down); else cmd=(feh); fi
         if [ $n -eq 0 ]; then cmd+=("$dir"); else cmd+=("${files[@]}"); fi;;
    nsxiv) key=n
           if [ "$mode" = max ]; then cmd=(nsxiv -s f); else cmd=(nsxiv -z 100); fi
           if [ $n -eq 0 ]; then cmd+=(-r "$dir"); else cmd+=("${files[@]}"); fi;;
  esac
  : > "$work/launch"; : > "$work/step"; : > "$work/peak"
  for ((r = 0; r < runs; r++)); do
    if [ "$viewer" = glimmerpix ]; then
      if [ "$mode" = max ]; then store_max_mode "$dir"; else fresh_settings; fi
    fi
    if "$work/paintwait" "$list" "$n" 20000 "$key" -- "${cmd[@]}" > "$work/out" 2>/dev/null; then
      awk '$1 == "launch" {print $2}' "$work/out" >> "$work/launch"
      awk '$1 == "step" {print $2}' "$work/out" >> "$work/step"
    fi
    awk '$1 == "peak_kib" {printf "%.0f\n", $2 / 1024}' "$work/out" >> "$work/peak"
  done
  printf '%-10s %-15s %-7s launch %8s  step %8s  peak_mib %6s\n' "$viewer" "$set" "$mode" \
    "$(median < "$work/launch")" "$(median < "$work/step")" "$(sort -n "$work/peak" | tail -n 1)"
}

for set in jpeg24 jpeg2 png6; do
  for mode in default max; do
    for viewer in glimmerpix feh nsxiv; do measure $viewer $set $mode; done
  done
done
for set in big10k big10k-garbage; do
  for viewer in glimmerpix feh nsxiv; do measure $viewer $set default; done
done
