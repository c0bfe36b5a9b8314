"""The collected results, and the formatting every section of the benchmark shares."""

import sys


class Report:
    """Collects the results and every failed correctness check."""

    def __init__(self):
        self.data = {"tables": [], "operations": [], "generators": [], "mismatches": [],
                     "targets": []}

    def check(self, label, result):
        if not result["ok"]:
            self.data["mismatches"].append({"case": label, **result})
            print(f"\n!!!!!! MISMATCH: {label}: {'; '.join(result['problems'])} !!!!!!\n",
                  file=sys.stderr, flush=True)
        return result

    def target(self, description, missed):
        """Records whether a target was met, `missed` naming the cases that were not."""
        self.data["targets"].append({"target": description, "met": not missed,
                                     "missed": missed})
        if missed:
            print(f"!!!!!! TARGET MISSED ({description}): " + "; ".join(missed),
                  file=sys.stderr, flush=True)
        else:
            print(f"   target met: {description}", flush=True)


def seconds(value):
    if value is None:
        return "-"
    if value < 1e-6:
        return f"{value * 1e9:.1f} ns"
    if value < 1e-3:
        return f"{value * 1e6:.1f} us" if value < 1e-5 else f"{value * 1e6:.0f} us"
    if value < 1:
        return f"{value * 1e3:.1f} ms"
    return f"{value:.2f} s"


def ratio(baseline, reference):
    if baseline is None or reference is None:
        return None
    return baseline["median_s"] / reference["median_s"]


def ratio_text(value):
    return "-" if value is None else f"x{value:,.1f}" if value >= 10 else f"x{value:,.2f}"


def memory_text(probe):
    if "error" in probe:
        return "probe failed"
    rise = probe["rise_mib"]
    return f"{probe['peak_mib']:.0f} (+{rise:.1f})" if rise < 10 else \
        f"{probe['peak_mib']:.0f} (+{rise:.0f})"


def check_text(results):
    if not results:
        return "-"
    return "ok" if all(r["ok"] for r in results) else "MISMATCH"


def print_row(widths, cells, left=1):
    """The first `left` cells aligned left, the others right."""
    print("  ".join(str(c).ljust(w) if i < left else str(c).rjust(w)
                    for i, (w, c) in enumerate(zip(widths, cells))), flush=True)
