#!/bin/sh
# start-wine.sh WINESERVER WINE PROGRAM
# Starts one Wine server for the whole test run, in the prefix that
# make-prefix.sh made, then takes Wine's slow first start of its services
# with one run of PROGRAM. A server that is still running, such as the one
# that listing the tests at build time started, is ended first: it would
# refuse the new one and end by itself while the tests run. The server and
# the services outlive this script: given the test runner's streams, they
# would hold its output pipe open, so they get /dev/null.
set -e
"$1" -k </dev/null >/dev/null 2>&1 || true
"$1" -w </dev/null >/dev/null 2>&1
"$1" -p </dev/null >/dev/null 2>&1
"$2" "$3" </dev/null >/dev/null 2>&1
