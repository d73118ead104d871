#!/bin/sh
# make-prefix.sh WINE WINESERVER
# Makes the Wine prefix that WINEPREFIX names, and waits until its server
# and all that wineboot started for it have ended, so that nothing is still
# being set up when the first test starts.
set -e
mkdir -p "$WINEPREFIX"
"$1" wineboot --init </dev/null >/dev/null 2>&1
# No debugger for a crashing program: a crash then ends it at once, with its
# exception code, instead of waiting for winedbg, whose start can take longer
# than a test's time limit on a busy machine. The Debugger value is blanked,
# not deleted: without it, Wine starts winedbg all the same. Wine still says
# "starting debugger..." on standard error, then starts none.
"$1" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
    </dev/null >/dev/null 2>&1
"$2" -w
