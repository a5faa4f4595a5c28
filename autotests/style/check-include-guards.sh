#!/usr/bin/env bash
# check-include-guards.sh <source dir>
# Every header of the tree is guarded by AMITY_ and its file name in capitals,
# with '_' for every character that is not a letter or digit (personsmodel_p.h:
# AMITY_PERSONSMODEL_P_H); a name that starts with "amity" does not repeat it
# (amitycore_debug.h: AMITYCORE_DEBUG_H). One rule gives every header a guard
# that no other header of the tree has, as long as file names differ.
# Prints one line per header off the rule and exits non-zero if there is any.
set -u
src=$1
cd "$src" || exit 2

failures=0
while IFS= read -r header; do
    name=$(basename "$header" .h)
    stem=$(printf '%s' "$name" | tr 'a-z' 'A-Z' | sed 's/[^A-Z0-9]/_/g')
    case "$name" in
        amity*) expected="AMITY${stem#AMITY}_H" ;;
        *) expected="AMITY_${stem}_H" ;;
    esac
    guard=$(grep -m 1 -E '^#ifndef ' "$header" | awk '{ print $2 }')
    defined=$(grep -m 1 -E '^#define ' "$header" | awk '{ print $2 }')
    if [ "$guard" != "$expected" ] || [ "$defined" != "$expected" ]; then
        echo "include guard: $header has '${guard:-none}', the rule gives '$expected'"
        failures=$((failures + 1))
    fi
done < <(find backend core widgets quick plugins tools apps autotests benchmarks fuzz examples \
    -name '*.h' -not -path '*/build/*' 2>/dev/null | sort)

[ "$failures" -eq 0 ]
