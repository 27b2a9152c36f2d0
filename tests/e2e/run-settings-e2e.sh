#!/usr/bin/env bash
# Settings survive a run, as a user sees it: the real viewer under Xvfb picks "Max" (Ctrl-2)
# and quits (Ctrl-Q); started again it comes up in Max mode at once. Once through the
# preference server, once with no server program to be found, through the files.
#
#   run-settings-e2e.sh GLIMMERPIX PREFSERVER INSTALLED_HELPER_DIR
#
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail

viewer=$1
prefserver=$2
install_bindir=$3
here=$(cd "$(dirname "$0")" && pwd)

. "$here/lib.sh"
e2e_begin settings-e2e
start_xvfb

pictures=$work/pictures
mkdir -p "$pictures"
python3 "$here/write_png.py" "$pictures/red.png" 200 150 cc2222

window() {
	local id
	for id in $(xdotool search --onlyvisible --class glimmerpix 2>/dev/null); do
		if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = red.png ]; then echo "$id"; return; fi
	done
}
has_window() { [ -n "$(window)" ]; }
size_of() { xwininfo -id "$(window)" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'; }

# The window of the 200 x 150 picture in Max mode on 1024 x 768, for a menu bar of M pixels.
max_size() {
	python3 - "$1" <<'PY'
import struct, sys
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
m = int(sys.argv[1])
fw, fh = f32((1023 - 14) / 199), f32((767 - m - 39) / 149)
f = fh if fh < fw else fw
W, H = f32(199 * f + 14), f32(149 * f + 14 + m)
W = 1018 if W > 1023 else W
H = 742 if H > 767 else H
print(int(round(W)) + 1, int(round(H)) + 1)
PY
}
near() {  # near "A B" "C D": each within a pixel
	read -r a b <<<"$1"; read -r c d <<<"$2"
	[ -n "$a" ] && [ $((a - c)) -ge -1 ] && [ $((a - c)) -le 1 ] && [ $((b - d)) -ge -1 ] && [ $((b - d)) -le 1 ]
}
is_max() { near "$(size_of)" "$1"; }

# run_twice LABEL VIEWER: Max and quit, then a second start that must open in Max mode.
run_twice() {
	local label=$1 program=$2
	private_world "$work/$label"
	[ "$label" = server ] && start_prefserver "$prefserver"

	"$program" "$pictures" >/dev/null 2>"$work/err" &
	local pid=$!
	pids+=($pid)
	wait_until "$step_seconds" has_window || { fail "$label: no window"; return; }
	read -r w h < <(size_of)
	local bar=$((h - 150 - 14)) want
	want=$(max_size "$bar")
	[ "$w" -eq 214 ] || fail "$label: first run's window is $w wide, not 214 (100 %)"
	xdotool windowfocus --sync "$(window)" key ctrl+2 2>/dev/null || xdotool key ctrl+2
	wait_until "$step_seconds" is_max "$want" || fail "$label: after ctrl+2 the window is $(size_of), not $want"
	xdotool key ctrl+q
	wait_until "$step_seconds" ended "$pid" || { fail "$label: still running after ctrl+q"; return; }
	wait "$pid"; local status=$?
	[ "$status" -eq 0 ] || fail "$label: ended with status $status"

	"$program" "$pictures" >/dev/null 2>>"$work/err" &
	pid=$!
	pids+=($pid)
	wait_until "$step_seconds" has_window || { fail "$label: no window on the second run"; cat "$work/err"; return; }
	wait_until "$step_seconds" is_max "$want" || fail "$label: the second run opens at $(size_of), not in Max mode ($want)"
	xdotool key ctrl+q
	wait_until "$step_seconds" ended "$pid" || fail "$label: second run still running after ctrl+q"
	[ ! -s "$work/err" ] || { fail "$label: standard error:"; cat "$work/err"; }
	echo "settings-e2e: $label: Max survived the run ($want)"
}

run_twice server "$viewer"

# No server program to be found: the viewer alone in a folder, none in the install folder.
if [ -x "$install_bindir/prefserver" ]; then
	echo "settings-e2e: a preference server is installed in $install_bindir: the files case is skipped"
else
	mkdir -p "$work/alone"
	cp "$viewer" "$work/alone/glimmerpix"
	run_twice files "$work/alone/glimmerpix"
	ls "$work/files/config/PrefServer/" 2>/dev/null | grep -q '^pref0:' \
		|| fail "files: no settings file in $work/files/config/PrefServer"
fi

e2e_end
