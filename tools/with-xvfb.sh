#!/bin/sh
# Runs a command with DISPLAY set to a private Xvfb server (started here, stopped afterwards).
set -e
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: run tools/deps.sh test" >&2
    exit 1
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -ardelay 60000 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
read -r display <"$fifo"
rm -f "$fifo"
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT INT TERM
export DISPLAY=":$display"
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
"$@"
