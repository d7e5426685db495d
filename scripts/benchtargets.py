#!/usr/bin/env python3
"""Compares one benchmark program's JSON results with bench/targets.tsv.

    benchtargets.py TARGETS BENCHMARK RESULTS.json

Prints target, measured and met for every case the table lists for BENCHMARK;
exits 1 when a case misses its target or did not run (unless
QUORVANE_BENCH_ARGS holds a --benchmark_filter), 0 otherwise.
"""
import json
import os
import statistics
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def targets_of(path, benchmark):
    rows = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 4:
                sys.exit(f"bench: {path}:{number}: expected 4 tab-separated fields, found {len(fields)}")
            name, case, measure, target = fields
            try:
                target = float(target)
            except ValueError:
                sys.exit(f"bench: {path}:{number}: target {target!r} is not a number")
            if name == benchmark:
                rows.append((case, measure, target))
    return rows


def measured(runs, measure):
    """The case's figure in ms: the median aggregate when repeated."""
    def value(run):
        if measure == "ms":
            return run["real_time"] * UNIT_MS[run.get("time_unit", "ns")]
        return run.get(measure)
    medians = [r for r in runs if r.get("run_type") == "aggregate" and r.get("aggregate_name") == "median"]
    if medians:
        return value(medians[0])
    values = [value(r) for r in runs if r.get("run_type", "iteration") == "iteration"]
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def main():
    table, benchmark, results = sys.argv[1:4]
    rows = targets_of(table, benchmark)
    if not rows:
        return 0
    try:
        with open(results, encoding="utf-8") as file:
            runs = json.load(file).get("benchmarks", [])
    except (OSError, ValueError) as error:
        print(f"bench: {benchmark}: no results to compare ({error})")
        return 1
    # A case a filter left out is shown, not counted as a miss.
    filtered = "--benchmark_filter" in os.environ.get("QUORVANE_BENCH_ARGS", "")
    status = 0
    print(f"-- {benchmark} targets")
    print(f"{'case':48} {'measure':8} {'target':>9} {'measured':>9}  met")
    for case, measure, target in rows:
        own = [r for r in runs if r.get("run_name", r.get("name")) == case]
        failed = any(r.get("error_occurred") for r in own)
        figure = None if failed else measured(own, measure)
        if figure is None:
            print(f"{case:48} {measure:8} {target:9.3f} {'not run':>9}  {'-' if filtered and not own else 'no'}")
            if failed or not filtered:
                status = 1
            continue
        met = figure <= target
        status |= 0 if met else 1
        print(f"{case:48} {measure:8} {target:9.3f} {figure:9.3f}  {'yes' if met else 'no'}")
    return status


if __name__ == "__main__":
    sys.exit(main())
