#!/bin/sh
# Builds zelbanik and then starts it or runs every test:
#
#   ./build.sh run     build the program in build/ and start it in the folder
#                      this command was started from
#   ./build.sh test    build the program and its tests in build/ and run them
#   ./build.sh deb     build the Debian package in build-deb/ with g++, hardened
#                      as Debian builds its packages
#
# The builds are in the folder of the sources, wherever the command is started.
# Whatever the build lacks (a C++ compiler, cmake, make and, for the tests,
# GoogleTest; for the package g++, dpkg-dev and file) is installed first with
# apt-get: directly as root, through sudo otherwise. When neither works, the
# apt-get line to run is printed and the script stops with status 1. When
# nothing is missing, nothing is installed and no password is asked for.
set -eu
source_dir=$(cd "$(dirname "$0")" && pwd)
lib_name=build.sh
. "$source_dir/.ci/lib.sh"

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

# The package is built with the compiler dpkg-buildflags gives its flags for.
if [ "$what" = deb ]; then export CXX="${CXX:-g++}"; fi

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
if [ -n "$missing" ]; then
  # shellcheck disable=SC2086 # one word per package
  install_packages $missing || exit 1
fi

jobs=$(nproc 2>/dev/null || echo 2)
build=$source_dir/build
# A compiler named by CXX is used, not one an earlier configuration chose.
if [ -n "${CXX:-}" ]; then
  if [ "$what" = deb ]; then forget_other_compiler "$source_dir/build-deb" "$CXX"; else forget_other_compiler "$build" "$CXX"; fi
fi
if [ "$what" = run ]; then
  # The program needs no tests: a new build folder is made without them, and
  # so without looking for GoogleTest. One that has them keeps them.
  tests=
  [ -f "$build/CMakeCache.txt" ] || tests=-DZELBANIK_TESTS=OFF
  cmake -S "$source_dir" -B "$build" $tests
  cmake --build "$build" --target zelbanik --parallel "$jobs"
  # Names of files are the user's, relative to the folder they are in.
  exec "$build/zelbanik"
elif [ "$what" = test ]; then
  cmake -S "$source_dir" -B "$build" -DZELBANIK_TESTS=ON
  cmake --build "$build" --parallel "$jobs"
  # Without GoogleTest no test is built; that must not pass as success.
  exec ctest --test-dir "$build" --output-on-failure --no-tests=error
else
  cmake -S "$source_dir" -B "$source_dir/build-deb" -DZELBANIK_DPKG_BUILDFLAGS=ON -DZELBANIK_TESTS=OFF
  cmake --build "$source_dir/build-deb" --parallel "$jobs"
  rm -f "$source_dir"/build-deb/zelbanik_*.deb
  cd "$source_dir/build-deb" && cpack -G DEB
fi
