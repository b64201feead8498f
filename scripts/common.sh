# Shared by scripts/run and scripts/test: installs what is missing, then
# configures and builds in build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

PACKAGES=(cmake ninja-build g++ qt6-base-dev libqt6network6 libssl3 libbenchmark-dev
          xvfb xauth ca-certificates openssl fonts-liberation qt6-translations-l10n
          libqt6sql6-sqlite qt6-qpa-plugins desktop-file-utils appstream dpkg-dev
          zlib1g-dev libsqlite3-dev weather-util-data libqt6dbus6 dbus-daemon dbus-bin systemd)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# build [CMAKE-ARGS...]: configures with those arguments, then builds everything.
build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja "$@"
    cmake --build "$BUILD_DIR"
}

# build_target TARGET: configures, then builds that target and what it needs only.
build_target() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja
    cmake --build "$BUILD_DIR" --target "$1"
}
