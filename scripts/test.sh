#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and window tests,
# the LibreOffice interoperability tests, and the engine tests under the address
# and undefined-behaviour sanitizers with a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure -j "$(nproc)")

# The engine again, with sanitizers and the fuzz targets (clang).
if [ ! -f build-sanitize/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-sanitize -DTOLVARIN_ENGINE_ONLY=ON -DTOLVARIN_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
fi
cmake --build build-sanitize -j "$(nproc)"
(cd build-sanitize && ctest --output-on-failure -j "$(nproc)")

# The Windows build, cross-compiled, with its tests under Wine: the engine's tests
# and fuzz seeds, the Windows save tests, and the command line against the Linux
# one built above.
scripts/build-windows.sh
(cd build-windows && ctest --output-on-failure -j "$(nproc)")
