#!/bin/sh
# Every text the sources mark for translation has a German translation.
#
#   check-catalogue.sh SOURCE_DIR CATALOGUE
#
# Extracts the marked texts of the libraries, plug-ins, the app and the QML
# module and the amity command as the catalogue's maintainer would (translate(),
# translateWithContext(), translatePlural(), AMITY_TRANSLATABLE() for texts kept
# in tables, and the command's countOf() for "1 card", "2 cards"), then lets msgcmp name
# every one that CATALOGUE lacks, leaves untranslated or marks fuzzy.
set -eu
source_dir=$1
catalogue=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$source_dir"
find apps backend core plugins quick widgets tools \
    \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort >"$work/files"
xgettext --from-code=UTF-8 --language=C++ --keyword= \
    --keyword=translate:1 --keyword=translateWithContext:1c,2 \
    --keyword=AMITY_TRANSLATABLE:1c,2 --keyword=translatePlural:1c,2,3 \
    --keyword=countOf:2,3 \
    --files-from="$work/files" --output="$work/amity5.pot"
if ! msgcmp "$catalogue" "$work/amity5.pot" 2>/dev/null; then
    # Named as the catalogue would hold them: context and text of each.
    echo "check-catalogue: texts without a German translation in $catalogue:" >&2
    msgmerge --quiet --no-fuzzy-matching "$catalogue" "$work/amity5.pot" -o "$work/merged.po"
    msgattrib --untranslated --no-obsolete "$work/merged.po" | grep -E '^(msgctxt|msgid) ' | sed 1d >&2
    msgattrib --only-fuzzy --no-obsolete "$catalogue" | grep -E '^(msgctxt|msgid) ' | sed 1d >&2
    exit 1
fi
echo "check-catalogue: every marked text has its translation"
