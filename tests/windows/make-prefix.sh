#!/bin/sh
# make-prefix.sh WINE WINESERVER
# Makes the Wine prefix that WINEPREFIX names, and waits until its server
# and all that wineboot started for it have ended, so that nothing is still
# being set up when the first test starts.
set -e
mkdir -p "$WINEPREFIX"
"$1" wineboot --init </dev/null >/dev/null 2>&1
"$2" -w
