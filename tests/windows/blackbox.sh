#!/usr/bin/env bash
# Runs usbio2-write.exe where no board can be found and compares its standard
# output byte for byte, and its exit code, for every case of
# tests/blackbox_cases.txt, in a Japanese locale (Wine then uses code page
# 932) and in the C locale (the messages fall back to UTF-8). Redirected
# output ends its lines with CR LF.
# Usage: blackbox.sh EXE EMULATOR...   (USBIO2_VERSION: the expected version)
# shellcheck source-path=SCRIPTDIR
set -uo pipefail
source "$(dirname "$0")/script-start.sh"
source "$(dirname "$0")/blackbox-cases.sh"

failures=0

# expect LOCALE ENCODING EXIT-CODE EXPECTED-TEXT ARGUMENTS...
expect() {
  local locale=$1 encoding=$2 code=$3 text=$4
  shift 4
  printf '%s' "$text" | iconv -f UTF-8 -t "$encoding" >"$work/expected"
  env -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LANGUAGE LANG="$locale" \
    "${emulator[@]}" "$exe" "$@" >"$work/actual" 2>/dev/null </dev/null
  local actual=$?
  if [[ $actual -ne $code ]] || ! cmp -s "$work/expected" "$work/actual"; then
    failures=$((failures + 1))
    echo "FAILED: LANG=$locale usbio2-write $*"
    echo "  exit code $actual, expected $code"
    echo "  output:"
    od -An -tx1 "$work/actual" | sed 's/^/   /'
    echo "  expected:"
    od -An -tx1 "$work/expected" | sed 's/^/   /'
  else
    echo "ok: LANG=$locale usbio2-write $*"
  fi
}

for setting in ja_JP.UTF-8:CP932 C:UTF-8; do
  locale=${setting%%:*}
  encoding=${setting#*:}
  for ((i = 0; i < ${#caseCodes[@]}; ++i)); do
    read -ra words <<<"${caseArguments[i]}"
    # In the C locale Wine reads the arguments' bytes in another code page
    # than UTF-8: full-width digits reach wmain intact only in Japanese.
    if [[ $locale == C && ${caseArguments[i]} == *[![:ascii:]]* ]]; then
      continue
    fi
    expect "$locale" "$encoding" "${caseCodes[i]}" "${caseOutputs[i]//$'\n'/$'\r\n'}" "${words[@]}"
  done
done

((failures == 0))
