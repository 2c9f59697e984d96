#!/usr/bin/env bash
# Makes the installer with cpack, installs it silently under Wine (/S), runs the
# installed tolvarin-cli.exe --help, uninstalls silently, and checks that the
# uninstall left nothing of the install behind: no file, no Start-menu entry, no
# entry in the list of installed programs.
#
# Usage: installer_test.sh BUILD_DIR WINE_RUN WORK_DIR
set -euo pipefail
build=$1 wine_run=$2 work=$3
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvarin'
# Seconds the uninstaller may take: it runs on from a copy of itself in the temp folder.
uninstall_timeout=60

rm -rf "$work"
mkdir -p "$work"
cpack -G NSIS --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log"
setup=$(ls "$work/package"/tolvarin-*-win64-setup.exe)
echo "installer: $(basename "$setup") ($(stat -c %s "$setup") bytes)"

unix_path() { "$wine_run" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_env() { "$wine_run" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
install_dir=$(unix_path "$(windows_env LOCALAPPDATA)\\Programs\\Tolvarin")
start_menu=$(unix_path "$(windows_env APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Tolvarin")
drive=$(unix_path 'C:\')
# What the user's part of the Windows folder holds, temporary files aside.
user_files() {
  (cd "$drive" && find users -path '*/Temp' -prune -o -print | sort)
}

[ ! -e "$install_dir" ] || { echo "Already installed in $install_dir" >&2; exit 1; }
user_files >"$work/before.txt"

"$wine_run" "$setup" /S
for expected in tolvarin.exe tolvarin-cli.exe Uninstall.exe data/Macro/Book1.xls "data/Samples/Staff Rota.xls" \
                data/help/excel2010-access.png licences/tolvarin.txt; do
  [ -f "$install_dir/$expected" ] || { echo "Not installed: $expected" >&2; exit 1; }
done
[ -f "$start_menu/Tolvarin.lnk" ] || { echo "No Start-menu entry in $start_menu" >&2; exit 1; }
"$wine_run" reg query "$uninstall_key" /v DisplayName >/dev/null 2>&1 || { echo "Not in the installed programs" >&2; exit 1; }
"$wine_run" "$install_dir/tolvarin-cli.exe" --help >"$work/help.txt"
grep -q "modules" "$work/help.txt" || { echo "The installed tolvarin-cli.exe --help said:" >&2; cat "$work/help.txt" >&2; exit 1; }
echo "installed, and tolvarin-cli.exe --help runs"

"$wine_run" "$install_dir/Uninstall.exe" /S
for _ in $(seq $((uninstall_timeout * 2))); do
  [ -e "$install_dir" ] || [ -e "$start_menu" ] || break
  sleep 0.5
done
status=0
[ ! -e "$install_dir" ] || { echo "Left behind: $install_dir" >&2; find "$install_dir" >&2; status=1; }
[ ! -e "$start_menu" ] || { echo "Left behind: $start_menu" >&2; status=1; }
if "$wine_run" reg query "$uninstall_key" >/dev/null 2>&1; then echo "Left behind: $uninstall_key" >&2; status=1; fi
user_files >"$work/after.txt"
if ! diff "$work/before.txt" "$work/after.txt" >"$work/left.txt"; then
  echo "The uninstall left the user's folders changed:" >&2
  cat "$work/left.txt" >&2
  status=1
fi
[ $status -eq 0 ] && echo "uninstalled, nothing left behind"
exit $status
