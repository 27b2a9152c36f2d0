#!/usr/bin/env bash
# The real viewer under Xvfb on a folder where hostile files lie between real pictures, read
# by decoder helpers with a test-only translator that crashes, loops for ever, allocates
# without bound, opens a file and connects a socket. Stepping through the folder shows every
# real picture in turn; each hostile file costs only its helper, and the viewer runs on.
#
#   run-sandbox-e2e.sh GLIMMERPIX HOSTILE-HELPER SEND_CLOSE
#
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail

viewer=$1
hostile_helper=$2
send_close=$3
here=$(cd "$(dirname "$0")" && pwd)

. "$here/lib.sh"
e2e_begin sandbox-e2e
private_world "$work"
start_xvfb

window_any() { xdotool search --onlyvisible --class glimmerpix 2>/dev/null | head -1; }
has_window() { [ -n "$(window_any)" ]; }
title_is() { [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ]; }
# The helpers the viewer has now, by their parent.
helpers() { pgrep -P "$viewer_pid" -f "$hostile_helper" | sort; }

pictures=$work/pictures
mkdir -p "$pictures"
python3 "$here/write_png.py" \
	"$pictures/red.png" 200 150 cc2222 "$pictures/green.png" 300 200 22aa44 \
	"$pictures/blue.png" 120 90 2244cc "$pictures/gold.png" 250 180 ddaa22
for what in crash loop allocate open-file socket; do
	printf '\x89PNG\r\n\x1a\nGPHOSTILE %s\n' "$what" >"$pictures/$what.hostile"
done
mapfile -t order < <(python3 -c 'import os, sys; print("\n".join(os.listdir(sys.argv[1])))' "$pictures")
mapfile -t shown < <(printf '%s\n' "${order[@]}" | grep '\.png$')

GLIMMERPIX_DECODE=helper GLIMMERPIX_DECODE_HELPER=$hostile_helper \
	"$viewer" "$pictures" >"$work/out" 2>"$work/err" &
viewer_pid=$!
pids+=($viewer_pid)

if ! wait_until "$step_seconds" has_window; then
	fail "no window"; cat "$work/out" "$work/err"; exit 1
fi
win=$(window_any)
wait_until "$step_seconds" title_is "${shown[0]}" || fail "the first picture shown is $(xdotool getwindowname "$win"), not ${shown[0]}"
echo "sandbox-e2e: ${shown[0]} shown; helpers: $(helpers | tr '\n' ' ')"

# Page Down to the end of the folder: every real picture in the folder's order, the hostile
# files skipped (those before the first picture were skipped at the start). The file that loops
# costs the time limit of 10 s.
for ((i = 1; i < ${#shown[@]}; i++)); do
	next=${shown[$i]}
	xdotool windowfocus --sync "$win" key Next 2>/dev/null || xdotool key Next
	wait_until 30 title_is "$next" || fail "after Next the title is $(xdotool getwindowname "$win"), not $next"
	ended "$viewer_pid" && { fail "the viewer ended"; break; }
	echo "sandbox-e2e: $next shown; helpers: $(helpers | tr '\n' ' ')"
done
# Each hostile file ended its helper, which was replaced: the viewer keeps its pool, no more.
count=$(helpers | wc -l)
[ "$count" -ge 1 ] && [ "$count" -le 4 ] || fail "the viewer has $count helpers"

# Every hostile file before the last picture was met by a helper (each says so on standard
# error as it starts), and no hostile translator got to read a file.
last=${shown[${#shown[@]} - 1]}
for name in "${order[@]}"; do
	[ "$name" = "$last" ] && break
	case $name in
	*.hostile) grep -qx "hostile: ${name%.hostile}" "$work/err" || fail "no helper met $name" ;;
	esac
done
grep -q "hostile: read" "$work/err" && fail "a hostile translator read a file"

"$send_close" "$win"
if wait_until "$step_seconds" ended "$viewer_pid"; then
	wait "$viewer_pid"; status=$?
	[ "$status" -eq 0 ] || fail "the viewer ended with status $status"
else
	fail "the viewer still runs after its window closed"
fi
e2e_end
