#!/bin/sh
# run-consumer-test.sh <build dir> <project dir> <cmake> <c++ compiler> <pkg-config>
#                      [<extra flags> [<po dir> [<package> [<library prefix>]]]]
# Installs <build dir> into a temporary prefix, then proves from outside that
# the package works: an outside CMake project (find_package(Amity)) configures,
# builds and runs, and pkg-config gives flags that compile and link a program.
# Then the same project is built against the build tree's own package, without
# installing.
set -eu
build=$1
project=$2
cmake=$3
cxx=$4
pkgconfig=${5:-}
extra_flags=${6:-}
podir=${7:-}
# Amity and amity for the Qt 5 build, Amity6 and amity6 for the Qt 6 build.
package=${8:-Amity}
libprefix=${9:-amity}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/amity-consumer.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
prefix="$tmp/prefix"

echo "== Installing into $prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
# Each library's headers in a folder of their own, so that a program sees the
# headers of the libraries it links and no others.
for header in Backend/amity/abstractcontact.h Backend/amity/basepersonsdatasource.h \
        Backend/amity/pluginfactory.h Backend/amity/job.h Backend/amity/translation.h \
        Backend/amity/amitybackend_export.h Core/amity/personsmodel.h \
        Core/amity/amitycore_export.h Widgets/amity/mergedialog.h \
        Widgets/amity/amitywidgets_export.h; do
    header=$package$header
    [ -f "$prefix/include/$header" ] || { echo "missing installed header $header"; exit 1; }
done
[ ! -e "$prefix/include/amity" ] || { echo "headers installed into the shared folder include/amity"; exit 1; }

if [ -n "$podir" ]; then
    for po in "$podir"/*.po; do
        [ -e "$po" ] || continue
        lang=$(basename "$po" .po)
        [ -f "$prefix/share/locale/$lang/LC_MESSAGES/amity5.mo" ] || { echo "catalogue $lang not installed"; exit 1; }
    done
fi

echo "== Configuring the outside project"
"$cmake" -S "$project" -B "$tmp/build" -DCMAKE_PREFIX_PATH="$prefix" -DAMITY_PACKAGE="$package" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$extra_flags" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$extra_flags" >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log"; exit 1; }
echo "== Building it"
"$cmake" --build "$tmp/build" -j 2 >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; exit 1; }
echo "== Running it"
# Nothing from the build tree may leak in: no plug-in path, no library path;
# and no real user folders are touched.
mkdir -p "$tmp/home/data" "$tmp/home/config" "$tmp/home/cache"
env -u QT_PLUGIN_PATH -u LD_LIBRARY_PATH HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" \
    XDG_CONFIG_HOME="$tmp/home/config" XDG_CACHE_HOME="$tmp/home/cache" QT_QPA_PLATFORM=offscreen \
    "$tmp/build/amity-consumer"

if [ -n "$pkgconfig" ]; then
    echo "== pkg-config"
    # The .pc files name the prefix the build was configured for, with every
    # other path relative to it; point copies of them at where this test installed.
    mkdir "$tmp/pkgconfig"
    for pc in "$prefix"/lib/pkgconfig/"$libprefix"*.pc; do
        sed "s|^prefix=.*|prefix=$prefix|" "$pc" >"$tmp/pkgconfig/$(basename "$pc")"
    done
    PKG_CONFIG_PATH="$tmp/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
    export PKG_CONFIG_PATH
    flags=$("$pkgconfig" --cflags --libs "${libprefix}backend")
    echo "${libprefix}backend: $flags"
    case "$flags" in
        *"-I$prefix/include"*) ;;
        *) echo "pkg-config does not point at the installed headers"; exit 1 ;;
    esac
    # shellcheck disable=SC2086
    "$cxx" -std=c++17 -fPIC $extra_flags -o "$tmp/pkgconfig-consumer" "$project/pkgconfig-consumer.cpp" $flags \
        -Wl,-rpath,"$prefix/lib"
    "$tmp/pkgconfig-consumer"
    # The backend's flags give no way to the core library's headers.
    echo '#include <amity/personsmodel.h>' >"$tmp/core-header.cpp"
    # shellcheck disable=SC2086
    if "$cxx" -std=c++17 -fsyntax-only "$tmp/core-header.cpp" $("$pkgconfig" --cflags "${libprefix}backend") 2>/dev/null; then
        echo "${libprefix}backend's flags reach <amity/personsmodel.h>"
        exit 1
    fi
fi

echo "== Configuring the outside project against the build tree"
"$cmake" -S "$project" -B "$tmp/build-tree" -D"${package}_DIR=$build" -DAMITY_PACKAGE="$package" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$extra_flags" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$extra_flags" >"$tmp/configure-tree.log" 2>&1 || { cat "$tmp/configure-tree.log"; exit 1; }
grep -q "Amity package: $build/${package}Config.cmake" "$tmp/configure-tree.log" || {
    cat "$tmp/configure-tree.log"; echo "the build-tree package was not the one found"; exit 1; }
echo "== Building it"
"$cmake" --build "$tmp/build-tree" -j 2 >"$tmp/build-tree.log" 2>&1 || { cat "$tmp/build-tree.log"; exit 1; }
echo "== Running it"
env -u QT_PLUGIN_PATH -u LD_LIBRARY_PATH HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" \
    XDG_CONFIG_HOME="$tmp/home/config" XDG_CACHE_HOME="$tmp/home/cache" QT_QPA_PLATFORM=offscreen \
    "$tmp/build-tree/amity-consumer"
echo "== The installed and the build-tree package work"
