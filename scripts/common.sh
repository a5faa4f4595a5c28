# Shared by the scripts: installs the Debian packages the build needs when they
# are missing, and knows where the tree is.
AMITY_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# AMITY_JOBS in the environment caps the parallel jobs (several builds on one machine).
AMITY_JOBS=${AMITY_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Packages for building, testing and running the demo.
AMITY_PACKAGES=(cmake g++ make pkg-config gettext
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite
    dbus dbus-bin dbus-daemon libbenchmark-dev
    qtdeclarative5-dev qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
    qml-module-qtquick-controls2 qml-module-qttest libqt5quicktest5 qtquickcontrols2-5-dev
    doxygen graphviz libphonenumber-dev libicu-dev libsecret-1-dev
    qttranslations5-l10n
    radicale xandikos)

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

# What the Qt 6 build needs on top (./scripts/test --qt6).
AMITY_QT6_PACKAGES=(qt6-base-dev qt6-base-dev-tools qt6-5compat-dev libqt6sql6-sqlite qt6-qpa-plugins
    qt6-declarative-dev qml6-module-qtquick qml6-module-qttest qml6-module-qtquick-controls
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-templates
    qml6-module-qtqml-workerscript qt6-translations-l10n)

# What ./scripts/bench needs on top: the peer its CardDAV comparison runs against.
AMITY_BENCH_PACKAGES=(vdirsyncer)

# What ./scripts/bench needs on top: khard, the address book program the
# lookups are measured against.
AMITY_BENCH_PACKAGES=(khard)

amity_install_deps() {
    amity_install_packages "${AMITY_PACKAGES[@]}"
}
