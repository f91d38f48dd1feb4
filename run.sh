#!/usr/bin/env bash
# Installs what is missing, builds, and starts a program (default Hubdesk)
# in a working folder of its own, where its settings files live.
source "$(dirname "${BASH_SOURCE[0]}")/scripts_common.sh"
PROGRAM="${1:-Hubdesk}"
case "$PROGRAM" in
  Hubdesk|Hubdesk_User) ;;
  *) echo "usage: ./run.sh [Hubdesk|Hubdesk_User]" >&2; exit 2 ;;
esac
install_missing
build_all
EXE="$BUILD/bin/$PROGRAM"
if [ ! -x "$EXE" ]; then
  echo "$PROGRAM is not built yet." >&2
  exit 1
fi
WORK="$ROOT/run/$PROGRAM"
mkdir -p "$WORK"
# First start: give the program its starter files, never over the user's own.
if [ -d "$ROOT/data/$PROGRAM" ]; then
  for f in "$ROOT/data/$PROGRAM"/*; do
    [ -e "$f" ] || continue
    [ -e "$WORK/$(basename "$f")" ] || cp "$f" "$WORK/"
  done
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting $PROGRAM on Qt's offscreen platform."
  export QT_QPA_PLATFORM=offscreen
fi
export HUBDESK_APP_DIR="$WORK"
cd "$WORK"
exec "$EXE"
