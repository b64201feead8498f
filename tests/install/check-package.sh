#!/usr/bin/env bash
# The Debian package builds with its dependencies; as root it installs,
# answers, runs and is removed again. Exit 77: skipped (not root).
set -euo pipefail
build="$1" libdir="$2"
out="$(mktemp -d)"
scratch="$(mktemp -d)"
cleanup() {
    [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null || true
    # A run that failed half-way leaves no package behind for the next one.
    if [ -n "${installed:-}" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove -y -qq cirrolink >/dev/null 2>&1 || true
    fi
    rm -rf "$out" "$scratch"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb="$(ls "$out"/cirrolink_1.03_*.deb)"
info="$(dpkg-deb --info "$deb")"
echo "$info" | grep -E '^ (Package|Version|Depends|Maintainer):'
depends="$(echo "$info" | sed -n 's/^ Depends: //p')"
for needed in libqt6widgets6 libqt6network6 libqt6sql6 qt6-qpa-plugins libssl3 ca-certificates \
              libqt6sql6-sqlite fonts-liberation weather-util-data; do
    case ", $depends," in
        *", $needed"[\ ,]*) ;;
        *) echo "missing dependency: $needed" >&2; exit 1 ;;
    esac
done
echo "$info" | grep -q '^ Maintainer: .\+' || { echo "no maintainer" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
    echo "not root: the package is built and read, not installed"
    exit 77
fi
# Another apt run on the machine (a second build's test) is waited for, not failed on.
# --reinstall: the same version left by an earlier run is replaced, not kept.
installed=1
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install --reinstall -y -qq "$deb" >/dev/null
/usr/bin/cirrolink --version | grep -qx "Cirrolink 1.03"
test -f /usr/share/applications/fr.cirrolink.Cirrolink.desktop
# The program with every library it links, Qt Network among them; no module
# folder of its own is left behind.
ldd /usr/bin/cirrolink | grep -q libQt6Network || { echo "Qt Network is not linked" >&2; exit 1; }
if ldd /usr/bin/cirrolink | grep -q "not found"; then
    ldd /usr/bin/cirrolink >&2
    exit 1
fi
test ! -e "/usr/$libdir/cirrolink"
# Started as from a menu, in a scratch folder: still running after 3 s, its
# bulletin written there.
(cd "$scratch" && QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch" \
    exec /usr/bin/cirrolink >"$scratch/log" 2>&1) &
pid=$!
sleep 3
kill -0 "$pid"
test -s "$scratch/metar_visu_kv01.html"
# Stopped by SIGTERM, as a session ends it: no question asked, a clean stop.
kill "$pid"
wait "$pid"
pid=
test ! -e "$scratch/data/cirrolink/observations.sqlite.running"
# The user unit of the face without a screen is one systemd accepts, and
# that face runs without a display and stops cleanly on SIGTERM.
grep -qx 'ExecStart=/usr/bin/cirrolink --headless' /usr/lib/systemd/user/cirrolink.service
systemd-analyze verify /usr/lib/systemd/user/cirrolink.service
mkdir "$scratch/headless"
(cd "$scratch/headless" && exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$scratch/headless/data" \
    XDG_CONFIG_HOME="$scratch/headless/config" /usr/bin/cirrolink --headless 2>"$scratch/headless.log") &
pid=$!
for _ in $(seq 50); do grep -q 'interrogation démarrée' "$scratch/headless.log" && break; sleep 0.2; done
kill -TERM "$pid"
wait "$pid"
pid=
grep -q ' - arrêt, historique fermé$' "$scratch/headless.log"
test -s "$scratch/headless/metar_visu_kv01.html"
test ! -e "$scratch/headless/data/cirrolink/observations.sqlite.running"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove -y -qq cirrolink >/dev/null
installed=
test ! -e /usr/bin/cirrolink
echo "installed, ran and removed"
