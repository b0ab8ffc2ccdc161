#!/usr/bin/env bash
# Builds the packaged programs only (no test: the build-package/ folder) and makes the Debian
# package and the RPM, then checks them as a user would get them: lintian -I --pedantic finds
# nothing but what the README explains, the menu entry and the software centre's metadata
# validate without a hint, the guide and its pictures are in, both programs have their manual
# pages and completions, the RPM holds the same files as the .deb and requires the libraries the
# programs link, and the programs unpacked from the .deb run (the window's --help and --version
# without a display). The window runs as an ordinary user (its bin directory is not writable
# then) with a scratch HOME and must keep its files in that user's data directory.
# Usage: scripts/package.sh   (the packages are left in build-package/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build package
cmake --preset package ${PV_CMAKE_ARGS:-}
cmake --build --preset package
rm -f build-package/proxyverify_*.deb build-package/proxyverify-*.rpm
(cd build-package && cpack -G DEB && cpack -G RPM)
deb=$(ls build-package/proxyverify_*.deb)
rpm=$(ls build-package/proxyverify-*.rpm)
echo "== $deb"
dpkg-deb --field "$deb" Depends

scratch=$(mktemp -d)
window_pid=""
cleanup() {
  if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; fi
  chmod -R u+w "$scratch"
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"

# An ordinary user: CI runs as root, which may write anywhere.
as_user=()
user_owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  user_owner=nobody
fi

echo "== lintian -I --pedantic"
cp "$deb" "$scratch/"
chmod 644 "$scratch/$(basename "$deb")"
lintian_report="$scratch/lintian.txt"
"${as_user[@]}" env HOME="$scratch" lintian -I --pedantic "$scratch/$(basename "$deb")" \
  >"$lintian_report" 2>&1 || true
cat "$lintian_report"
# Nothing at all, but the placeholder of a licence not chosen yet (the README says so).
if grep -E '^[EWIPX]: ' "$lintian_report" | grep -v -E 'copyright|licen[cs]e' | grep -q .; then
  echo "lintian found more than the README explains" >&2
  exit 1
fi

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
# As installed: the bin directory belongs to root, and no user may write there.
chmod 555 "$root/usr/bin"
echo "== desktop entry"
# Clean means no line at all: the validator's hints (two main categories, …) exit 0 too.
validation=$(desktop-file-validate "$root/usr/share/applications/proxyverify.desktop" 2>&1) ||
  { echo "$validation"; echo "the menu entry is not valid" >&2; exit 1; }
test -z "$validation" || { echo "$validation"; echo "the menu entry is not clean" >&2; exit 1; }
for icon in scalable/apps/proxyverify.svg 64x64/apps/proxyverify.png; do
  test -s "$root/usr/share/icons/hicolor/$icon" || { echo "missing icon $icon" >&2; exit 1; }
done

echo "== software centre metadata"
metainfo="$root/usr/share/metainfo/org.proxyverify.proxyverify.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" ||
  { echo "the AppStream metadata is not valid" >&2; exit 1; }
grep -q '<launchable type="desktop-id">proxyverify.desktop</launchable>' "$metainfo" ||
  { echo "the metadata does not name the menu entry" >&2; exit 1; }

echo "== the guide and its pictures, as the build drew them"
bash tests/packaging/guide_pictures_test.sh "$root/usr/share/doc/proxyverify/guide"
zcat "$root/usr/share/man/man1/proxyverify.1.gz" | grep -q 'guide/index.html' ||
  { echo "man proxyverify does not name the guide" >&2; exit 1; }

echo "== bash completions"
for program in proxyverify proxyverify-cli; do
  test -s "$root/usr/share/bash-completion/completions/$program" ||
    { echo "no completion for $program" >&2; exit 1; }
done

echo "== the RPM: $rpm"
deb_files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\.||' | sort)
rpm_files=$(rpm -qpl "$rpm" | while read -r path; do
  if [ -f "$root$path" ] || [ ! -e "$root$path" ]; then echo "$path"; fi
done | sort)
diff <(echo "$deb_files") <(echo "$rpm_files") ||
  { echo "the RPM holds other files than the .deb (<: .deb only, >: RPM only)" >&2; exit 1; }
requires=$(rpm -qpR "$rpm")
for program in proxyverify proxyverify-cli; do
  for soname in $(objdump -p "$root/usr/bin/$program" | awk '$1 == "NEEDED" {print $2}'); do
    grep -qxF "$soname()(64bit)" <<<"$requires" ||
      { echo "the RPM does not require $soname, which $program links" >&2; exit 1; }
  done
done
echo "$requires" | grep -v '^rpmlib' | grep -F '()(64bit)'

echo "== the unpacked console program"
version=$("$root/usr/bin/proxyverify-cli" --version)
echo "$version"
case "$version" in
  "proxyverify-cli (proxyverify) $(dpkg-deb -f "$deb" Version)") ;;
  *) echo "the unpacked proxyverify-cli names another version than its package"; exit 1 ;;
esac
"$root/usr/bin/proxyverify-cli" --help >/dev/null
for page in proxyverify proxyverify-cli; do
  [ -s "$root/usr/share/man/man1/$page.1.gz" ] || { echo "no manual page $page.1 in the package"; exit 1; }
done
for section in EXAMPLES '"SEE ALSO"'; do
  zcat "$root/usr/share/man/man1/proxyverify-cli.1.gz" | grep -qx ".SH $section" ||
    { echo "the manual page of proxyverify-cli has no $section" >&2; exit 1; }
done
dpkg-deb --field "$deb" Depends | grep -qw qt6-translations-l10n ||
  { echo "the package does not depend on Qt's translations" >&2; exit 1; }

echo "== the unpacked window's --help and --version, without a display"
for option in --help --version; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/proxyverify" "$option" >/dev/null ||
    { echo "proxyverify $option failed without a display" >&2; exit 1; }
done
test "$(env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/proxyverify" --version)" = \
  "proxyverify $(dpkg-deb -f "$deb" Version)" ||
  { echo "the unpacked proxyverify names another version than its package" >&2; exit 1; }

echo "== the unpacked window, as $user_owner with a scratch HOME"
home="$scratch/home"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
chown -R "$user_owner" "$home"
data="$home/.local/share/proxyverify"
(cd / && exec "${as_user[@]}" env -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$home/runtime" \
   QT_QPA_PLATFORM=offscreen "$root/usr/bin/proxyverify") &
window_pid=$!
# Start-up writes the skin files, opens the result file, then loads the skin library from where
# it wrote it: once that library is mapped into the process, every file is in place.
for _ in $(seq 600); do
  if grep -qF "$data/SkinH_EL.dll" "/proc/$window_pid/maps" 2>/dev/null; then break; fi
  if ! kill -0 "$window_pid" 2>/dev/null; then echo "the window ended at start-up" >&2; exit 1; fi
  sleep 0.1
done
grep -qF "$data/SkinH_EL.dll" "/proc/$window_pid/maps" ||
  { echo "the window did not load its skin from $data" >&2; exit 1; }
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=""
for file in skinh.she SkinH_EL.dll 可用代理.txt; do
  test -f "$data/$file" || { echo "missing $data/$file" >&2; exit 1; }
done
test ! -s "$data/可用代理.txt" || { echo "the result file is not empty" >&2; exit 1; }
test "$(stat -c %a "$data")" = 700 || { echo "$data is not private to its user" >&2; exit 1; }
stray=$(ls "$root/usr/bin" | grep -v -x -e proxyverify -e proxyverify-cli || true)
test -z "$stray" || { echo "files beside the installed program: $stray" >&2; exit 1; }
echo "package checks passed: $(basename "$deb")"
