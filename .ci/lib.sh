# Shared by build.sh (POSIX sh, run on fresh machines) and the CI scripts
# (bash): installing packages, the steps of a run with their times and
# failures, and the project's version. Sourced, never run; POSIX sh
# throughout, so that dash and bash read it alike.

lib_say() { printf '%s: %s\n' "${lib_name:-${0##*/}}" "$*" >&2; }

# --- Packages ---------------------------------------------------------------

# Installs Debian packages with apt-get: directly as root, through one sudo
# call otherwise, so that a user whom sudo refuses is asked for the password
# once. A fresh root has no package lists, and stale ones make an install
# fail: either way apt-get update runs first. On failure it prints the
# apt-get line to run as root and returns 1.
lib_apt_script='
export DEBIAN_FRONTEND=noninteractive
if ! ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1; then apt-get update -q || exit 1; fi
apt-get install -y -q --no-install-recommends "$@" ||
  { apt-get update -q && apt-get install -y -q --no-install-recommends "$@"; }'
install_packages() {
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
    lib_say "this needs $*, which only root can install; run as root:"
  else
    lib_say "installing $*"
    if [ "$(id -u)" -eq 0 ]; then
      sh -c "$lib_apt_script" sh "$@" </dev/null && return 0
    else
      sudo sh -c "$lib_apt_script" sh "$@" </dev/null && return 0
    fi
    lib_say "could not install $*; run as root:"
  fi
  printf 'apt-get update && apt-get install -y --no-install-recommends %s\n' "$*" >&2
  return 1
}

# --- Build folders ------------------------------------------------------------

# CMake keeps the compiler a build folder was first configured with and
# ignores CXX afterwards. Removes folder $1 when it was configured with
# another compiler than $2 (a name or path), saying so, so that it is
# configured anew with $2 instead of reused silently.
forget_other_compiler() {
  [ -f "$1/CMakeCache.txt" ] || return 0
  lib_cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$1/CMakeCache.txt")
  lib_wanted=$(command -v "$2" 2>/dev/null) || lib_wanted=$2
  if [ "$(readlink -f "$lib_cached" 2>/dev/null)" != "$(readlink -f "$lib_wanted" 2>/dev/null)" ]; then
    lib_say "$1 was configured with ${lib_cached:-another compiler}; configuring it anew with $2"
    rm -rf "$1"
  fi
}

# --- The project ----------------------------------------------------------------

# The version in the project() line of the CMakeLists.txt in folder $1.
project_version() {
  sed -n 's/^project(zelbanik VERSION \([0-9.]*\).*/\1/p' "${1:-.}/CMakeLists.txt"
}

# --- Steps of a CI run (bash) -------------------------------------------------
#
# step NAME starts a step; the time of the one before is printed then, and
# all of them by step_times. Every way a run fails names the step it failed
# in with "FAILED: <step>": fail says why, and a command that stops the run
# under set -e is named by the EXIT trap that ci_start sets.

ci_in_ci() { [ "${CI:-}" = true ]; }

ci_start() {
  ci_prefix=${1:-}
  ci_step_name=
  ci_step_wall=
  ci_step_cpu=
  ci_times=
  ci_run_wall=$(date +%s)
  ci_told=
  ci_last_command=
  ci_main_pid=$$
  ci_exit_hooks=
  set -E
  trap 'ci_last_command=$BASH_COMMAND' ERR
  trap 'ci_on_exit $?' EXIT
}

# Seconds of processor time used by the script's finished children.
ci_cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK 2>/dev/null || echo 100)" \
    '{ sub(/^.*\) /, ""); printf "%d\n", ($14 + $15) / tick }' "/proc/$ci_main_pid/stat" 2>/dev/null || echo 0
}

ci_end_step() {
  [ -n "$ci_step_name" ] || return 0
  ci_wall=$(($(date +%s) - ci_step_wall))
  ci_cpu=$(($(ci_cpu_seconds) - ci_step_cpu))
  ci_line=$(printf '%6d s %6d s cpu  %s%s' "$ci_wall" "$ci_cpu" "$ci_prefix" "$ci_step_name")
  ci_times="$ci_times$ci_line
"
  printf -- '--- %s%s: %d s (%d s of processor time)\n' "$ci_prefix" "$ci_step_name" "$ci_wall" "$ci_cpu"
  ci_step_name=
}

step() {
  ci_end_step
  ci_step_name=$*
  ci_step_wall=$(date +%s)
  ci_step_cpu=$(ci_cpu_seconds)
  printf '\n=== %s%s\n' "$ci_prefix" "$*"
}

step_times() {
  ci_end_step
  printf '\n=== %stimes (wall, processor)\n%s%6d s in all\n' "$ci_prefix" "$ci_times" "$(($(date +%s) - ci_run_wall))"
}

fail() {
  printf 'FAILED: %s%s: %s\n' "$ci_prefix" "${ci_step_name:-start}" "$*" >&2
  ci_told=1
  exit 1
}

# Runs command $1 when the script ends, however it ends; the last one given
# runs first.
at_exit() { ci_exit_hooks="$1
$ci_exit_hooks"; }

ci_on_exit() {
  if [ "$1" -ne 0 ] && [ -z "$ci_told" ] && [ "${BASHPID:-$$}" = "$ci_main_pid" ]; then
    printf 'FAILED: %s%s (status %s of: %s)\n' "$ci_prefix" "${ci_step_name:-start}" "$1" "$ci_last_command" >&2
  fi
  set +e
  eval "$ci_exit_hooks"
}
