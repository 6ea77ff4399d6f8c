# Shared start of the scripts that run usbio2-write.exe under Wine, sourced
# with their arguments EXE EMULATOR...: sets exe and emulator, checks that
# the Japanese locale is there, and makes a work folder removed at exit.
exe=$1
shift
emulator=("$@")

if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "the ja_JP.UTF-8 locale is missing; make it with: localedef -i ja_JP -f UTF-8 ja_JP.UTF-8"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
