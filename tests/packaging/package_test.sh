#!/usr/bin/env bash
# Installs the build given as $1 under a prefix and with DESTDIR, validates the
# desktop files, then makes the .deb, installs it into an empty root, runs it
# there and removes it again. Every failure names what was wrong.
set -euo pipefail
build=${1:?usage: package_test.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR" && mkdir -m 700 "$XDG_RUNTIME_DIR"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Every file outside ROOT (a folder) under TREE.
outside() { find "$1" -mindepth 1 \( -type f -o -type l \) | grep -v "^$2/" || true; }

install_under_prefix() {
  local prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" --strip >/dev/null
  grep -v "^$prefix/" "$build/install_manifest.txt" | sed 's/^/  outside the prefix: /' >&2 &&
    fail "cmake --install wrote outside its prefix" || pass "every installed file is under the prefix"
  local link
  link=$(readlink "$prefix/bin/vantor") || { fail "no bin/vantor link"; return; }
  [[ $link != /* ]] && pass "bin/vantor -> $link" || fail "bin/vantor is an absolute link: $link"
  file -L "$prefix/lib/vantor/libTivCore.so" | grep -q "not stripped" &&
    fail "--strip left libTivCore.so unstripped" || pass "--strip strips"
  [[ $("$prefix/bin/vantor" --version) == Vantor* ]] && pass "the installed vantor runs" ||
    fail "the installed vantor --version"
  for size in 16 22 24 32 48 64 128 256; do
    [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/org.vantor.Vantor.png" ] ||
      fail "no ${size} px icon"
  done
  [ -s "$prefix/share/man/man1/vantor.1.gz" ] || fail "no man page"
  [ -s "$prefix/share/doc/vantor/copyright" ] || fail "no licence"
  desktop-file-validate "$prefix/share/applications/org.vantor.Vantor.desktop" &&
    pass "desktop-file-validate" || fail "desktop-file-validate"
  appstreamcli validate --no-net "$prefix/share/metainfo/org.vantor.Vantor.metainfo.xml" >/dev/null &&
    pass "appstreamcli validate" || fail "appstreamcli validate"
}

install_with_destdir() {
  local stage=$work/stage
  DESTDIR=$stage cmake --install "$build" --prefix /opt/vantor >/dev/null
  local stray
  stray=$(outside "$stage" "$stage/opt/vantor")
  [ -z "$stray" ] && pass "DESTDIR install stays under DESTDIR/prefix" ||
    fail "DESTDIR install wrote elsewhere: $stray"
  [ "$(readlink "$stage/opt/vantor/bin/vantor")" = ../lib/vantor/vantor ] ||
    fail "DESTDIR link: $(readlink "$stage/opt/vantor/bin/vantor")"
}

package_install_run_remove() {
  (cd "$work" && cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >/dev/null) ||
    { fail "cpack"; return; }
  local deb
  deb=$(ls "$work"/pkg/vantor_*.deb)
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *libsdl2* && $depends == *libc6* ]] && pass "Depends: $depends" ||
    fail "dpkg-shlibdeps gave no library dependencies: '$depends'"
  local missing
  missing=$(dpkg-checkbuilddeps -d "$depends" /dev/null 2>&1) && pass "every dependency is installed here" ||
    fail "unmet dependencies: $missing"
  dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' &&
    fail "the package holds files outside /usr" || pass "the package holds /usr only"

  local root=$work/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  # The root has no shell of its own, so the package's scripts run outside it;
  # their ldconfig must not touch this machine's cache.
  mkdir -p "$work/shim" && printf '#!/bin/sh\nexit 0\n' >"$work/shim/ldconfig" && chmod +x "$work/shim/ldconfig"
  local dpkg=(env PATH="$work/shim:$PATH" dpkg --root="$root" --force-not-root --force-depends
              --force-script-chrootless --log=/dev/null)
  "${dpkg[@]}" -i "$deb" >/dev/null || { fail "dpkg -i"; return; }
  [[ $("$root/usr/bin/vantor" --version) == Vantor* ]] && pass "the packaged vantor --version" ||
    fail "the packaged vantor --version"
  timeout 120 "$root/usr/bin/vantor" --demo --host=headless --time-scale=50 >"$work/demo.log" 2>&1 &&
    grep -q "the call is over" "$work/demo.log" && pass "the packaged vantor --demo" ||
    { fail "the packaged vantor --demo"; cat "$work/demo.log" >&2; }
  "${dpkg[@]}" -r vantor >/dev/null || fail "dpkg -r"
  local left
  left=$(find "$root" -mindepth 1 -not -path "$root/var*" \( -type f -o -type l \))
  [ -z "$left" ] && pass "dpkg -r leaves nothing" || fail "dpkg -r left: $left"
}

install_under_prefix
install_with_destdir
package_install_run_remove
echo "$((failures == 0 ? 1 : 0)) passed, $((failures > 0 ? 1 : 0)) failed"
[ "$failures" -eq 0 ]
