#!/bin/sh
# start-wine.sh WINESERVER WINE PROGRAM [ARGUMENT...]
# Starts the Wine server for a test run, in the prefix that make-prefix.sh
# made, to stay until 30 s after its last program has ended, then takes
# Wine's slow first start of its services with one run of PROGRAM. No other
# run's server is ended: one that listing the tests at build time started
# ends by itself within seconds, and is waited for; one that another test
# run started stays, and this run shares it. The server and the services
# outlive this script: given the test runner's streams, they would hold its
# output pipe open, so they get /dev/null.
set -e
timeout 10 "$1" -w </dev/null >/dev/null 2>&1 || true
"$1" -p30 </dev/null >/dev/null 2>&1 || echo "sharing the Wine server that is running already"
wine=$2
shift 2
"$wine" "$@" </dev/null >/dev/null 2>&1
