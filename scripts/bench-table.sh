#!/usr/bin/env bash
# The table `make bench` ends with, from the summary lines the benchmark programs print:
#   bench: <stage> <1080p|4K|any> ratio=<x.xxx> target=<y.yy>
# or, for a figure whose work failed (or a program that exited non-zero):
#   bench: <stage> <1080p|4K|any> failed (<why>)
# One row per stage: its ratio at each size, its target (per size where they differ) and whether every size meets it
# (ratio <= target); a failed figure has no ratio and its row fails.
# Reads the lines from the files given (or standard input); exits 1 when a row misses its target or fails, or when
# no summary line was found.
set -euo pipefail

# Colour codes a console reporter may have left on a line are dropped first.
sed 's/\x1b\[[0-9;]*m//g' "$@" | awk '
$1 == "bench:" && NF == 5 && $4 ~ /^ratio=/ && $5 ~ /^target=/ {
    stage = $2; size = $3
    ratio = substr($4, 7); target = substr($5, 8)
    if (!(stage in seen)) { seen[stage] = 1; order[++n] = stage }
    value[stage, size] = ratio
    goal[stage, size] = target
    if (ratio + 0 > target + 0) missed[stage] = 1
}
# A figure whose work failed, or a program that failed: no ratio, and the row fails.
$1 == "bench:" && NF >= 4 && $4 == "failed" {
    stage = $2; size = $3
    if (!(stage in seen)) { seen[stage] = 1; order[++n] = stage }
    value[stage, size] = "failed"
    failed[stage] = 1
}
END {
    if (n == 0) { print "bench: no summary line found" > "/dev/stderr"; exit 1 }
    fmt = "%-28s %8s %8s %8s %8s  %s\n"
    printf fmt, "stage", "1080p", "4K", "any", "target", "result"
    bad = 0
    for (i = 1; i <= n; ++i) {
        s = order[i]
        c1 = ((s, "1080p") in value) ? value[s, "1080p"] : "-"
        c2 = ((s, "4K") in value) ? value[s, "4K"] : "-"
        c3 = ((s, "any") in value) ? value[s, "any"] : "-"
        verdict = (s in failed) ? "fails" : (s in missed) ? "misses" : "meets"
        if ((s in missed) || (s in failed)) bad = 1
        t = ""
        for (k = 1; k <= 3; ++k) {
            z = (k == 1) ? "1080p" : (k == 2) ? "4K" : "any"
            if ((s, z) in goal && index("/" t "/", "/" goal[s, z] "/") == 0) t = (t == "") ? goal[s, z] : t "/" goal[s, z]
        }
        printf fmt, s, c1, c2, c3, t, verdict
    }
    exit bad
}'
