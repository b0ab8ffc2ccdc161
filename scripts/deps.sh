#!/usr/bin/env bash
# Installs the Debian packages of the named needs, when any is missing, and nothing more:
#   build    build the two programs and run them (scripts/start.sh)
#   test     build and run the tests (scripts/test.sh, with build)
#   package  make and check the packages (scripts/package.sh, with build)
# Any other word is one more package (a script's own tool: clang-format, clang-tidy, …).
# No service is left running by an install: Debian's tinyproxy package starts a proxy on the
# machine, while the tests start copies of their own on free loopback ports. Its service is masked
# (systemd) or kept from starting (policy-rc.d) and disabled as it is installed.
# Usage: scripts/deps.sh NEED|PACKAGE...
set -euo pipefail

build=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n libcurl4-openssl-dev
       libjson-c-dev libicu-dev help2man fonts-wqy-microhei libmaxminddb-dev libre2-dev)
test=(libgtest-dev libgmock-dev libssl-dev tinyproxy microsocks openssl curl dbus desktop-file-utils
      librsvg2-bin bash-completion appstream parallel libmaxmind-db-writer-perl)
package=(lintian dpkg-dev file rpm appstream desktop-file-utils bash-completion)

wanted=()
for need in "$@"; do
  case "$need" in
    build) wanted+=("${build[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    *) wanted+=("$need") ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    case " ${missing[*]} " in *" $p "*) ;; *) missing+=("$p") ;; esac
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# Services that a package would start: kept from starting while it is installed.
services=()
case " ${missing[*]} " in *" tinyproxy "*) services+=(tinyproxy) ;; esac
policy=/usr/sbin/policy-rc.d
own_policy=""
restore() {
  if [ -n "$own_policy" ]; then $sudo rm -f "$policy"; fi
}
trap restore EXIT
if [ ${#services[@]} -gt 0 ]; then
  if [ -d /run/systemd/system ]; then
    for s in "${services[@]}"; do $sudo systemctl mask "$s.service"; done
  elif [ ! -e "$policy" ]; then
    # invoke-rc.d asks this before it starts anything; 101: not now.
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    own_policy=yes
  fi
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"

for s in "${services[@]}"; do
  if [ ! -d /run/systemd/system ] && command -v update-rc.d >/dev/null; then
    $sudo update-rc.d "$s" disable >/dev/null 2>&1 || true
  fi
done
