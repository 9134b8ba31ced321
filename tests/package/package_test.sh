#!/usr/bin/env bash
# Makes the Debian package from the build, checks that it recommends
# bash-completion and passes lintian (pedantic and informational tags
# included), installs it on this machine with its dependencies, checks what it
# put in place, runs the installed remplacer-cli, and removes the package again.
# Usage: package_test.sh BUILD_FOLDER
# Exits 77 (skipped) when not root: installing a package needs it.
set -euo pipefail

build=$1
[[ $(id -u) -eq 0 ]] || { echo "installing a package needs root"; exit 77; }

work=$(mktemp -d /tmp/remplacer-package.XXXXXX)
removed=no
cleanup() {
  [[ $removed == yes ]] || dpkg -r remplacer >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
package=$(ls "$work"/remplacer_*.deb)

# remplacer-cli's completion loads only with bash-completion.
recommends=$(dpkg-deb -f "$package" Recommends)
[[ ", $recommends, " == *", bash-completion, "* ]] ||
  { echo "the package does not recommend bash-completion: $recommends"; exit 1; }

# Every error and warning fails. A pedantic or informational tag fails too,
# unless it is accepted here, with its reason.
accepted_tags=(
  # remplacer is built with -D_FORTIFY_SOURCE=2, as remplacer-cli is
  # (cmake/hardening.cmake), but each of its fortifiable calls takes a buffer
  # whose size is not known when compiled, so none becomes a checked call.
  hardening-no-fortify-functions
  # The texts are French ("complet", "dont", "ment"), read by an English word list.
  spelling-error-in-binary
  typo-in-manual-page
)
lintian -i -I --pedantic "$package" >"$work/lintian" 2>&1 || true
refused=$(grep -E '^[EWIPX]: ' "$work/lintian" | while read -r _ _ tag _; do
  [[ " ${accepted_tags[*]} " == *" $tag "* ]] || echo "$tag"
done)
grep -qE '^[EW]: ' "$work/lintian" && refused+=$'\n'"errors or warnings"
if [[ -n $refused ]]; then
  echo "lintian:"
  cat "$work/lintian"
  exit 1
fi

# Another apt-get may hold dpkg's lock for a while: wait for it.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "$package" >/dev/null

for installed in /usr/bin/remplacer /usr/bin/remplacer-cli \
  /usr/share/applications/remplacer.desktop \
  /usr/share/icons/hicolor/scalable/apps/remplacer.svg \
  /usr/share/metainfo/org.remplacer.Remplacer.metainfo.xml \
  /usr/share/man/man1/remplacer.1.gz /usr/share/man/man1/remplacer-cli.1.gz \
  /usr/share/doc/remplacer/copyright /usr/share/doc/remplacer/changelog.gz; do
  dpkg -S "$installed" | grep -q '^remplacer:' || { echo "not installed: $installed"; exit 1; }
done
desktop-file-validate /usr/share/applications/remplacer.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.remplacer.Remplacer.metainfo.xml >/dev/null

printf 'extern int a;\nEXTERN\n' >"$work/texte.txt"
LC_ALL=C /usr/bin/remplacer-cli EXTERN EXTERNE "$work/texte.txt"
expected=$(printf 'EXTERNE int a;\r\nEXTERNE\r\n')
[[ $(cat "$work/texte.txt") == "$expected" ]] || { echo "the installed remplacer-cli wrote:"; od -c "$work/texte.txt"; exit 1; }

dpkg -r remplacer >/dev/null
removed=yes
[[ ! -e /usr/bin/remplacer-cli ]] || { echo "remplacer-cli is still there after removal"; exit 1; }
echo "installed, ran and removed $(basename "$package")"
