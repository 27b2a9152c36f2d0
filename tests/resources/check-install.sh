#!/usr/bin/env bash
# Installs a build folder into a scratch prefix and checks that the desktop sees a complete
# application there: a valid desktop entry, every icon, a manual page that formats without
# warnings, and the programs that were built.
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/gp-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail=0
problem() { echo "check-install: $*" >&2; fail=1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

desktop=$prefix/share/applications/glimmerpix.desktop
[ -f "$desktop" ] || problem "no desktop entry"
desktop-file-validate "$desktop" || problem "desktop entry does not validate"
grep -q '^Exec=glimmerpix --refs %F$' "$desktop" || problem "desktop entry does not hand files over as entries"
grep -q '^MimeType=.*inode/directory;' "$desktop" || problem "desktop entry does not open folders"

for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/glimmerpix.png
  [ -f "$png" ] || { problem "no ${size}x${size} icon"; continue; }
  # The width and height words of the PNG header must match the folder the icon lies in.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4, $7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || problem "${size}x${size} icon is ${w}x${h}"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/glimmerpix.svg" ] || problem "no scalable icon"

man=$prefix/share/man/man1/glimmerpix.1.gz
if [ -f "$man" ]; then
  warnings=$(gzip -dc "$man" | groff -man -Tutf8 -ww -z 2>&1) || problem "manual page does not format"
  [ -z "$warnings" ] || problem "manual page warnings: $warnings"
  cmp -s <(gzip -dc "$man") "$source/doc/glimmerpix.1" || problem "installed manual page differs from doc/"
else
  problem "no manual page"
fi

# The viewer is a command; the preference server a helper it starts, kept out of bin/.
if [ -x "$build/glimmerpix" ]; then
  [ -x "$prefix/bin/glimmerpix" ] || problem "glimmerpix built but not installed"
fi
if [ -x "$build/prefserver" ]; then
  [ -x "$prefix/libexec/glimmerpix/prefserver" ] || problem "prefserver built but not installed as a helper"
  [ ! -e "$prefix/bin/prefserver" ] || problem "prefserver installed among the commands"
fi
# The decoder modules where the README says: lib/glimmerpix/, or lib/<arch>/glimmerpix/.
if ls "$build"/translators/glimmerpix-*.so >/dev/null 2>&1; then
  find "$prefix/lib" -path '*/glimmerpix/glimmerpix-*.so' | grep -qE "^$prefix/lib/([^/]+/)?glimmerpix/" \
    || problem "no decoder module under lib/glimmerpix/ or lib/<arch>/glimmerpix/"
fi
[ $fail -eq 0 ] && echo "check-install: installed layout complete under a scratch prefix"
exit $fail
