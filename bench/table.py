#!/usr/bin/env python3
"""Turns the files bench/run.sh leaves in its results folder into one
Markdown table: one column per dataset, one row per measurement.

Files read, per dataset bench_<n>:
  bench_<n>.results.json  the runner's results document
  bench_<n>.floor.json    the floor program's line
  bench_<n>.time          /usr/bin/time -v output (peak resident memory)
  bench_<n>.reader.json   the JSON reader's Google Benchmark run (optional)

usage: table.py RESULTS_DIR
"""

import json
import re
import sys
from pathlib import Path


def fmt_ms(value):
    if value is None:
        return ""
    if value < 10:
        return f"{value:.2f}"
    if value < 100:
        return f"{value:.1f}"
    return f"{value:,.0f}"


def fmt_int(value):
    return "" if value is None else f"{value:,.0f}"


def fmt_ratio(value):
    return "" if value is None else f"{value:.2f}"


def ratio(a, b):
    return a / b if a is not None and b else None


def peak_rss_mib(path):
    if not path.exists():
        return None
    match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", path.read_text())
    return int(match.group(1)) / 1024 if match else None


def load_datasets(folder):
    datasets = []
    for floor_file in folder.glob("bench_*.floor.json"):
        name = floor_file.name[: -len(".floor.json")]
        results_file = folder / f"{name}.results.json"
        results = json.loads(results_file.read_text())["results"] if results_file.exists() else []
        datasets.append({
            "name": name,
            "floor": json.loads(floor_file.read_text()),
            "medians": {r["scenario"]: r["median_ms"] for r in results},
            "order": [r["scenario"] for r in results],
            "rss": peak_rss_mib(folder / f"{name}.time"),
        })
    datasets.sort(key=lambda d: d["floor"]["snapshots"])
    return datasets


def reader_rows(folder, datasets):
    """MB/s of each benchmark of the reader's Google Benchmark run on each
    dataset (bench_<n>.reader.json), one row per benchmark."""
    by_name = {}
    for i, d in enumerate(datasets):
        path = folder / f"{d['name']}.reader.json"
        try:
            report = json.loads(path.read_text())
        except (ValueError, OSError):
            continue
        for bench in report.get("benchmarks", []):
            if "bytes_per_second" not in bench or bench.get("run_type") == "aggregate":
                continue
            name = re.sub(r"/\d+$", "", bench.get("run_name", bench["name"]))
            by_name.setdefault(name, [None] * len(datasets))[i] = bench["bytes_per_second"] / 1e6
    return [(f"JSON reader benchmark MB/s: {name}", values) for name, values in by_name.items()]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = Path(sys.argv[1])
    datasets = load_datasets(folder)
    if not datasets:
        sys.exit(f"no bench_*.floor.json in {folder}")

    # The scaling column compares the datasets of about 100 000 and 10 000
    # snapshots: ten times the snapshots, so a linear scenario shows about 10.
    def closest(target):
        best = min(datasets, key=lambda d: abs(d["floor"]["snapshots"] - target))
        return best if 0.5 * target <= best["floor"]["snapshots"] <= 2 * target else None

    small, large = closest(10_000), closest(100_000)
    scaling_title = "100k / 10k"

    rows = []  # (label, [cell per dataset], scaling cell)

    def add(label, values, fmt, scale=False):
        scaling = None
        if scale and small and large:
            scaling = ratio(values[datasets.index(large)], values[datasets.index(small)])
        rows.append((label, [fmt(v) for v in values], fmt_ratio(scaling)))

    add("snapshots", [d["floor"]["snapshots"] for d in datasets], fmt_int, scale=True)
    add("assets", [d["floor"]["assets"] for d in datasets], fmt_int, scale=True)
    add("dataset MB", [d["floor"]["bytes"] / 1e6 for d in datasets], lambda v: f"{v:.1f}")

    scenarios = []
    for d in datasets:
        for s in d["order"]:
            if s not in scenarios:
                scenarios.append(s)
    for s in scenarios:
        add(f"{s} median ms", [d["medians"].get(s) for d in datasets], fmt_ms, scale=True)

    imports = [d["medians"].get("bulk_import") for d in datasets]
    add("bulk_import snapshots/s", [ratio(d["floor"]["snapshots"] * 1000, m) for d, m in zip(datasets, imports)],
        fmt_int)
    sql = [d["floor"]["sql_ms"] for d in datasets]
    parse = [d["floor"]["simdjson_ms"] for d in datasets]
    add("floor: SQL ms (median)", sql, fmt_ms, scale=True)
    add("floor: SQL ms, run 0 into the empty file", [d["floor"]["sql_first_ms"] for d in datasets], fmt_ms)
    add("floor: SQL ms, re-import (median)", [d["floor"]["sql_reimport_ms"] for d in datasets], fmt_ms)
    add("floor: simdjson DOM parse ms", parse, fmt_ms, scale=True)
    add("import overhead: bulk_import / (SQL + simdjson)",
        [ratio(m, s + p) for m, s, p in zip(imports, sql, parse)], fmt_ratio)
    add("JSON parse MB/s: simdjson DOM, fresh parser (floor)", [ratio(d["floor"]["bytes"] / 1e3, p) for d, p in zip(datasets, parse)],
        fmt_int)
    for label, values in reader_rows(folder, datasets):
        add(label, values, fmt_int)
    add("peak RSS MiB (whole pacelot process)", [d["rss"] for d in datasets], lambda v: "" if v is None else f"{v:.1f}",
        scale=True)

    header = ["measurement"] + [f"{d['name']} ({d['floor']['snapshots']:,})" for d in datasets] + [scaling_title]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" + "---:|" * (len(header) - 1))
    for label, cells, scaling in rows:
        print("| " + " | ".join([label] + cells + [scaling]) + " |")
    runs = datasets[0]["floor"]["runs"]
    print(f"\nMedians over {runs} runs each. The last column is the value at about 100 000 snapshots over the value"
          " at about 10 000 (about 10 for work linear in snapshots).")


if __name__ == "__main__":
    main()
