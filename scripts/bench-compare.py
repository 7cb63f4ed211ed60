#!/usr/bin/env python3
"""Runs two builds of the same benchmark program interleaved and compares them, or (--pair)
two settings of one build.

Used by scripts/bench --against and scripts/bench --pair. For every benchmark the two programs run alternately,
repetition by repetition (the order swapping every repetition), so that both see the same
load on a shared machine; the table gives each build's median "realtime" counter (audio
seconds per CPU second) and the median of the repetitions' ratios (new / old), each ratio
taken from two runs made back to back, which follows a load that changes during the run
better than a ratio of the medians does. The two runs of a repetition are pinned to the same
CPU, and the repetitions rotate over the CPUs this script may use: on a shared or virtual
machine one CPU can run at half the speed of another for seconds at a time, and a pair split
across two such CPUs would give a ratio that says nothing about the builds. A last column, for
reading the table only, gives the ratio of each build's fastest repetition: contention only
ever slows a run down, so the two best runs show the builds on an undisturbed CPU.
"""
import os
import argparse
import json
import re
import statistics
import subprocess
import sys


def list_benchmarks(program, pattern):
    out = subprocess.run([program, "--benchmark_list_tests=true"], check=True, capture_output=True,
                         text=True).stdout
    names = [line.strip() for line in out.splitlines() if line.strip()]
    if pattern:
        names = [n for n in names if re.search(pattern, n)]
    return names


def run_one(program, name, min_time, cpu):
    def pin():
        if cpu is not None:
            os.sched_setaffinity(0, {cpu})

    out = subprocess.run([program, "--benchmark_filter=^" + re.escape(name) + "$",
                          "--benchmark_min_time=" + str(min_time), "--benchmark_format=json"],
                         check=True, capture_output=True, text=True, preexec_fn=pin).stdout
    rows = [b for b in json.loads(out)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    if not rows:
        raise RuntimeError("no result for " + name + " from " + program)
    return float(rows[0]["realtime"]), rows[0].get("label", "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--old", required=True)
    parser.add_argument("--new", required=True)
    parser.add_argument("--old-name", default="old")
    parser.add_argument("--new-name", default="this build")
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--min-time", type=float, default=0.1)
    parser.add_argument("--filter", default="")
    parser.add_argument("--pair", default="",
                        help="FROM=TO: compare, in one program (--new), each benchmark whose name holds FROM "
                             "(as the old column) with the one named with TO in its place (this build's column)")
    args = parser.parse_args()

    partner = {}
    if args.pair:
        if "=" not in args.pair:
            print("bench: --pair wants FROM=TO", file=sys.stderr)
            return 2
        source, target = args.pair.split("=", 1)
        every = set(list_benchmarks(args.new, ""))
        names = [n for n in list_benchmarks(args.new, args.filter) if source in n]
        for n in names:
            if n.replace(source, target) not in every:
                print("bench: no benchmark " + n.replace(source, target), file=sys.stderr)
                return 1
            partner[n] = n.replace(source, target)
        args.old = args.new
    else:
        names = list_benchmarks(args.new, args.filter)
        old_names = set(list_benchmarks(args.old, args.filter))
        missing = [n for n in names if n not in old_names]
        if missing:
            print("bench: the old build lacks " + ", ".join(missing), file=sys.stderr)
            return 1

    print("Real-time factor (audio seconds per CPU second), medians of %d interleaved repetitions;"
          " ratio: median of the repetitions' ratios; best: ratio of the fastest runs" % args.repetitions)
    header = "%-44s %-17s %12s %12s %7s %7s" % ("benchmark", "setting", args.old_name, args.new_name, "ratio",
                                                "best")
    print(header)
    print("-" * len(header))
    cpus = sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else [None]
    turn = 0
    for name in names:
        old_values, new_values, ratios = [], [], []
        label = ""
        for rep in range(args.repetitions):
            order = [("old", args.old), ("new", args.new)]
            if rep % 2:
                order.reverse()
            pair = {}
            cpu = cpus[turn % len(cpus)]
            turn += 1
            for which, program in order:
                value, row_label = run_one(program, partner.get(name, name) if which == "new" else name,
                                           args.min_time, cpu)
                pair[which] = value
                if which == "new":
                    label = row_label
            old_values.append(pair["old"])
            new_values.append(pair["new"])
            ratios.append(pair["new"] / pair["old"] if pair["old"] > 0 else float("inf"))
        old_median = statistics.median(old_values)
        new_median = statistics.median(new_values)
        ratio = statistics.median(ratios)
        best = max(new_values) / max(old_values) if max(old_values) > 0 else float("inf")
        print("%-44s %-17s %12.1f %12.1f %6.2fx %6.2fx" % (partner.get(name, name), label, old_median, new_median,
                                                          ratio, best),
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
