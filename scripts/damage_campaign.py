#!/usr/bin/env python3
"""Damaged-file campaign for the Data View editor.

Takes scene files that hold Data View state (groups, blocks, converters,
stored frame placements), makes damaged copies of each (truncated at spread
offsets, single bytes flipped at seeded random offsets, runs of bytes set to
0xFF), and runs every copy through "zavahost edit COPY --screenshot PNG"
without a display. A run passes when the program ends by itself with exit
code 0 (opened and pictured) or 1 (refused the file with a message), and
prints no sanitizer report; anything else (a signal, an abort, a report, a
time-out) is a finding. Prints one line per finding and a summary.

usage: damage_campaign.py PROGRAM PLUGINS OUT_DIR SCENE... [--cases N] [--seed S]
"""
import os
import random
import subprocess
import sys


def variants(data, cases, rng):
    n = len(data)
    for k in range(1, cases // 3 + 1):
        cut = n * k // (cases // 3 + 1)
        yield "truncated-%d" % cut, data[:cut]
    for _ in range(cases // 3):
        at = rng.randrange(n)
        damaged = bytearray(data)
        damaged[at] ^= 1 << rng.randrange(8)
        yield "bit-%d" % at, bytes(damaged)
    for _ in range(cases - 2 * (cases // 3)):
        at = rng.randrange(n)
        length = rng.randrange(1, 9)
        damaged = bytearray(data)
        for i in range(at, min(n, at + length)):
            damaged[i] = 0xFF
        yield "ff-%d-%d" % (at, length), bytes(damaged)


def main(argv):
    cases, seed = 30, 62
    args = []
    i = 0
    while i < len(argv):
        if argv[i] == "--cases":
            cases = int(argv[i + 1])
            i += 2
        elif argv[i] == "--seed":
            seed = int(argv[i + 1])
            i += 2
        else:
            args.append(argv[i])
            i += 1
    if len(args) < 4:
        print(__doc__)
        return 2
    program, plugins, out_dir, scenes = args[0], args[1], args[2], args[3:]
    os.makedirs(out_dir, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    rng = random.Random(seed)
    ran = findings = 0
    for scene in scenes:
        with open(scene, "rb") as f:
            data = f.read()
        base = os.path.splitext(os.path.basename(scene))[0]
        for name, damaged in variants(data, cases, rng):
            path = os.path.join(out_dir, "%s-%s.zvs" % (base, name))
            with open(path, "wb") as f:
                f.write(damaged)
            png = path[:-4] + ".png"
            try:
                run = subprocess.run([program, "edit", path, "--plugins", plugins, "--screenshot", png],
                                     env=env, capture_output=True, text=True, timeout=120)
                said = run.stdout + run.stderr
                bad = run.returncode not in (0, 1) or "Sanitizer" in said or "runtime error" in said
                verdict = "exit %d" % run.returncode
            except subprocess.TimeoutExpired:
                bad, said, verdict = True, "", "time-out"
            ran += 1
            if bad:
                findings += 1
                print("FINDING %s: %s\n%s" % (path, verdict, said[-2000:]))
            else:
                os.remove(path)
                if os.path.exists(png):
                    os.remove(png)
    print("%d cases ran, %d findings" % (ran, findings))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
