#!/bin/sh
# Builds zelbanik and then starts it or runs every test:
#
#   ./build.sh run     build the program in build/ and start it
#   ./build.sh test    build the program and its tests in build/ and run them
#   ./build.sh deb     build the Debian package in build-deb/, hardened as
#                      Debian builds its packages
#
# Whatever the build lacks (a C++ compiler, cmake, make and, for the tests,
# GoogleTest; for the package dpkg-dev and file) is installed first with apt-get: directly as root, through sudo
# otherwise. When neither works, the apt-get line to run is printed and the
# script stops with status 1. When nothing is missing, nothing is installed
# and no password is asked for.
set -eu
cd "$(dirname "$0")"

usage() {
  echo "usage: $0 run|test|deb" >&2
  exit 2
}
[ $# -eq 1 ] || usage
case $1 in
  run | test | deb) ;;
  *) usage ;;
esac
what=$1

say() { printf 'build.sh: %s\n' "$*" >&2; }

# The Debian packages for what is missing.
missing=
command -v "${CXX:-c++}" >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v make >/dev/null 2>&1 || missing="$missing make"
if [ "$what" = test ] &&
  [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ]; then
  missing="$missing libgtest-dev"
fi
if [ "$what" = deb ]; then
  command -v dpkg-buildflags >/dev/null 2>&1 && command -v dpkg-shlibdeps >/dev/null 2>&1 ||
    missing="$missing dpkg-dev"
  # cpack tells the program's files by their type with file(1).
  command -v file >/dev/null 2>&1 || missing="$missing file"
fi
missing=${missing# }

# A freshly made root has no package lists at all; apt-get install then
# finds nothing until apt-get update has run.
lists_empty() {
  ! ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1
}

if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    as_root=
  elif command -v sudo >/dev/null 2>&1; then
    as_root=sudo
  else
    as_root=none
  fi
  line="apt-get install -y --no-install-recommends $missing"
  if lists_empty; then line="apt-get update && $line"; fi
  if [ "$as_root" = none ]; then
    say "the build needs $missing; run as root:"
    echo "$line" >&2
    exit 1
  fi

  apt_get() { $as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@" </dev/null; }
  say "installing $missing"
  ok=
  if lists_empty; then
    apt_get update && apt_get install -y --no-install-recommends $missing && ok=1
  else
    # The lists may be out of date; on failure refresh them and try again.
    if apt_get install -y --no-install-recommends $missing; then
      ok=1
    else
      apt_get update && apt_get install -y --no-install-recommends $missing && ok=1
    fi
  fi
  if [ -z "$ok" ]; then
    say "could not install $missing; run as root:"
    echo "$line" >&2
    exit 1
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ "$what" = run ]; then
  cmake -S . -B build
  cmake --build build --target zelbanik --parallel "$jobs"
  exec ./build/zelbanik
elif [ "$what" = test ]; then
  cmake -S . -B build -DZELBANIK_TESTS=ON
  cmake --build build --parallel "$jobs"
  # Without GoogleTest no test is built; that must not pass as success.
  exec ctest --test-dir build --output-on-failure --no-tests=error
else
  cmake -S . -B build-deb -DZELBANIK_DPKG_BUILDFLAGS=ON -DZELBANIK_TESTS=OFF
  cmake --build build-deb --parallel "$jobs"
  rm -f build-deb/zelbanik_*.deb
  (cd build-deb && cpack -G DEB)
fi
