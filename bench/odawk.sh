#!/bin/sh
# SPDX-License-Identifier: MIT
# The conversion as a pipeline of od and awk, for the benchmark.
od -An -v -N768 -tu1 -w3 "$1" | awk '
BEGIN { print "Tessimar Palette File"; print "0100"; print "256" }
{ print $1, $2, $3 }'
