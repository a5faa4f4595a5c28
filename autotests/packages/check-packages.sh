#!/usr/bin/env bash
# check-packages.sh <CMakeCache.txt> <scripts/common.sh> <Qt major version> <source dir>
# Checks that everything the configure step found on this machine comes from a
# Debian package that the scripts install: a package of scripts/common.sh's list
# (with the Qt 6 list for a Qt 6 build), a package those depend on, or a package
# that every Debian system has (Essential or of required priority). A file found
# by hand-installed packages alone would build here and fail on a fresh machine.
#
# Read from the cache: every program, library or file found (FILEPATH entries),
# and every CMake package configuration folder (PATH entries named *_DIR). Each
# is mapped to its package with dpkg -S. Prints one line per file that no listed
# package provides and exits 1 if there is any; exits 77 (skipped) where dpkg or
# apt-cache is missing, on a system that is not Debian.
set -u
cache=$1
common=$2
qt_major=$3
source_dir=$(readlink -f "$4")

if ! command -v dpkg-query >/dev/null || ! command -v apt-cache >/dev/null; then
    echo "packages: not a Debian system, nothing to check"
    exit 77
fi

# Entries that CMake's own modules look up for features the build never uses:
# CTest's dashboard tools (git for submissions, valgrind and gcov for its memory
# check and coverage steps). A machine without them builds and tests alike.
ignored='^(GITCOMMAND|MEMORYCHECK_COMMAND|COVERAGE_COMMAND|MEMORYCHECK_SUPPRESSIONS_FILE)$'

# The package lists, read by sourcing the scripts' own file so that there is
# one list. Sourcing only defines variables and functions.
# shellcheck source=/dev/null
source "$common"
listed=("${AMITY_PACKAGES[@]}")
if [ "$qt_major" = 6 ]; then
    listed+=("${AMITY_QT6_PACKAGES[@]}")
fi

# Every package the list brings in: the listed ones and what they depend on,
# recursively (alternatives and virtual packages count as provided, as apt may
# pick any of them), plus the packages a Debian system always has.
provided=$(mktemp "${TMPDIR:-/tmp}/amity-packages.XXXXXX")
trap 'rm -f "$provided"' EXIT INT TERM
{
    apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances "${listed[@]}" 2>/dev/null |
        sed -n -e 's/^\([^ <][^ ]*\)$/\1/p' -e 's/^ *|\{0,1\}\(Pre\)\{0,1\}Depends: \([^ <][^ ]*\)$/\2/p'
    dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' | awk '$2 == "yes" || $3 == "required" { print $1 }'
} | sed 's/:.*//' | sort -u >"$provided"

# A file as dpkg knows it: with the links resolved, and with merged /usr, where
# /bin is /usr/bin, under either name.
owner_of() {
    local file=$1 real
    real=$(readlink -f "$file")
    local candidate
    for candidate in "$file" "$real" "${real#/usr}"; do
        [ -n "$candidate" ] || continue
        local owner
        owner=$(dpkg -S "$candidate" 2>/dev/null | grep -v '^diversion by' | head -n 1 | sed 's/[:,].*//')
        if [ -n "$owner" ]; then
            echo "$owner"
            return 0
        fi
    done
    return 1
}

# The file that stands for a cache entry: for a package configuration folder,
# the configuration file in it (the folder itself may be shared by packages).
file_of_entry() {
    local name=$1 value=$2 config
    if [ -d "$value" ]; then
        case "$name" in
            *_DIR)
                config=$(find "$value" -maxdepth 1 \( -name '*Config.cmake' -o -name '*-config.cmake' \) | head -n 1)
                [ -n "$config" ] && echo "$config"
                ;;
        esac
        return 0
    fi
    echo "$value"
}

build_dir=$(dirname "$(readlink -f "$cache")")
failures=0
checked=0
while IFS= read -r line; do
    name=${line%%:*}
    rest=${line#*:}
    type=${rest%%=*}
    value=${rest#*=}
    case "$type" in FILEPATH | PATH) ;; *) continue ;; esac
    case "$value" in /*) ;; *) continue ;; esac
    [ -e "$value" ] || continue
    [[ "$name" =~ $ignored ]] && continue
    [ "$type" = PATH ] && [[ "$name" != *_DIR ]] && continue
    # The tree's own files (this build's and another build's programs) are made here.
    case "$(readlink -f "$value")" in
        "$build_dir" | "$build_dir"/* | "$source_dir" | "$source_dir"/*) continue ;;
    esac
    file=$(file_of_entry "$name" "$value")
    [ -n "$file" ] || continue
    checked=$((checked + 1))
    if ! owner=$(owner_of "$file"); then
        echo "packages: $name=$value ($file) belongs to no Debian package: install what provides it from a package and list that package in scripts/common.sh"
        failures=$((failures + 1))
        continue
    fi
    if ! grep -qxF "$owner" "$provided"; then
        echo "packages: $name=$value comes from the package $owner, which scripts/common.sh neither lists nor brings in through a listed package"
        failures=$((failures + 1))
    fi
done <"$cache"

if [ "$failures" -gt 0 ]; then
    echo "packages: $failures of $checked files found by the configure step come from packages the scripts do not install"
    exit 1
fi
echo "packages: all $checked files found by the configure step come from listed packages"
