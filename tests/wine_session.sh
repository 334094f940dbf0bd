#!/bin/sh
# SPDX-License-Identifier: MIT
# start: make the wine prefix and keep one wineserver alive for the tests,
# so that wine's first-run messages and start-up time stay out of them.
# A server that an interrupted run left is ended first, and a prefix that
# it left half made is made again.
# stop: end that wineserver.
set -e
case "$1" in
start)
	if wineserver -k </dev/null >/dev/null 2>&1; then
		wineserver -w </dev/null >/dev/null 2>&1 || :
	fi
	[ -e "$WINEPREFIX/made" ] || rm -rf "$WINEPREFIX"
	mkdir -p "$WINEPREFIX"
	# wine's helpers outlive this script: keep them off ctest's pipes
	wineserver -p </dev/null >"$WINEPREFIX/session.log" 2>&1
	wineboot -i </dev/null >>"$WINEPREFIX/session.log" 2>&1
	touch "$WINEPREFIX/made"
	;;
stop)
	wineserver -k </dev/null >/dev/null 2>&1 || true
	;;
*)
	echo "usage: wine_session.sh start|stop" >&2
	exit 2
	;;
esac
