#!/bin/sh
# start-wine.sh WINESERVER WINE PROGRAM
# Starts one Wine server for the whole test run, then takes Wine's slow first
# start of its services with one run of PROGRAM. The server and the services
# outlive this script: given the test runner's streams, they would hold its
# output pipe open, so they get /dev/null.
set -e
mkdir -p "$WINEPREFIX"
"$1" -p </dev/null >/dev/null 2>&1
"$2" "$3" </dev/null >/dev/null 2>&1
