#!/bin/sh
# Runs a command on a virtual X server of its own and exits with the command's status. Each try starts Xvfb on a
# display number (from 100 + the process id modulo 350 upward: above the low numbers of real displays, below the
# 500 upward of the servers some cases start themselves) with -displayfd: only a server that took the number and is
# ready writes it back, so cases started at once never share a display, as xvfb-run -a's search of lock files lets
# them, nor report a case that passed as failed when its own server lost that race.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/tubeforge-display.XXXXXX") || exit 1
number=$((100 + $$ % 350))
display=
tries=0
while [ -z "$display" ] && [ "$tries" -lt 40 ]; do
    rm -f "$dir/display"
    mkfifo "$dir/display" || break
    Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
    xvfb=$!
    read -r display <"$dir/display"
    if [ -z "$display" ]; then
        wait "$xvfb" 2>/dev/null
        number=$((number + 1))
        tries=$((tries + 1))
    fi
done
if [ -z "$display" ]; then
    echo "virtual display: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    rm -rf "$dir"
    exit 1
fi
DISPLAY=":$display" "$@"
status=$?
# A server that lets its terminate signal pass (seen once on a busy machine: the case had ended and its server ran on,
# holding the run) is killed after ten seconds.
kill "$xvfb" 2>/dev/null
(sleep 10; kill -9 "$xvfb" 2>/dev/null) >/dev/null 2>&1 </dev/null &
watchdog=$!
wait "$xvfb" 2>/dev/null
kill "$watchdog" 2>/dev/null
rm -rf "$dir"
exit "$status"
