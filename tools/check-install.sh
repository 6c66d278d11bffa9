#!/usr/bin/env bash
# Checks what Vantu installs, from the build in BUILD_DIR (default build-release):
#  1. cmake --install into a scratch prefix gives bin/vantu, bin/vantu-sane,
#     share/man/man1/vantu.1 and the English catalog; the manual page formats
#     without a warning; the installed program runs, in English under an
#     English locale;
#  2. tools/package.sh builds the Debian package from the same build; dpkg
#     installs it (needs root, or sudo); the installed /usr/bin/vantu shows its
#     usage, makes a headless scan of the built-in chart and lists the SANE
#     test backend's devices through its helper; dpkg removes it.
# Fails (status 1, saying what) at the first thing that is not right.
# Usage: tools/check-install.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-release}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

scratch="$(mktemp -d)"
installed=""
cleanup() {
  if [ -n "$installed" ]; then $sudo dpkg -r vantu >/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "check-install: $*" >&2
  exit 1
}

# 1. A scratch prefix.
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/vantu" ] || fail "no bin/vantu in the prefix"
[ -x "$prefix/bin/vantu-sane" ] || fail "no bin/vantu-sane (the SANE helper) in the prefix"
[ -f "$prefix/share/man/man1/vantu.1" ] || fail "no share/man/man1/vantu.1 in the prefix"
warnings="$(groff -k -man -Tutf8 -ww -z "$prefix/share/man/man1/vantu.1" 2>&1)"
[ -z "$warnings" ] || fail "the manual page does not format cleanly: $warnings"
"$prefix/bin/vantu" --version | grep -q '^Vantu.exe version0.32$' || fail "the installed program gives no version"
[ -f "$prefix/share/locale/en/LC_MESSAGES/vantu.mo" ] || fail "no share/locale/en/LC_MESSAGES/vantu.mo in the prefix"
# The installed program finds its catalogs under its prefix (none is beside it).
env -i PATH=/usr/bin:/bin LC_ALL=en_US.UTF-8 "$prefix/bin/vantu" --help | grep -q '^\[Usage\]' ||
  fail "the installed program's --help is not in English under en_US.UTF-8"
echo "check-install: cmake --install gives bin/vantu, bin/vantu-sane, share/man/man1/vantu.1 and share/locale/en/LC_MESSAGES/vantu.mo"

# 2. The Debian package.
deb="$(VANTU_PACKAGE_BUILD_DIR="$build" tools/package.sh "$scratch/deb" | tail -n 1)"
[ -f "$deb" ] || fail "tools/package.sh made no package"
case "$(basename "$deb")" in
  vantu_*_"$(dpkg --print-architecture)".deb) ;;
  *) fail "the package is misnamed: $deb" ;;
esac
if command -v lintian >/dev/null; then
  findings="$(lintian --tag-display-limit 0 --fail-on error "$deb" 2>/dev/null)" ||
    fail "lintian finds errors in $(basename "$deb"): $findings"
fi
installed=yes
$sudo dpkg -i "$deb" >/dev/null || fail "dpkg cannot install $deb"
files="$(dpkg -L vantu)"
for f in /usr/bin/vantu /usr/bin/vantu-sane /usr/share/man/man1/vantu.1.gz /usr/share/locale/en/LC_MESSAGES/vantu.mo; do
  grep -qx "$f" <<<"$files" || fail "the package holds no $f"
done

# The installed program: its usage (no arguments), then a headless scan of the
# default frame that works whatever the directories hold.
run="$scratch/run"
mkdir -p "$run/tmp"
usage_status=0
usage="$(cd "$run" && env -i PATH=/usr/bin:/bin HOME="$run" /usr/bin/vantu)" || usage_status=$?
[ "$usage_status" -eq 0 ] || fail "the usage ends with status $usage_status"
[ "$(wc -l <<<"$usage")" -eq 22 ] || fail "the usage is not 22 lines"
scan_status=0
(cd "$run" && env -i PATH=/usr/bin:/bin HOME="$run" TMP="$run/tmp" VANTU_DISPLAY=none \
  VANTU_KEYS="UNTIL:解像度 RET" /usr/bin/vantu -pss- -sb scan 2>"$run/log") || scan_status=$?
[ "$scan_status" -eq 0 ] || fail "the headless scan ends with status $scan_status: $(cat "$run/log")"
# The default frame at 4000 dots per metre: 200 x 320 pixels, 24-bit BMP.
[ "$(stat -c %s "$run/scan.BMP")" -eq $((54 + 600 * 320)) ] || fail "scan.BMP is not 200 x 320 pixels"

# SANE through the installed helper: the test backend's devices, listed.
mkdir -p "$run/sane"
echo test >"$run/sane/dll.conf"
devices="$(env -i PATH=/usr/bin:/bin SANE_CONFIG_DIR="$run/sane" /usr/bin/vantu --list-devices)" ||
  fail "vantu --list-devices fails with the test backend"
grep -q '^sane:test:0  ' <<<"$devices" || fail "vantu --list-devices does not list sane:test:0: $devices"

$sudo dpkg -r vantu >/dev/null || fail "dpkg cannot remove the package"
installed=""
[ ! -e /usr/bin/vantu ] || fail "/usr/bin/vantu is left after dpkg -r"
echo "check-install: $(basename "$deb") installs, scans headless and is removed"
