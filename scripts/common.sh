# Shared by the scripts: installs the Debian packages the build needs when they
# are missing, and knows where the tree is.
AMITY_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# AMITY_JOBS in the environment caps the parallel jobs (several builds on one machine).
AMITY_JOBS=${AMITY_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Packages for building, testing and running the demo.
AMITY_PACKAGES=(cmake g++ make pkg-config gettext
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite
    dbus dbus-bin dbus-daemon libbenchmark-dev
    libphonenumber-dev)

amity_install_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

amity_install_deps() {
    amity_install_packages "${AMITY_PACKAGES[@]}"
}
