#!/bin/sh
# check-layering.sh <source dir> <QtWidgets include dirs, ':'-separated> <widgets header dir> <library>...
# The layering rules of the tree, checked on the sources and the built libraries:
# - amitybackend and amitycore (backend/, core/) include no
#   QtWidgets header and no header of amitywidgets;
# - the given libraries (amitybackend, amitycore) do not load QtWidgets;
# - plug-ins (plugins/) include none of the core library's private headers
#   (the store's and the models' internals are no interface for them), and of
#   the backend's only the worker-thread helper, which starts every thread.
# Prints one line per broken rule and exits non-zero if there is any.
set -u
src=$1
widgets_include_dirs=$2
widgets_headers=$3
shift 3

failures=0
fail() {
    echo "layering: $*"
    failures=$((failures + 1))
}

# The file names that a source may not include, one a line.
forbidden=$(mktemp "${TMPDIR:-/tmp}/amity-layering.XXXXXX")
trap 'rm -f "$forbidden"' EXIT INT TERM
old_ifs=$IFS
IFS=:
for dir in $widgets_include_dirs; do
    case "$dir" in
        */QtWidgets) [ -d "$dir" ] && ls "$dir" >>"$forbidden" ;;
    esac
done
IFS=$old_ifs
echo QtWidgets >>"$forbidden"
ls "$widgets_headers" | grep -v '_export\.h$' >>"$forbidden"
if [ "$(wc -l <"$forbidden")" -lt 10 ]; then
    fail "could not list the QtWidgets headers from '$widgets_include_dirs'"
fi

# included_names <folder>...: "file:name" for every #include in the folders' C++ files,
# with the name reduced to its last path component.
included_names() {
    for file in $(find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) | sort); do
        sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^>"]*\)[>"].*|\1|p' "$file" |
            while read -r name; do
                echo "$file:$name"
            done
    done
}

for entry in $(included_names "$src/backend" "$src/core"); do
    file=${entry%%:*}
    name=${entry#*:}
    case "$name" in
        QtWidgets/*) fail "${file#"$src"/} includes the QtWidgets header <$name>"; continue ;;
    esac
    if grep -Fqx "${name##*/}" "$forbidden"; then
        fail "${file#"$src"/} includes <$name>, a widgets header"
    fi
done

for library in "$@"; do
    if readelf -d "$library" | grep -q 'NEEDED.*Qt[0-9]*Widgets'; then
        fail "$(basename "$library") links QtWidgets"
    fi
done

for private in $(find "$src/core" -name '*_p.h' -exec basename {} \; | sort); do
    for file in $(grep -rlF --include='*.cpp' --include='*.h' "$private" "$src/plugins" 2>/dev/null); do
        if grep -Eq "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]([^>\"]*/)?$private[>\"]" "$file"; then
            fail "${file#"$src"/} includes the core library's private header $private"
        fi
    done
done

for private in $(find "$src/backend" -name '*_p.h' ! -name workerthreads_p.h -exec basename {} \; | sort); do
    for file in $(grep -rlF --include='*.cpp' --include='*.h' "$private" "$src/plugins" 2>/dev/null); do
        if grep -Eq "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]([^>\"]*/)?$private[>\"]" "$file"; then
            fail "${file#"$src"/} includes the backend library's private header $private"
        fi
    done
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "layering: amitybackend and amitycore use no widgets; plug-ins use no private headers of the core and none of the backend but the worker-thread helper"
