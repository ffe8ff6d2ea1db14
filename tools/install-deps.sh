#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when any is missing.
set -euo pipefail

packages=(
    # The window tests under a window manager: openbox, X input and X queries.
    openbox xdotool x11-utils libx11-dev
    g++ cmake ninja-build pkg-config ccache
    # Configuring applies cmake/patches/ to the framework's VST3 wrapper.
    patch
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth imagemagick libxtst6
    locales
    # The fuzz targets: clang, its sanitizer and libFuzzer runtimes, and llvm-symbolizer, without
    # which clang's sanitizers print a finding's stack as bare addresses.
    clang libclang-rt-14-dev llvm
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ "${#missing[@]}" -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# Typed-number tests run under a comma-decimal locale as well.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
