#!/usr/bin/env python3
# Sums an lmr trace (lmr --trace FILE) per kind of transaction: count, mean time taken, mean
# wire time of its frames at 3,000,000 bit/s, and what lies beyond the wire.
#   bench/trace_summary.py TRACE...
import re, sys, collections
for name in sys.argv[1:]:
    kinds = collections.defaultdict(lambda: [0, 0.0, 0.0])
    total = [0, 0.0, 0.0]
    for line in open(name):
        m = re.search(r' (read|write) address=0x([0-9a-f]+) count=(\d+) .*took=([0-9.]+)ms ok', line)
        if not m: continue
        op, addr, count, took = m.group(1), int(m.group(2), 16), int(m.group(3)), float(m.group(4))
        frames = 20 + count
        wire = frames * 10 / 3e6 * 1e3
        if addr in (10, 40): kind = 'poll'
        elif addr < 200: kind = 'small object'
        elif count in (486, 500, 502): kind = 'full piece %d' % count
        elif count == 39: kind = 'analysis header'
        else: kind = 'short piece'
        for k in (kinds[kind], total):
            k[0] += 1; k[1] += took; k[2] += wire
    print(name)
    for kind, (n, t, w) in sorted(kinds.items(), key=lambda kv: -kv[1][1]):
        print('  %-20s %6d  %.3f ms each, wire %.3f, excess %.3f ms each, %.2f s in all' % (kind, n, t / n, w / n, (t - w) / n, (t - w) / 1e3))
    n, t, w = total
    print('  %-20s %6d  %.1f s, wire %.1f s, excess %.1f s' % ('all', n, t / 1e3, w / 1e3, (t - w) / 1e3))
