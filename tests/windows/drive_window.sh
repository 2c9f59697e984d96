#!/usr/bin/env bash
# Drives tolvarin.exe under Wine on a virtual screen with a window manager, with
# real key presses (xdotool): it starts with three damaged workbooks named on its
# command line, "Load Sample/Example Files" adds the samples and the sample macro
# workbook, the first macro is chosen and "Start Tolvarin" runs; every box is
# answered with its default button. Then the Linux command line must find the
# macro in each sample and the damaged files must be as they were. Screenshots of
# the main window after the run and of every box (the last is the closing message)
# stay in the output folder.
#
# Usage: drive_window.sh TOLVARIN_EXE DATA_DIR LINUX_CLI WINE_RUN OUT_DIR
set -euo pipefail
exe=$1 data=$2 cli=$3 wine_run=$4 out=$5
macro=AutoFitAllColumns  # the first procedure of the sample macro workbook
# Seconds to wait for the window to open, and for the run to go quiet.
open_timeout=60
run_timeout=180
quiet_seconds=4

rm -rf "$out"
mkdir -p "$out/program" "$out/bad"
cp "$exe" "$out/program/"
cp -r "$data/." "$out/program/"

# Three files the run must leave byte for byte as they are.
printf 'These are words, not a workbook.\r\n' > "$out/bad/Not a workbook.xls"
head -c 3000 "$data/Samples/Inventory.xlsm" > "$out/bad/Cut short.xlsm"
head -c 1536 "$data/Samples/Staff Rota.xls" > "$out/bad/Broken compound file.xls"
(cd "$out/bad" && sha256sum -- *) > "$out/bad-before.sha256"

windows_path() { printf 'Z:%s' "$(realpath "$1" | tr / '\\')"; }

# A display of our own, and a window manager to activate windows on it.
for display in $(seq 90 140); do [ -e "/tmp/.X$display-lock" ] || break; done
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "${openbox:-}" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
openbox >"$out/openbox.log" 2>&1 &
openbox=$!

# A Wine session another test began without a screen could draw no window here:
# wait for it to end, so this one begins on our screen.
WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$wine_run")/.." && pwd)/build-windows/wine} wineserver -w || true

# A first start: no remembered samples, macro or window place.
"$wine_run" reg delete 'HKCU\Software\Quillmere\Tolvarin' /f >/dev/null 2>&1 || true

bad=()
for f in "$out/bad"/*; do bad+=("$(windows_path "$f")"); done
"$wine_run" "$out/program/tolvarin.exe" "${bad[@]}" >"$out/wine.log" 2>&1 &
app=$!

main=""
for _ in $(seq $((open_timeout * 2))); do
  main=$(xdotool search --onlyvisible --name '^Tolvarin$' 2>/dev/null | head -n1 || true)
  [ -n "$main" ] && break
  sleep 0.5
done
[ -n "$main" ] || { echo "The window did not open within ${open_timeout}s" >&2; exit 1; }
echo "window $main"
sleep 1

press() {  # window, keys...
  local window=$1
  shift
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers "$@"
}

# The boxes of this program: visible windows of its class other than the main one.
boxes() { xdotool search --onlyvisible --class 'tolvarin' 2>/dev/null | grep -vx "$main" || true; }

shot() { import -window root "$out/$1" >/dev/null 2>&1 || true; }

# Answers every box with its default button until none came for a while.
shots=0
answer_boxes() {
  local quiet=0 deadline=$((SECONDS + run_timeout))
  while [ $SECONDS -lt $deadline ]; do
    local found=""
    for box in $(boxes); do
      # The progress window takes Return as nothing; a box as its default button.
      shots=$((shots + 1))
      sleep 0.5
      shot "box-$shots.png"
      press "$box" Return
      found=yes
      sleep 0.5
    done
    if [ -n "$found" ]; then quiet=0; else quiet=$((quiet + 1)); fi
    [ $quiet -ge $((quiet_seconds * 2)) ] && return 0
    sleep 0.5
  done
  echo "The run did not end within ${run_timeout}s" >&2
  return 1
}

# The list has the focus; Tab goes to the buttons beside it: "Add Excel File(s)",
# "Add All Excel File(s) In Folder", "Clear List", "Load Sample/Example Files".
press "$main" Tab Tab Tab Tab space
sleep 1
# "Would you like ... open the folder ...?": No.
for _ in $(seq 20); do [ -n "$(boxes)" ] && break; sleep 0.5; done
for box in $(boxes); do press "$box" n; done
sleep 1
# On to the macro list ("Help", the path, "...", the list) and its first entry.
press "$main" Tab Tab Tab Tab Home
sleep 1
shot main-before-run.png
# "&Start Tolvarin".
press "$main" alt+s
answer_boxes
shot main-window.png
[ $shots -gt 0 ] && cp "$out/box-$shots.png" "$out/closing-message.png"
press "$main" alt+F4
for _ in $(seq 20); do kill -0 "$app" 2>/dev/null || break; sleep 0.5; done
kill -0 "$app" 2>/dev/null && { echo "The window did not close" >&2; exit 1; }
app=""

status=0
for sample in "$out/program/Samples"/*; do
  if "$cli" modules "$sample" | grep -q "Sub $macro()"; then
    echo "has the macro: $(basename "$sample")"
  else
    echo "NO MACRO in $(basename "$sample")" >&2
    status=1
  fi
done
if (cd "$out/bad" && sha256sum --quiet -c "$out/bad-before.sha256"); then
  echo "the damaged files are unchanged"
else
  echo "A damaged file changed" >&2
  status=1
fi
[ $shots -gt 0 ] || { echo "No box was shown: no closing message" >&2; status=1; }
exit $status
