#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Corvalen 3 need.
# Idempotent: when every package is already installed it only checks and returns.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev qt6-translations-l10n gstreamer1.0-plugins-good gstreamer1.0-tools
  liblitehtml-dev libfluidsynth-dev timgm6mb-soundfont libsoundtouch-dev
  libavformat-dev libavcodec-dev libswresample-dev portaudio19-dev libasound2-dev librtmidi-dev
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev libsecret-1-dev
  gnome-keyring dbus fonts-dejavu-core fonts-liberation fonts-droid-fallback fonts-nanum xvfb xauth xdotool weston qt6-wayland
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
  dpkg-dev lintian desktop-file-utils appstream shared-mime-info libglib2.0-bin x11-utils
)
# A clang build (CXX=clang++) needs the compiler and its sanitizer runtimes.
case "$(basename -- "${CXX:-}")" in
  clang*) PACKAGES+=(clang libclang-rt-dev) ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
