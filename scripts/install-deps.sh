#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Idempotent: only what is missing is installed.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n libgl-dev
    qt6-webengine-dev qt6-webchannel-dev
    qcoro-qt6-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev
    libyaml-dev libqrencode-dev libasio-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    python3 python3-cryptography python3-fonttools openssl
    shadowsocks-libev trojan v2ray
    xvfb xauth x11-utils x11-apps trayer xdotool xdg-utils zbar-tools
    iputils-ping
    fonts-noto-core fonts-noto-cjk fonts-dejavu-core fonts-thai-tlwg
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
