#!/usr/bin/env bash
# Extracts every text that the code passes to TranslateTextW and checks that
# po/en.po translates each one, and that it translates every text it holds.
set -euo pipefail
root=${1:?usage: catalogue_test.sh SOURCE_ROOT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"
find launcher core modules platform demo -name '*.cpp' -o -name '*.h' | sort >"$work/files"
xgettext --from-code=UTF-8 -k -kTranslateTextW -L C++ -f "$work/files" -o "$work/vantor.pot"
failed=0
msgcmp po/en.po "$work/vantor.pot" || failed=1
untranslated=$(msgattrib --untranslated --no-obsolete po/en.po | grep -c '^msgid "..*"' || true)
if [ "$untranslated" -ne 0 ]; then
  echo "po/en.po leaves $untranslated texts untranslated" >&2
  failed=1
fi
echo "$((1 - failed)) passed, $failed failed"
exit $failed
