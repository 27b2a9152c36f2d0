#!/usr/bin/env bash
# The real viewer against a preference server that is stuck or outlives it, as a user meets
# them: with its server stopped (SIGSTOP) the viewer still quits within 5 s of Ctrl-Q and keeps
# its settings in the files; and a viewer whose output goes to a pipe lets the pipe end when it
# quits, though the server it started runs on.
#
#   run-stuck-server-e2e.sh GLIMMERPIX PREFSERVER
#
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail

viewer=$1
prefserver=$2
here=$(cd "$(dirname "$0")" && pwd)

. "$here/lib.sh"
e2e_begin stuck-server-e2e
start_xvfb

pictures=$work/pictures
mkdir -p "$pictures"
python3 "$here/write_png.py" "$pictures/red.png" 200 150 cc2222

has_window() { [ -n "$(xdotool search --onlyvisible --class glimmerpix 2>/dev/null)" ]; }

# A stopped server takes the viewer's save into its socket and never answers.
private_world "$work/frozen"
start_prefserver "$prefserver"
server=${pids[-1]}
"$viewer" "$pictures" >/dev/null 2>"$work/err" &
pid=$!
pids+=($pid)
wait_until "$step_seconds" has_window || fail "frozen: no window"
kill -STOP "$server"
xdotool key ctrl+q
start=$SECONDS
wait_until 5 ended "$pid" || fail "frozen: still running 5 s after ctrl+q"
kill -CONT "$server"
ls "$XDG_CONFIG_HOME/PrefServer/" 2>/dev/null | grep -q '^pref0:' \
	|| fail "frozen: the settings did not reach the files"
echo "stuck-server-e2e: frozen: the viewer quit after $((SECONDS - start)) s"

# The server the viewer starts itself outlives it, without holding the viewer's output.
private_world "$work/pipe"
( "$viewer" "$pictures" 2>>"$work/err" | cat >/dev/null; echo done >"$work/pipe-ended" ) &
pids+=($!)
wait_until "$step_seconds" has_window || fail "pipe: no window"
xdotool key ctrl+q
wait_until 5 test -e "$work/pipe-ended" || fail "pipe: the viewer's output was still open 5 s after ctrl+q"
for p in $(pgrep -f "^$prefserver" 2>/dev/null); do
	# Only the server of this run's own sockets: it inherits the folder through its environment.
	grep -qz "XDG_RUNTIME_DIR=$work/pipe/run" "/proc/$p/environ" 2>/dev/null && pids+=($p)
done

e2e_end
