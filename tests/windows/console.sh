#!/usr/bin/env bash
# Runs usbio2-write.exe on a terminal: under a pseudo-terminal Wine gives the
# program a real console, so its text goes through WriteConsoleW as wide
# characters and Wine turns it into the terminal's UTF-8. Checks that every
# message arrives whole and in order: the terminal's text, without the
# console's cursor sequences and carriage returns, must be the expected
# text exactly. In a Japanese locale a file gets code page 932, so UTF-8 on
# the terminal also shows that the console path was taken.
# Usage: console.sh EXE EMULATOR...
# shellcheck source-path=SCRIPTDIR
set -uo pipefail
source "$(dirname "$0")/script-start.sh"
source "$(dirname "$0")/blackbox-cases.sh"

failures=0

# expect LOCALE EXIT-CODE EXPECTED-TEXT ARGUMENTS...
expect() {
  local locale=$1 code=$2 text=$3
  shift 3
  local command
  command=$(printf '%q ' "${emulator[@]}" "$exe" "$@")
  printf '%s' "$text" >"$work/expected"
  # script gives the command a pseudo-terminal and exits with its status.
  env -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LANGUAGE LANG="$locale" \
    script -qec "$command" /dev/null >"$work/terminal" 2>/dev/null </dev/null
  local actual=$?
  # Escape sequences (the console hides the cursor while it writes) and
  # carriage returns (the program's, and the terminal's own before each
  # line feed) are how the terminal shows the text, not the text.
  LC_ALL=C sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b[()][0-9A-Za-z]//g' "$work/terminal" |
    tr -d '\r' >"$work/actual"
  if [[ $actual -ne $code ]] || ! cmp -s "$work/expected" "$work/actual"; then
    failures=$((failures + 1))
    echo "FAILED: LANG=$locale usbio2-write $* on a terminal"
    echo "  exit code $actual, expected $code"
    echo "  terminal:"
    od -An -c "$work/terminal" | sed 's/^/   /'
    echo "  expected text:"
    od -An -c "$work/expected" | sed 's/^/   /'
  else
    echo "ok: LANG=$locale usbio2-write $* on a terminal"
  fi
}

# The cases of tests/blackbox_cases.txt marked "console".
played=0
for locale in ja_JP.UTF-8 C.UTF-8; do
  for ((i = 0; i < ${#caseCodes[@]}; ++i)); do
    [[ ${caseConsole[i]} == console ]] || continue
    read -ra words <<<"${caseArguments[i]}"
    expect "$locale" "${caseCodes[i]}" "${caseOutputs[i]}" "${words[@]}"
    played=$((played + 1))
  done
done
if ((played == 0)); then
  failures=$((failures + 1))
  echo "FAILED: no case of tests/blackbox_cases.txt is marked console"
fi

# The longest text: on the terminal exactly as a file gets it in UTF-8.
LANG=C.UTF-8 "${emulator[@]}" "$exe" --help 2>/dev/null </dev/null | tr -d '\r' >"$work/help"
if [[ $(wc -l <"$work/help") -lt 10 ]]; then
  failures=$((failures + 1))
  echo "FAILED: usbio2-write --help to a file gave too little text to compare"
else
  help=$(cat "$work/help"; printf x)
  expect ja_JP.UTF-8 0 "${help%x}" --help
fi

((failures == 0))
