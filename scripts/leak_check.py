#!/usr/bin/env python3
"""Repeats every call of the leak table (tests/leak_cases.py) many times and prints, per
call, the growth of resident memory and of Python's allocated blocks and any change in the
reference counts of its inputs. Exits with status 1 when a bound is exceeded.

    .venv/bin/python scripts/leak_check.py                 # 100,000 calls per case
    .venv/bin/python scripts/leak_check.py --calls 10000 -k cross
"""

import argparse
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))

import leak_cases  # noqa: E402


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--calls", type=int, default=100_000,
                        help="measured calls per case (default: %(default)s)")
    parser.add_argument("--warmup", type=int, default=200,
                        help="calls per case before measuring (default: %(default)s)")
    parser.add_argument("--rss-bound-mib", type=float, default=4.0,
                        help="allowed growth of resident memory per case (default: %(default)s)")
    parser.add_argument("--block-bound", type=int, default=None,
                        help="allowed growth of Python's allocated blocks per case "
                             "(default: 100 + calls / 100)")
    parser.add_argument("-k", dest="pattern", default="",
                        help="only the cases whose id contains this text")
    return parser.parse_args()


def main():
    options = parse_arguments()
    if options.warmup < 1 or options.calls < 0:
        sys.exit("--warmup must be at least 1 and --calls not negative")
    rss_bound = int(options.rss_bound_mib * 2**20)
    block_bound = (options.block_bound if options.block_bound is not None
                   else 100 + options.calls // 100)
    cases = [case for case in leak_cases.CASES if options.pattern in case.id]
    if not cases:
        sys.exit(f"no case id contains {options.pattern!r}")

    width = max(len(case.id) for case in cases)
    print(f"{len(cases)} cases, {options.warmup} warm-up + {options.calls} measured calls each; "
          f"bounds: resident memory {options.rss_bound_mib:g} MiB, {block_bound} blocks")
    print(f"{'case':<{width}}  {'seconds':>8}  {'RSS KiB':>8}  {'blocks':>7}  refcounts")
    failures = []
    started = time.perf_counter()
    for case in cases:
        case_started = time.perf_counter()
        try:
            measurement = leak_cases.measure(case, options.warmup, options.calls)
        except AssertionError as error:
            print(f"{case.id:<{width}}  {'':>8}  {'':>8}  {'':>7}  FAILED: {error}", flush=True)
            failures.append(case.id)
            continue
        seconds = time.perf_counter() - case_started
        problems = measurement.problems(block_bound, rss_bound)
        refcounts = measurement.refcount_changes or "unchanged"
        verdict = "  EXCEEDED: " + "; ".join(problems) if problems else ""
        print(f"{case.id:<{width}}  {seconds:8.2f}  {measurement.rss_growth / 1024:8.0f}  "
              f"{measurement.block_growth:7d}  {refcounts}{verdict}", flush=True)
        if problems:
            failures.append(case.id)
    total = time.perf_counter() - started
    print(f"total {total:.1f} s; {len(failures)} of {len(cases)} cases over a bound"
          + (": " + ", ".join(failures) if failures else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
