#!/usr/bin/env bash
# Runs a command with an X server of its own, where Xvfb is installed (else with the display it has).
# The editor host's cases that flicker a window over the editor, several at once on one server, left
# every client waiting for replies from a server flooded with their events, whatever the plug-in.
#   with-own-x-server.sh COMMAND [ARGUMENTS...]
command -v Xvfb > /dev/null || exec "$@"

# Xvfb picks a free display itself and writes its number to the pipe.
pipe="$(mktemp -u)"
mkfifo "$pipe"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$pipe" 2> /dev/null &
server=$!
read -r display < "$pipe" || true
rm -f "$pipe"
trap 'kill "$server" 2> /dev/null; wait "$server" 2> /dev/null' EXIT
[[ -n "$display" ]] || { echo "with-own-x-server.sh: Xvfb did not start" >&2; exit 1; }

DISPLAY=":$display" "$@"
