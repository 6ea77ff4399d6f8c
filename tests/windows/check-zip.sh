#!/usr/bin/env bash
# Checks a Windows zip package: one top folder holding exactly the program,
# the README, the licence and the third-party notices, and notices that name
# every library linked into the program with its licence's text and where
# its source is.   tests/windows/check-zip.sh ZIP VERSION
set -euo pipefail
zip=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $(basename "$zip"): $*" >&2
    failures=$((failures + 1))
}

(cd "$work" && cmake -E tar xf "$OLDPWD/$zip")
listing=$(cd "$work" && find . -type f | sed 's|^\./[^/]*/||' | LC_ALL=C sort)
[[ $listing == $'LICENSE.txt\nREADME.md\nTHIRD-PARTY-NOTICES.txt\nusbio2-write.exe' ]] ||
    fail "holds $(tr '\n' ' ' <<<"$listing")"
tops=$(cd "$work" && find . -mindepth 1 -maxdepth 1)
[[ $tops == "./usbio2-write-$version-win"* && $tops != *$'\n'* ]] ||
    fail "top folder is '$tops', not usbio2-write-$version-winNN"

notices=$(find "$work" -name THIRD-PARTY-NOTICES.txt)
[[ -f $notices ]] || { fail "no THIRD-PARTY-NOTICES.txt"; exit 1; }
# Each library, its licence's own words, and where its source is.
for text in "libstdc++" "winpthreads" "GCC RUNTIME LIBRARY EXCEPTION" "Version 3.1, 31 March 2009" \
    "GNU GENERAL PUBLIC LICENSE" "Version 3, 29 June 2007" "License: ZPL-2.1" \
    "Files: mingw-w64-libraries/winpthreads/*" "tag v$version:"; do
    grep -qF -- "$text" "$notices" || fail "THIRD-PARTY-NOTICES.txt lacks \"$text\""
done
# The exact source versions, as dpkg names them on the building system.
grep -Eq '^versions: gcc-12 \(= [^)]+\), gcc-mingw-w64 \(= [^)]+\), mingw-w64 \(= [^)]+\)\.$' "$notices" ||
    fail "THIRD-PARTY-NOTICES.txt does not name gcc-12, gcc-mingw-w64 and mingw-w64 with their versions"
((failures == 0))
