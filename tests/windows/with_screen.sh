#!/usr/bin/env bash
# Runs a command with a virtual screen of its own (Xvfb), for Windows programs under
# Wine that open windows: Wine draws them through X.
set -euo pipefail
for display in $(seq 90 140); do [ -e "/tmp/.X$display-lock" ] || break; done
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
# Wine's programs share one session per Wine folder, and windows are drawn where the
# session began: in a session another test began without a screen, no window can
# open. Wait for such a session to end, so the command begins one on this screen.
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$0")/../.." && pwd)/build-windows/wine}
wineserver -w || true
"$@"
