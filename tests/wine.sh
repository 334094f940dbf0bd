#!/bin/sh
# SPDX-License-Identifier: MIT
# wine, as the tests run it: with address-space randomisation off for
# wine's own process (setarch -R).  Debian's wine 8 starts wine64 with no
# preloader, and with randomisation on, about one start in 4,000 finds
# something already mapped where Windows' shared user data must go: the
# process dies before the program runs ("failed to map the shared user
# data").  Where personality() is forbidden, as in some containers,
# setarch -R fails, and plain wine runs instead.
#
# usage: tests/wine.sh PROGRAM.exe ARGS...
if setarch -R true 2>/dev/null; then
	exec setarch -R wine "$@"
fi
exec wine "$@"
