#!/usr/bin/env bash
# The real viewer on a desktop as users run it: on bare Xvfb, under openbox (an X11 window
# manager), under mutter (GNOME's compositor, headless, with XWayland) and under sway (wlroots,
# headless, with XWayland). On each: the first picture's window fits the picture and, where the
# window manager honours positions, stands where the viewer put it; Page Down refits; Max fills
# the work area less the decorations; a wheel notch and a fast thumb drag scroll by the right
# amounts; a file dropped through XDND (a name with spaces, a percent sign and a non-ASCII
# letter) is shown; Quit saves, so the next start comes up in Max. A screenshot is written to
# $GP_E2E_SHOTS/desktop-DESKTOP.png when that folder is named.
#
#   run-desktop-e2e.sh DESKTOP GLIMMERPIX XDND_DROP [PREFSERVER]
#
# DESKTOP is bare, openbox, mutter or sway. Exits 77 (skipped) when its programs are missing.
set -uo pipefail

desktop=$1
viewer=$2
xdnd_drop=$3
prefserver=${4:-}
here=$(cd "$(dirname "$0")" && pwd)

. "$here/lib.sh"

need() {
	for tool in "$@"; do
		if ! command -v "$tool" >/dev/null; then
			echo "desktop-$desktop: skipped, $tool is not installed"
			exit 77
		fi
	done
}
case $desktop in
	bare) ;;
	openbox) need openbox xprop ;;
	mutter) need mutter dbus-run-session Xwayland xprop ;;
	sway) need sway Xwayland grim wtype xprop xhost ;;
	*) echo "unknown desktop $desktop"; exit 2 ;;
esac
need import

# mutter runs the checks as its own child (it gives it DISPLAY and ends with it): this script
# starts again inside it and leaves its verdict in a file.
if [ "$desktop" = mutter ] && [ -z "${GP_E2E_INSIDE_MUTTER:-}" ]; then
	e2e_begin "desktop-$desktop"
	# mutter's own sockets; the checks make their private world inside.
	mkdir -m 700 "$work/mutter-run"
	GP_E2E_INSIDE_MUTTER=$work/verdict XDG_RUNTIME_DIR=$work/mutter-run dbus-run-session -- mutter --headless --wayland \
		--virtual-monitor 1024x768 -- bash -c '"$0" "$@" >"$GP_E2E_INSIDE_MUTTER.log" 2>&1' \
		"$0" "$@" >"$work/mutter.log" 2>&1
	cat "$work/verdict.log" 2>/dev/null
	if [ ! -f "$work/verdict" ]; then
		echo "desktop-mutter: the checks never ran under mutter"; tail -20 "$work/mutter.log"; exit 1
	fi
	exit "$(cat "$work/verdict")"
fi

e2e_begin "desktop-$desktop"
if [ -n "${GP_E2E_INSIDE_MUTTER:-}" ]; then
	verdict_file=$GP_E2E_INSIDE_MUTTER
	trap 'status=$?; echo "$status" >"$verdict_file"; e2e_cleanup' EXIT
fi
chmod 755 "$work"
world=$work/world
mkdir -p "$world"
private_world "$world"

start_sway() {
	# sway refuses to run as root: it then runs as nobody, with a runtime folder of its own.
	local as=() run=$work/sway-run
	mkdir -m 700 "$run"
	if [ "$(id -u)" -eq 0 ]; then
		chown nobody "$run"
		as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
	fi
	mkdir -m 777 "$work/sway-out"
	cat >"$work/sway.cfg" <<EOF
xwayland enable
output HEADLESS-1 resolution 1024x768 position 0 0
# A tiling compositor tiles every window; the viewer sizes its own.
for_window [class="glimmerpix"] floating enable
# XWayland lets in its own user only: the checks run as this script's user.
exec sh -c 'xhost +si:localuser:$(id -un) >/dev/null && echo "\$DISPLAY" >$work/sway-out/display'
EOF
	chmod 644 "$work/sway.cfg"
	env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless \
		WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as[@]}" sway -c "$work/sway.cfg" \
		>"$work/sway.log" 2>&1 &
	pids+=($!)
	wait_until "$step_seconds" test -s "$work/sway-out/display" \
		|| { echo "desktop-sway: sway did not start"; tail -20 "$work/sway.log"; exit 1; }
	export DISPLAY=$(cat "$work/sway-out/display")
	sway_wayland=$(ls "$run"/wayland-* 2>/dev/null | grep -v lock | head -n1)
	# XWayland starts with its first client.
	wait_until "$step_seconds" xprop -root >/dev/null 2>&1 || { echo "desktop-sway: no XWayland"; exit 1; }
}

case $desktop in
	bare) start_xvfb ;;
	openbox)
		start_xvfb
		openbox --sm-disable >"$work/openbox.log" 2>&1 &
		pids+=($!)
		wait_until "$step_seconds" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' \
			|| { echo "desktop-openbox: openbox did not start"; exit 1; }
		;;
	mutter) ;;  # DISPLAY comes from mutter
	sway) start_sway ;;
esac
if [ -n "$prefserver" ] && [ -x "$prefserver" ]; then
	start_prefserver "$prefserver"
fi

# Keys: xdotool, through XTEST, everywhere. Under sway the window is focused through sway
# first. wtype's keys (GP_E2E_WTYPE=1) reach XWayland with a keymap of wtype's own making,
# which SDL does not read again: Page Down and Ctrl+2 then never arrive as themselves.
send_key() {
	if [ "$desktop" = sway ]; then
		SWAYSOCK=$(ls "$work"/sway-run/sway-ipc.*.sock | head -n1) swaymsg -q "[class=\"glimmerpix\"] focus" 2>/dev/null
		if [ -n "${GP_E2E_WTYPE:-}" ]; then
			case $1 in
				ctrl+*) WAYLAND_DISPLAY=$sway_wayland wtype -M ctrl -k "${1#ctrl+}" -m ctrl ;;
				*) WAYLAND_DISPLAY=$sway_wayland wtype -k "$1" ;;
			esac
			return
		fi
	fi
	xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" 2>/dev/null
	# A compositor hands XWayland the focus a moment later: the key waits for it, since a key
	# pressed before goes to the window that still has it.
	wait_until 3 focused || true
	xdotool key "$1"
}
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; }

window_named() {
	local id
	for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
		xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"glimmerpix"' && { echo "$id"; return; }
	done
}
has_window() { [ -n "$(window_named "$1")" ]; }
title_is() { [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ]; }
size_of() { xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'; }
place_of() { xwininfo -id "$win" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}'; }
size_is() { [ "$(size_of)" = "$1 $2" ]; }
# The content's usable screen: the work area less the window's decorations, where the window
# manager tells them (the viewer fits the same).
usable_size() {
	python3 - "$(xprop -root _NET_WORKAREA 2>/dev/null)" "$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null)" <<'PY'
import re, sys
nums = lambda s: [int(n) for n in re.findall(r"-?\d+", s.split("=", 1)[1])] if "=" in s else []
area = nums(sys.argv[1])[:4] or [0, 0, 1024, 768]
ext = nums(sys.argv[2])[:4] or [0, 0, 0, 0]
print(area[2] - ext[0] - ext[1], area[3] - ext[2] - ext[3])
PY
}
# The pixel of the window at X Y as "R G B", from a picture of the window alone.
pixel_at() {
	import -window "$win" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null \
		| awk -F'[(),]' '/^0,0:/ {printf "%d %d %d\n", $3, $4, $5}'
}
# How far the gradient picture has scrolled: the picture pixel at the view's left top.
scrolled() {
	read -r r g b < <(pixel_at 2 $((menu_bar + 2)))
	[ -n "${b:-}" ] || { echo "? ?"; return; }
	echo $(( (b >> 4) * 256 + r - 2 )) $(( (b & 15) * 256 + g - 2 ))
}
scrolled_is() { [ "$(scrolled)" = "$1 $2" ]; }
near() { [ $(($1 - $2)) -ge -${3:-1} ] && [ $(($1 - $2)) -le ${3:-1} ]; }

pictures=$work/pictures
mkdir -p "$pictures" "$work/elsewhere"
python3 "$here/write_png.py" "$pictures/a-red.png" 200 150 cc2222 "$pictures/b-green.png" 300 200 22aa44
# The dropped picture is larger than the screen, for the wheel and the thumb to scroll.
dropped_name="drop me 100% ü.png"
python3 "$here/write_gradient.py" "$work/elsewhere/$dropped_name" 1400 1400
mapfile -t order < <(python3 -c 'import os, sys; print("\n".join(n for n in os.listdir(sys.argv[1]) if n.endswith(".png")))' "$pictures")

"$viewer" "$pictures" >"$work/out" 2>"$work/err" &
viewer_pid=$!
pids+=($viewer_pid)
first=${order[0]}
if ! wait_until "$step_seconds" has_window "$first"; then
	fail "no window titled $first (found by WM_NAME)"; cat "$work/out" "$work/err"; exit 1
fi
win=$(window_named "$first")
declare -A width=([a-red.png]=200 [b-green.png]=300 [$dropped_name]=1400)
declare -A height=([a-red.png]=150 [b-green.png]=200 [$dropped_name]=1400)

# The window comes up fitted once it is mapped and the window manager has framed it.
wait_until "$step_seconds" sh -c '[ "$(xwininfo -id '"$win"' | awk "/Map State:/ {print \$3}")" = IsViewable ]'
read -r w h < <(size_of)
menu_bar=$((h - ${height[$first]} - 14))
[ "$w" -eq $((${width[$first]} + 14)) ] || fail "window width $w for $first"
[ "$menu_bar" -ge 10 ] && [ "$menu_bar" -le 40 ] || fail "menu bar of $menu_bar pixels"
# Where positions are the client's to choose (sway places floating windows itself, mutter keeps
# title bars on the screen), the content stands where the viewer put it: its saved frame's left
# top, (3, 22) on a first run.
if [ "$desktop" = bare ] || [ "$desktop" = openbox ]; then
	[ "$(place_of)" = "3 22" ] || fail "the first window's content is at $(place_of), not 3 22"
fi
echo "desktop-$desktop: $first in a window of $w x $h at $(place_of)"

fitted() { size_is $((${width[$1]} + 14)) $((${height[$1]} + 14 + menu_bar)); }

# Without a window manager nobody hands the keyboard back when the about box goes: the viewer
# takes it back itself, so that a key pressed then reaches it.
if [ "$desktop" = bare ]; then
	about_box() { xdotool search --name '^About ' 2>/dev/null | head -n1; }
	has_about() { [ -n "$(about_box)" ]; }
	xdotool windowfocus --sync "$win" key ctrl+s
	if wait_until "$step_seconds" has_about; then
		xdotool windowfocus --sync "$(about_box)" key Escape
		wait_until "$step_seconds" sh -c '! xdotool search --name "^About " >/dev/null 2>&1' \
			|| fail "the about box did not close"
		xdotool key Next
		wait_until "$step_seconds" title_is "${order[1]}" || fail "a key after the about box went nowhere"
		xdotool key Prior
		wait_until "$step_seconds" title_is "$first" || fail "Page Up after the about box"
	else
		fail "no about box after ctrl+s"
	fi
fi
step_to() {
	send_key "$1"
	wait_until "$step_seconds" title_is "$2" || { fail "after $1 the title is $(xdotool getwindowname "$win"), not $2"; return 1; }
}
step_to Next "${order[1]}" && { wait_until "$step_seconds" fitted "${order[1]}" || fail "Page Down left the window at $(size_of) for ${order[1]}"; }

# Max: the largest factor at which the picture fits the usable screen.
read -r usable_w usable_h < <(usable_size)
current=${order[1]}
max_size() {
	python3 - "${width[$current]}" "${height[$current]}" "$menu_bar" "$usable_w" "$usable_h" <<'PY'
import struct, sys
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
w, h, m, sw, sh = (int(a) for a in sys.argv[1:])
fw, fh = f32((sw - 1 - 14) / (w - 1)), f32((sh - 1 - m - 39) / (h - 1))
f = fh if fh < fw else fw
W, H = f32((w - 1) * f + 14), f32((h - 1) * f + 14 + m)
W = sw - 6 if W > sw - 1 else W
H = sh - 26 if H > sh - 1 else H
print(int(round(W)) + 1, int(round(H)) + 1)
PY
}
read -r max_w max_h < <(max_size)
max_is() { read -r a b < <(size_of); near "$a" "$max_w" && near "$b" "$max_h"; }
send_key ctrl+2
wait_until "$step_seconds" max_is || fail "Max made $(size_of), not about $max_w $max_h (usable $usable_w x $usable_h)"
# A drop from a file manager: XDND with a text/uri-list, its name percent-escaped.
uri=$(python3 -c 'import sys, urllib.parse; print("file://" + urllib.parse.quote(sys.argv[1]))' "$work/elsewhere/$dropped_name")
"$xdnd_drop" "$win" 60 $((menu_bar + 40)) "$uri" || fail "the XDND drop was not taken (status $?)"
wait_until "$step_seconds" title_is "$dropped_name" || fail "after the drop the title is $(xdotool getwindowname "$win")"
current=$dropped_name
read -r max_w max_h < <(max_size)
wait_until "$step_seconds" max_is || fail "the dropped picture came up at $(size_of), not Max ($max_w $max_h)"
# At 100 % the picture is larger than the screen: the window takes what the screen allows.
send_key ctrl+1
wait_until "$step_seconds" sh -c '[ "$(xwininfo -id '"$win"' | awk "/Width:/ {print \$2}")" -gt '"$((max_w + 100))"' ]' \
	|| fail "100 % did not make the window wider than Max"
read -r win_w win_h < <(size_of)

# The wheel: a notch down over the picture scrolls by three small steps (an eighth of the
# view's height each); with Shift, sideways by three eighths of its width.
wait_until "$step_seconds" scrolled_is 0 0 || fail "the gradient does not start at 0 0 but $(scrolled)"
view_h=$((win_h - menu_bar - 14))
view_w=$((win_w - 14))
xdotool mousemove --window "$win" $((view_w / 2)) $((menu_bar + view_h / 2))
notch() {
	read -r sx sy < <(scrolled)
	[ "$sx" != "?" ] && near "$sx" "$1" 2 && near "$sy" "$2" 2
}
xdotool click 5
want_y=$(python3 -c "print(int(3 * 0.125 * $view_h))")
wait_until "$step_seconds" notch 0 "$want_y" || fail "a wheel notch scrolled to $(scrolled), not 0 $want_y"
xdotool keydown shift click 5 keyup shift
want_x=$(python3 -c "print(int(3 * 0.125 * $view_w))")
wait_until "$step_seconds" notch "$want_x" "$want_y" || fail "Shift and a notch scrolled to $(scrolled), not $want_x $want_y"

# A fast drag of the vertical thumb to the end of its track: the picture's last rows show.
bar_x=$((view_w + 7))
xdotool mousemove --window "$win" "$bar_x" $((menu_bar + 20 + want_y * view_h / 1400))
xdotool mousedown 1
for y in $(seq $((menu_bar + 25)) 8 $((win_h + 40))); do
	xdotool mousemove --window "$win" "$bar_x" "$y"
done
xdotool mouseup 1
bottom=$((1400 - view_h))
at_bottom() { read -r sx sy < <(scrolled); [ "$sx" != "?" ] && near "$sy" "$bottom" 2; }
wait_until "$step_seconds" at_bottom || fail "the dragged thumb scrolled to $(scrolled), not ? $bottom"

if [ -n "${GP_E2E_SHOTS:-}" ]; then
	mkdir -p "$GP_E2E_SHOTS"
	if [ "$desktop" = sway ]; then
		WAYLAND_DISPLAY=$sway_wayland grim "$GP_E2E_SHOTS/desktop-$desktop.png"
	elif [ "$desktop" = mutter ]; then
		# XWayland's root holds no picture of the screen: the window itself is what shows.
		import -window "$win" "$GP_E2E_SHOTS/desktop-$desktop.png"
	else
		import -window root "$GP_E2E_SHOTS/desktop-$desktop.png"
	fi
fi


# Quit saves: Max (Ctrl+2), then Quit (Ctrl+Q); the next start comes up in Max at once.
send_key ctrl+2
wait_until "$step_seconds" max_is || fail "Max made $(size_of) of the dropped picture, not $max_w $max_h"
send_key ctrl+q
if wait_until "$step_seconds" ended "$viewer_pid"; then
	wait "$viewer_pid"; status=$?
	[ "$status" -eq 0 ] || fail "the viewer ended with status $status after Quit"
else
	fail "the viewer still runs after Quit"
fi
[ ! -s "$work/err" ] || { fail "standard error:"; cat "$work/err"; }
"$viewer" "$pictures" >"$work/out2" 2>"$work/err2" &
viewer_pid=$!
pids+=($viewer_pid)
wait_until "$step_seconds" has_window "$first" || fail "no window on the second start"
win=$(window_named "$first")
current=$first
read -r max_w max_h < <(max_size)
wait_until "$step_seconds" max_is || fail "the second start is at $(size_of), not Max ($max_w $max_h)"
send_key ctrl+q
wait_until "$step_seconds" ended "$viewer_pid" || fail "the second run still runs after Quit"
[ ! -s "$work/err2" ] || { fail "standard error of the second run:"; cat "$work/err2"; }

e2e_end
