#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing. As root it installs them;
# otherwise it names what to install and stops. `install-deps.sh fuzz` adds what the fuzzing build needs:
# clang-14 and its compiler runtime, which carries libFuzzer.
set -euo pipefail

required=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev libturbojpeg0-dev libjpeg62-turbo-dev
  libjpeg-turbo-progs libimage-exiftool-perl exiv2 libx265-dev libx264-dev ffmpeg)
optional=(ccache lld)
if [ "${1:-}" = fuzz ]; then
  required+=(clang-14 libclang-rt-14-dev)
fi

missing() {
  local out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || out+=("$p")
  done
  echo "${out[@]:-}"
}

need=$(missing "${required[@]}")
want=$(missing "${optional[@]}")
[ -z "$need$want" ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  [ -n "$need" ] && apt-get install -y -qq --no-install-recommends $need
  # shellcheck disable=SC2086
  [ -n "$want" ] && { apt-get install -y -qq --no-install-recommends $want || echo "optional packages not installed: $want"; }
  exit 0
fi

if [ -n "$need" ]; then
  echo "Missing Debian packages: $need" >&2
  echo "Install them with: sudo apt-get install $need" >&2
  exit 1
fi
echo "Optional Debian packages not installed (the build is slower without them): $want" >&2
