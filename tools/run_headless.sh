#!/usr/bin/env bash
# Runs PROGRAM in a window on a private virtual X display (Xvfb) that nobody sees, until the
# program ends or the user stops it with Ctrl+C; then stops the program and the display and
# removes the display's cookie folder, so that nothing is left running or lying around.
#   run_headless.sh PROGRAM [ARGUMENTS...]
set -uo pipefail

work=$(mktemp -d -t tavrin-display.XXXXXX)
app="" xvfb=""

stop() {
    trap - INT TERM HUP EXIT
    # The window first, so that it does not report a lost display; then the display.
    for pid in $app $xvfb; do kill -TERM "$pid" 2>/dev/null; done
    for pid in $app $xvfb; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM HUP
trap stop EXIT

# Only a client holding the cookie may use the display. The server takes every cookie of its
# file whatever display the entry names, and the display's number is known only once it runs.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY=$work/Xauthority
touch "$XAUTHORITY"
xauth -q add :0 MIT-MAGIC-COOKIE-1 "$cookie"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -auth "$XAUTHORITY" \
    3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
number=$(tr -dc 0-9 <"$work/display")
[ -n "$number" ] || { echo "Xvfb did not start" >&2; exit 1; }
xauth -q add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"

DISPLAY=:$number "$@" &
app=$!
wait "$app"
status=$?
app=""
exit "$status"
