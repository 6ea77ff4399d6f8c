# shellcheck shell=bash
# Reads tests/blackbox_cases.txt into four arrays, sourced by the scripts that
# run usbio2-write.exe under Wine: caseCodes, caseArguments (words separated
# by spaces), caseOutputs (UTF-8, line ends as LF), and caseConsole ("console"
# for the cases also played on a terminal). Exits when the file has no case.
caseCodes=() caseArguments=() caseOutputs=() caseConsole=()
while IFS= read -r line; do
  [[ -z $line || $line == '#'* ]] && continue
  code=${line%%$'\t'*} rest=${line#*$'\t'}
  arguments=${rest%%$'\t'*} rest=${rest#*$'\t'}
  output=${rest%%$'\t'*} marks=${rest#"$output"}
  output=${output//\{version\}/${USBIO2_VERSION:-?}}
  caseCodes+=("$code")
  caseArguments+=("$arguments")
  caseOutputs+=("${output//\\n/$'\n'}")
  caseConsole+=("${marks#$'\t'}")
done <"$(dirname "${BASH_SOURCE[0]}")/../blackbox_cases.txt"
if ((${#caseCodes[@]} == 0)); then
  echo "no cases in tests/blackbox_cases.txt"
  exit 1
fi
