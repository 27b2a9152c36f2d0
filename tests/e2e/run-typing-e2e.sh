#!/usr/bin/env bash
# Text typed into the open panel's path field, letters beyond ASCII included, reaches the field
# and opens the picture it names, at a first start and at one that finds libX11's Compose cache
# from the first (a user's start keeps one; root's keeps none, and both starts read the table).
#
#   run-typing-e2e.sh GLIMMERPIX [PREFSERVER]
#
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail

viewer=$1
prefserver=${2:-}
here=$(cd "$(dirname "$0")" && pwd)

. "$here/lib.sh"
e2e_begin typing_e2e
private_world "$work"
start_xvfb
if [ -n "$prefserver" ] && [ -x "$prefserver" ]; then
	start_prefserver "$prefserver"
fi
# A viewer built with AddressSanitizer would stop at SDL's misreading of a released ü (see the
# file named here), a fault in SDL that the typed text does not depend on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}suppressions=$here/sdl.asan.supp"
# The panel opens in the home folder.
export HOME=$work/home
unset XDG_CACHE_HOME XCOMPOSECACHE
mkdir -p "$HOME" "$work/empty" "$work/bilder ü"
python3 "$here/write_png.py" "$work/bilder ü/grün.png" 200 150 22aa44

# ü sits on a key of its own, as on a German keyboard. Otherwise xdotool binds a spare key to it
# for each letter and takes the binding back at once; a client that reads the keyboard map after
# that (any client that lags behind, under load) finds nothing on the key and the letter is lost.
spare=$(xmodmap -pke 2>/dev/null | awk 'NF == 3 && $2 > 8 { print $2; exit }')
if [ -z "$spare" ] || ! xmodmap -e "keycode $spare = udiaeresis Udiaeresis"; then
	echo "typing_e2e: cannot put ü on a key of its own (xmodmap)" >&2
	exit 1
fi

# type_a_path START: a start on an empty folder brings the panel up; the path of the picture is
# typed into its field and entered, and the viewer shows that picture.
type_a_path() {
	"$viewer" "$work/empty" >"$work/out" 2>"$work/err" &
	local viewer_pid=$!
	pids+=($viewer_pid)
	if ! wait_until "$step_seconds" has_window Open; then
		fail "no open panel at the $1 start"; cat "$work/out" "$work/err"; return
	fi
	local panel
	panel=$(window_named Open)
	# The keys go where the keyboard is: to the panel, once it has it.
	focused() { xdotool windowfocus "$panel" 2>/dev/null; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$panel" ]; }
	wait_until "$step_seconds" focused || fail "the panel never took the keyboard at the $1 start"
	# Tab takes the keyboard from the list to the field, which holds the panel's folder.
	xdotool key Tab
	xdotool key --delay 2 --repeat 200 BackSpace
	xdotool type --delay 10 "$work/bilder ü/grün.png"
	xdotool key Return
	wait_until "$step_seconds" has_window "grün.png" ||
		fail "the typed path did not open grün.png at the $1 start"
	kill "$viewer_pid" 2>/dev/null
	wait "$viewer_pid" 2>/dev/null
	[ ! -s "$work/err" ] || { fail "standard error at the $1 start:"; cat "$work/err"; }
}

type_a_path first
if [ "$(id -u)" -ne 0 ]; then
	[ -n "$(ls -A "$HOME/.cache/glimmerpix/compose" 2>/dev/null)" ] ||
		fail "libX11 kept no Compose cache in $HOME/.cache/glimmerpix/compose"
fi
type_a_path second
e2e_end
