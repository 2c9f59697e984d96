#!/usr/bin/env bash
# Cross-builds the engine, its tests and tolvarin-cli.exe for 64-bit Windows into
# build-windows/. Installs the MinGW-w64 compilers and Wine when missing, and builds
# the libraries Debian does not package for MinGW (libzip, expat) and GoogleTest
# from Debian's own sources, once, into a cache outside the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
cache=${TOLVARIN_MINGW_CACHE:-/var/cache/tolvarin-mingw}
toolchain=$source_dir/cmake/toolchain-mingw64.cmake
jobs=$(nproc)

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine googletest libcli11-dev dpkg-dev cmake pkg-config
          # The window tests on a virtual screen, driven by key presses, and the installer.
          xvfb x11-utils openbox xdotool imagemagick nsis)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages come from the archive the machine already installs from: a
# deb-src entry beside its deb822 entry, with the same addresses and suites.
ensure_deb_src() {
  if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list; then
    return
  fi
  local debian=/etc/apt/sources.list.d/debian.sources
  [ -f "$debian" ] || { echo "No $debian to take the archive's address from" >&2; exit 1; }
  sed -e 's/^Types: *deb$/Types: deb-src/' "$debian" | $sudo_cmd tee /etc/apt/sources.list.d/tolvarin-deb-src.sources >/dev/null
  $sudo_cmd apt-get update -qq
}

# The version apt would install for the Linux build, so both systems read
# workbooks with the same library releases.
source_version() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}

# Unpacks the Debian source package (with Debian's patches) once.
unpacked_source() {
  local name=$1 version=$2
  local dir=$cache/src/$name-$version
  if [ ! -f "$dir/.unpacked" ]; then
    $sudo_cmd rm -rf "$dir" && $sudo_cmd mkdir -p "$dir"
    (cd "$dir" && $sudo_cmd apt-get source -qq "$name=$version" >/dev/null)
    $sudo_cmd touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# Builds one CMake project for MinGW into the cache, unless it is there already.
build_into_cache() {
  local name=$1 version=$2 source=$3
  shift 3
  local prefix=$cache/$name-$version
  if [ -f "$prefix/.built" ]; then
    echo "$prefix"
    return
  fi
  echo "Building $name $version for MinGW into $prefix" >&2
  local work=$cache/build/$name-$version
  $sudo_cmd rm -rf "$work" "$prefix"
  $sudo_cmd cmake -S "$source" -B "$work" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >&2
  $sudo_cmd cmake --build "$work" -j "$jobs" >&2
  $sudo_cmd cmake --install "$work" >&2
  $sudo_cmd touch "$prefix/.built"
  $sudo_cmd rm -rf "$work"
  echo "$prefix"
}

$sudo_cmd mkdir -p "$cache"
prefixes=()
for name in libzip expat; do
  version=$(source_version "$name" || true)
  if [ -z "$version" ]; then
    ensure_deb_src
    version=$(source_version "$name")
  fi
  [ -f "$cache/src/$name-$version/.unpacked" ] || ensure_deb_src
  src=$(unpacked_source "$name" "$version")
  case $name in
    libzip)
      # Only deflate, as the Linux build reads workbooks; Windows' own crypto
      # library (bcrypt) for what libzip asks of one.
      prefixes+=("$(build_into_cache libzip "$version" "$src" -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 \
        -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF)") ;;
    expat)
      # Debian's security patch needs the DTD support off; workbooks have no DTDs.
      prefixes+=("$(build_into_cache expat "$version" "$src/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_DTD=OFF \
        -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
        -DEXPAT_BUILD_PKGCONFIG=ON)") ;;
  esac
done
# CLI11 is headers only: Debian's copy, in a folder of its own, so that the cross
# build sees it without the Linux system's other headers.
cli11_version=$(dpkg-query -W -f='${Version}' libcli11-dev)
cli11=$cache/cli11-$cli11_version
if [ ! -f "$cli11/.built" ]; then
  $sudo_cmd mkdir -p "$cli11/include" "$cli11/share/cmake"
  $sudo_cmd cp -r /usr/include/CLI "$cli11/include/"
  $sudo_cmd cp -r /usr/share/cmake/CLI11 "$cli11/share/cmake/"
  $sudo_cmd touch "$cli11/.built"
fi
prefixes+=("$cli11")
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
prefixes+=("$(build_into_cache googletest "$gtest_version" /usr/src/googletest -Dgtest_disable_pthreads=OFF)")

# The licences of what the program links in, for the package: libzip and expat
# from their sources, zlib and the MinGW-w64 and GCC runtimes from Debian's records.
licences=build-windows/licences
mkdir -p "$licences"
cp "$(unpacked_source libzip "$(source_version libzip)")/LICENSE" "$licences/libzip.txt"
cp "$(unpacked_source expat "$(source_version expat)")/expat/COPYING" "$licences/expat.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$licences/zlib.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$licences/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licences/gcc-runtime.txt"

# Wine keeps its Windows folder in the build folder, made once.
export WINEPREFIX=$source_dir/build-windows/wine
export WINEDEBUG=-all
mkdir -p build-windows
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi

prefix_list=$(IFS=';'; echo "${prefixes[*]}")
pkg_dirs=""
for p in "${prefixes[@]}"; do
  for d in "$p"/lib/pkgconfig "$p"/lib64/pkgconfig; do [ -d "$d" ] && pkg_dirs+="$d:"; done
done
pkg_dirs+=/usr/x86_64-w64-mingw32/lib/pkgconfig
if [ ! -f build-windows/CMakeCache.txt ]; then
  PKG_CONFIG_LIBDIR=$pkg_dirs PKG_CONFIG_SYSROOT_DIR= \
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVARIN_MINGW_PREFIXES="$prefix_list" -DCMAKE_PREFIX_PATH="$prefix_list" \
    -DTOLVARIN_WINDOW=OFF -DTOLVARIN_BENCH=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$source_dir/scripts/wine-run.sh"
fi
PKG_CONFIG_LIBDIR=$pkg_dirs cmake --build build-windows -j "$jobs"
