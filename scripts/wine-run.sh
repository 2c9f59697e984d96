#!/usr/bin/env bash
# Runs a Windows program of build-windows/ under Wine, in the build's own Wine
# folder, quietly: the emulator ctest and the build's test discovery run it with.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build-windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$@"
