# What the end-to-end scripts share: a scratch folder, the processes to end with the run, a
# failure count, waiting without fixed sleeps, and an Xvfb screen of 1024 x 768.
#   e2e_begin NAME: sets `work`, `pids`, `failures`; skips (exit 77) without the X tools.

# How long a step may take before a test calls it stuck. The checks themselves do not wait
# for a fixed time: they look again until the window shows what is expected or this passes.
step_seconds=15

e2e_begin() {
	e2e_name=$1
	for tool in Xvfb xdotool xwininfo python3; do
		if ! command -v "$tool" >/dev/null; then
			echo "$e2e_name: skipped, $tool is not installed"
			exit 77
		fi
	done
	work=$(mktemp -d "${TMPDIR:-/tmp}/gp-$e2e_name-XXXXXX")
	pids=()
	failures=0
	trap e2e_cleanup EXIT
	export GLIMMERPIX_BACKEND=sdl
	# Sanitizer builds: the X and font libraries keep caches to the end; the headless tests
	# check the viewer's own memory.
	export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
}

e2e_cleanup() {
	for pid in "${pids[@]}"; do
		kill "$pid" 2>/dev/null
		wait "$pid" 2>/dev/null
	done
	rm -rf "$work"
}

fail() {
	echo "$e2e_name: FAIL: $*"
	failures=$((failures + 1))
}

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds or the time is up.
wait_until() {
	local deadline=$((SECONDS + $1)); shift
	until "$@"; do
		[ $SECONDS -ge $deadline ] && return 1
		sleep 0.02
	done
}

# window_named TITLE: the viewer's visible window of that title. Its windows carry their titles
# as UTF-8 only, which xdotool's --name does not read: they are found by class and told apart by
# title. has_window TITLE: there is one.
window_named() {
	local id
	for id in $(xdotool search --onlyvisible --class glimmerpix 2>/dev/null); do
		if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ]; then echo "$id"; return; fi
	done
}
has_window() { [ -n "$(window_named "$1")" ]; }

# A child that has ended (a zombie until it is waited for) or is gone.
ended() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

# A private world: settings, caches, temporary files and sockets under FOLDER only.
private_world() {
	export XDG_CONFIG_HOME=$1/config XDG_CACHE_HOME=$1/cache XDG_RUNTIME_DIR=$1/run TMPDIR=$1/tmp
	mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$TMPDIR"
	mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# Starts Xvfb and exports its DISPLAY; the server tells its number through a pipe once it
# accepts clients.
start_xvfb() {
	mkfifo "$work/display"
	Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
	pids+=($!)
	local number
	if ! read -r -t "$step_seconds" number <"$work/display"; then
		echo "$e2e_name: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
	fi
	export DISPLAY=:$number
}

# Starts a preference server of the run's own, so that it ends with the run.
start_prefserver() {
	mkfifo "$work/ready"
	"$1" --idle-exit 600 --ready-fd 4 4>"$work/ready" &
	pids+=($!)
	read -r -n 1 -t "$step_seconds" _ <"$work/ready" || echo "$e2e_name: the preference server did not start"
}

# e2e_end: the verdict.
e2e_end() {
	if [ "$failures" -gt 0 ]; then
		echo "$e2e_name: $failures failures"
		exit 1
	fi
	echo "$e2e_name: all checks passed"
}
