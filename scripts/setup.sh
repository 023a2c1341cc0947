# Installs what the build needs from Debian's packages when it is missing.
# Sourced by the other scripts.
zava_packages=(cmake ninja-build g++ lld pkg-config libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libgsf-1-dev libcairo2-dev libpango1.0-dev libsdl2-dev libx11-dev fonts-dejavu-core
    xvfb xauth libxtst6 python3-olefile locales libsodium-dev libnanoflann-dev libtbb-dev)
zava_missing=()
for p in "${zava_packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || zava_missing+=("$p")
done
if [ ${#zava_missing[@]} -gt 0 ]; then
    echo "installing: ${zava_missing[*]}"
    zava_sudo=""
    [ "$(id -u)" -ne 0 ] && zava_sudo="sudo"
    $zava_sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $zava_sudo apt-get install -y -q --no-install-recommends "${zava_missing[@]}"
fi
