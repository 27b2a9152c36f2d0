#!/usr/bin/env bash
# Runs the real viewer under Xvfb on folders made here and drives it as a user would, with
# xdotool: the window's title and size, the navigation and scale keys, a path that does not
# exist, an empty folder, and closing the window.
#
#   run-e2e.sh GLIMMERPIX SEND_CLOSE [PREFSERVER]
#
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail

viewer=$1
send_close=$2
prefserver=${3:-}
here=$(cd "$(dirname "$0")" && pwd)

. "$here/lib.sh"
e2e_begin e2e
private_world "$work"
start_xvfb
if [ -n "$prefserver" ] && [ -x "$prefserver" ]; then
	start_prefserver "$prefserver"
fi

title_is() { [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ]; }
size_of() { xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'; }
size_is() { [ "$(size_of)" = "$1 $2" ]; }

# The pictures: distinct sizes, so each size names its picture.
pictures=$work/pictures
mkdir -p "$pictures/sub"
python3 "$here/write_png.py" \
	"$pictures/red.png" 200 150 cc2222 "$pictures/green.png" 300 200 22aa44 \
	"$pictures/blue.png" 120 90 2244cc "$pictures/gold.png" 250 180 ddaa22
echo "not a picture" >"$pictures/notes.txt"
mkfifo "$pictures/pipe"
# The folder's own order (readdir), never the names' order.
mapfile -t order < <(python3 -c 'import os, sys; print("\n".join(os.listdir(sys.argv[1])))' "$pictures")
mapfile -t shown < <(printf '%s\n' "${order[@]}" | grep '\.png$')
declare -A width=([red.png]=200 [green.png]=300 [blue.png]=120 [gold.png]=250)
declare -A height=([red.png]=150 [green.png]=200 [blue.png]=90 [gold.png]=180)

"$viewer" "$pictures" >"$work/out" 2>"$work/err" &
viewer_pid=$!
pids+=($viewer_pid)

first=${shown[0]}
if ! wait_until "$step_seconds" has_window "$first"; then
	fail "no window titled $first"; cat "$work/out" "$work/err"; exit 1
fi
win=$(window_named "$first")
read -r w h < <(size_of)
menu_bar=$((h - ${height[$first]} - 14))
[ "$w" -eq $((${width[$first]} + 14)) ] || fail "window width $w for $first"
[ "$menu_bar" -ge 10 ] && [ "$menu_bar" -le 40 ] || fail "menu bar of $menu_bar pixels"
echo "e2e: $first in a window of $w x $h (menu bar $menu_bar)"

# The window at 100 % for a picture: the picture's pixels, the scroll bars and the menu bar.
fitted() { size_is $((${width[$1]} + 14)) $((${height[$1]} + 14 + menu_bar)); }

# key KEYS EXPECTED-TITLE: a key press in the window, then the title and the fitted size.
key() {
	xdotool windowfocus --sync "$win" key "$1" 2>/dev/null || xdotool key "$1"
	wait_until "$step_seconds" title_is "$2" || { fail "after $1 the title is $(xdotool getwindowname "$win"), not $2"; return; }
	wait_until "$step_seconds" fitted "$2" || fail "after $1 the window is $(size_of) for $2"
}

last=${shown[${#shown[@]} - 1]}
key Next "${shown[1]}"
key Prior "$first"
key End "$last"
key Home "$first"
# Delete takes the entry off the list, not the file off the disk.
key Delete "${shown[1]}"
[ -f "$pictures/$first" ] || fail "Delete removed the file $first"

# '+' enlarges by a tenth; the factor steps count the menu bar one pixel more.
current=${shown[1]}
read -r want_w want_h < <(python3 - "${width[$current]}" "${height[$current]}" "$menu_bar" <<'PY'
import math, struct, sys
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
w, h, m = (int(a) for a in sys.argv[1:])
factor = f32(1.0 + 0.1)
print(math.floor((w - 1) * factor) + 15, math.floor((h - 1) * factor) + 14 + m + 2)
PY
)
xdotool key plus
wait_until "$step_seconds" size_is "$want_w" "$want_h" || fail "after + the window is $(size_of), not $want_w $want_h"

# Max: the largest factor at which the picture fits the screen of 1024 x 768.
read -r max_w max_h < <(python3 - "${width[$current]}" "${height[$current]}" "$menu_bar" <<'PY'
import struct, sys
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
w, h, m = (int(a) for a in sys.argv[1:])
fw, fh = f32((1023 - 14) / (w - 1)), f32((767 - m - 39) / (h - 1))
f = fh if fh < fw else fw
W, H = f32((w - 1) * f + 14), f32((h - 1) * f + 14 + m)
W = 1018 if W > 1023 else W
H = 742 if H > 767 else H
print(int(round(W)) + 1, int(round(H)) + 1)
PY
)
max_is() {
	read -r a b < <(size_of)
	[ $((a - max_w)) -ge -1 ] && [ $((a - max_w)) -le 1 ] && [ $((b - max_h)) -ge -1 ] && [ $((b - max_h)) -le 1 ]
}
xdotool key ctrl+2
wait_until "$step_seconds" max_is || fail "after ctrl+2 the window is $(size_of), not about $max_w $max_h"
if [ -n "${GP_E2E_SCREENSHOT:-}" ] && command -v import >/dev/null; then
	import -window root "$GP_E2E_SCREENSHOT"
fi
xdotool key ctrl+1
wait_until "$step_seconds" fitted "$current" || fail "after ctrl+1 the window is $(size_of)"
# "Current %" keeps the window as it is.
xdotool key ctrl+3 key Next
wait_until "$step_seconds" title_is "${shown[2]}" || fail "Next after ctrl+3"

# Closing the window ends the program, which has printed one line per entry and nothing else.
"$send_close" "$win"
if wait_until "$step_seconds" ended "$viewer_pid"; then
	wait "$viewer_pid"; status=$?
	[ "$status" -eq 0 ] || fail "the viewer ended with status $status after its window closed"
else
	fail "the viewer still runs after its window closed"
fi
expected=$(printf 'next file: %s \n' "${order[@]}")
[ "$(cat "$work/out")" = "$expected" ] || { fail "standard output:"; cat "$work/out"; }
[ ! -s "$work/err" ] || { fail "standard error:"; cat "$work/err"; }

# run_to_panel ARGUMENT EXPECTED-OUTPUT HOW: the open panel appears, and the output is as
# given. A start with no path hands itself to the running viewer, whose panel stays. Then the
# panel goes without a choice (HOW: Escape or the close box) and, with no viewer window left,
# takes the program with it: nothing stays behind invisibly.
run_to_panel() {
	"$viewer" "$1" >"$work/out2" 2>"$work/err2" &
	local pid=$!
	pids+=($pid)
	wait_until "$step_seconds" has_window Open || fail "no open panel for $1"
	[ "$(cat "$work/out2")" = "$2" ] || { fail "standard output for $1:"; cat "$work/out2"; }
	[ ! -s "$work/err2" ] || { fail "standard error for $1:"; cat "$work/err2"; }
	"$viewer" >"$work/out3" 2>&1 || fail "a start with no path did not hand over to the running viewer"
	[ -n "$(window_named Open)" ] || fail "the panel went after a start with no path"
	local panel
	panel=$(window_named Open)
	if [ "$3" = escape ]; then
		xdotool windowfocus --sync "$panel" key Escape 2>/dev/null || xdotool key Escape
	else
		"$send_close" "$panel"
	fi
	if wait_until "$step_seconds" ended "$pid"; then
		wait "$pid"; local status=$?
		[ "$status" -eq 0 ] || fail "the viewer ended with status $status after its panel went ($3)"
	else
		fail "the viewer still runs after its panel went ($3), with no window"
		kill "$pid"; wait "$pid" 2>/dev/null
	fi
}
run_to_panel "$work/missing" "Path dosn't exist (path:$work/missing)." escape
mkdir "$work/empty"
run_to_panel "$work/empty" "" close

e2e_end
