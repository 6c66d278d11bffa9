#!/usr/bin/env bash
# Installs what building, running and testing Vantu needs (Debian packages).
# Runs apt-get only when something is missing; needs root (or sudo) then.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev
  libpng-dev libjpeg-dev zlib1g-dev libstb-dev libsdl2-dev libx11-dev libncurses-dev
  unifont
  python3 python3-pil
  xvfb xauth tmux xdotool x11-apps
  clang libclang-rt-14-dev
  libsane1 libsane-dev sane-utils iproute2
  strace passwd
  dpkg-dev groff-base lintian
  gettext locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests of the English log run under en_US.UTF-8: made from the locales
# package's sources when the system has not got it.
if ! locale -a 2>/dev/null | grep -qix 'en_US\.utf-\?8'; then
  echo "Generating the locale en_US.UTF-8"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo localedef -i en_US -c -f UTF-8 en_US.UTF-8
fi
