"""zolva.pauli against a plain-Python closure over (x, z) integer masks, against
zolva.tensors on the matrices of the same words, and against PennyLane's
qml.lie_closure, qml.structure_constants(pauli=True) and qml.pauli_decompose; qudit
words (d >= 3) against qubit words per pair, and their expand against tensors.expand."""

import numpy as np

import check
import measure
import peers
from report import check_text, print_row, ratio, ratio_text, seconds
from zolva import pauli, tensors

WIDTHS = (30, 9, 10, 10, 8, 10, 8, 6)


# ---------------------------------------------------------------------------------------
# Generator families and the plain reference


def tfim(n):
    """Transverse-field Ising chain: Z_i Z_i+1 and X_i."""
    return ([("I" * i + "ZZ").ljust(n, "I") for i in range(n - 1)]
            + [("I" * i + "X").ljust(n, "I") for i in range(n)])


def xxz_words(n):
    """The XXZ chain as separate words X_i X_i+1, Y_i Y_i+1, Z_i Z_i+1."""
    return [("I" * i + p + p).ljust(n, "I") for i in range(n - 1) for p in "XYZ"]


def masks(labels):
    """(x, z) integer masks, bit q for qubit q."""
    out = []
    for label in labels:
        x = sum(1 << q for q, c in enumerate(label) if c in "XY")
        z = sum(1 << q for q, c in enumerate(label) if c in "YZ")
        out.append((x, z))
    return out


def plain_closure(labels):
    """Breadth-first closure over (x, z) masks in plain Python: a word joins when it is
    the product of a word found and a generator it anticommutes with."""
    generators = list(dict.fromkeys(m for m in masks(labels) if m != (0, 0)))
    found = list(generators)
    seen = set(found)
    i = 0
    while i < len(found):
        x, z = found[i]
        for gx, gz in generators:
            if bin(x & gz ^ z & gx).count("1") & 1:
                word = (x ^ gx, z ^ gz)
                if word not in seen:
                    seen.add(word)
                    found.append(word)
        i += 1
    return found


# ---------------------------------------------------------------------------------------
# PennyLane


def pennylane_words(qml, labels):
    return [qml.pauli.PauliWord({q: c for q, c in enumerate(label) if c != "I"})
            for label in labels]


def row(report, rows, label, zolva_timing, other_name, other_timing, checks=()):
    entry = {"case": label, "zolva": zolva_timing, other_name: other_timing,
             "ratio": ratio(other_timing, zolva_timing), "checks": list(checks)}
    rows.append(entry)
    print_row(WIDTHS, (label, other_name, seconds(zolva_timing["median_s"]),
                       seconds(other_timing and other_timing["median_s"]),
                       ratio_text(entry["ratio"]), "", "", check_text(entry["checks"])), left=2)
    return entry


def run_closure(report, qml):
    rows = report.data.setdefault("pauli_closure", [])
    missed = []
    cases = [("TFIM", tfim, 100, 50.0), ("XXZ words", xxz_words, 8, 50.0),
             ("XXZ words", xxz_words, 10, 50.0)]
    for family, make, n, target in cases:
        labels = make(n)
        codes = pauli.codes(labels)
        zolva_timing, closure = measure.median_seconds(lambda: pauli.lie_closure(codes),
                                                       measure.ZOLVA)
        plain_timing, plain = measure.median_seconds(lambda: plain_closure(labels),
                                                     measure.PLAIN)
        same = {"ok": len(plain) == len(closure),
                "problems": [f"dimension {len(closure)} vs {len(plain)}"]}
        entry = row(report, rows, f"lie_closure {family} n={n} ({len(closure)})", zolva_timing,
                    "plain", plain_timing, [report.check(f"closure {family} n={n}", same)])
        if entry["ratio"] is not None and entry["ratio"] < target:
            missed.append(f"{family} n={n} x{entry['ratio']:.1f}")
    report.target("lie_closure at least x50 a plain-Python closure over masks", missed)

    labels = xxz_words(12)
    probe = measure.memory_probe("pauli_closure_xxz", 12)
    timing, closure = measure.median_seconds(lambda: pauli.lie_closure(labels), (3, 5.0))
    rows.append({"case": "lie_closure XXZ words n=12", "zolva": timing, "peak": probe})
    report.target("lie_closure of the XXZ words at n = 12 within 1 GiB",
                  [] if probe.get("peak_mib", 1e9) < 1024 else [str(probe)])
    print_row(WIDTHS, (f"lie_closure XXZ n=12 ({len(closure)})", "-",
                       seconds(timing["median_s"]), "-", "-", "", "", "-"), left=2)
    report.target("lie_closure of the XXZ words at n = 12 under 1 s",
                  [] if timing["median_s"] < 1.0 else [seconds(timing["median_s"])])

    if qml is None:
        return
    missed = []
    for n in (10,):
        generators = pennylane_words(qml, tfim(n))
        zolva_timing, closure = measure.median_seconds(lambda: pauli.lie_closure(tfim(n)),
                                                       measure.ZOLVA)
        pl_timing, pl = measure.median_seconds(
            lambda: qml.lie_closure(generators, pauli=True), measure.VECTORIZED)
        same = {"ok": len(pl) == len(closure),
                "problems": [f"dimension {len(closure)} vs {len(pl)}"]}
        entry = row(report, rows, f"lie_closure TFIM n={n}", zolva_timing, "PennyLane",
                    pl_timing, [report.check(f"PennyLane closure TFIM n={n}", same)])
        if entry["ratio"] is not None and entry["ratio"] < 1000:
            missed.append(f"TFIM n={n} x{entry['ratio']:.1f}")
    report.target("lie_closure at least x1000 PennyLane's on TFIM n = 10", missed)


def run_structure(report, qml):
    rows = report.data.setdefault("pauli_structure", [])
    words = pauli.labels(np.arange(1, 4**6)[:, None] >> (2 * np.arange(5, -1, -1)) & 3)
    zolva_timing, (index, value) = measure.median_seconds(
        lambda: pauli.structure_constants(words), measure.ZOLVA)

    def write_floor():
        i = np.empty(index.shape, np.int64)
        i.fill(1)
        v = np.empty(value.shape, np.complex128)
        v.fill(2j)
        return i, v

    floor_timing, _ = measure.median_seconds(write_floor, measure.ZOLVA)
    stack = tensors.pauli_words(6)
    tensors_timing, (t_index, t_value) = measure.median_seconds(
        lambda: tensors.structure_constants(stack, sparse=True), measure.VECTORIZED)
    same = check.compare_arrays(t_value, value)
    same["ok"] = same["ok"] and np.array_equal(t_index, index)
    entry = row(report, rows, "structure_constants 6 qubits", zolva_timing, "tensors",
                tensors_timing, [report.check("pauli vs tensors, 6 qubits", same)])
    floor_ratio = ratio(zolva_timing, floor_timing)
    rows.append({"case": "writing the output arrays", "floor": floor_timing,
                 "zolva_over_floor": floor_ratio})
    report.target("structure_constants of all words of 6 qubits x5 faster than tensors",
                  [] if (entry["ratio"] or 0) >= 5 else [f"x{entry['ratio']:.1f}"])
    report.target("structure_constants within x2 of writing its output",
                  [] if (floor_ratio or 9) <= 2 else [f"x{floor_ratio:.2f}"])
    if qml is None:
        return
    missed = []
    for n in (10, 12):
        algebra = pauli.lie_closure(tfim(n))
        labels = pauli.labels(algebra)
        dla = pennylane_words(qml, labels)
        zolva_timing, _ = measure.median_seconds(
            lambda: pauli.structure_constants(algebra), measure.ZOLVA)
        pl_timing, _ = measure.median_seconds(
            lambda: qml.structure_constants(dla, pauli=True), (3, 10.0))
        entry = row(report, rows, f"structure_constants TFIM n={n}", zolva_timing,
                    "PennyLane", pl_timing)
        if n == 12 and (entry["ratio"] or 0) < 1000:
            missed.append(f"TFIM n=12 x{entry['ratio']:.1f}")
    report.target("structure_constants at least x1000 PennyLane's on TFIM n = 12", missed)


def run_expand(report, qml):
    rows = report.data.setdefault("pauli_expand", [])
    rng = np.random.default_rng(8)
    n = 7
    m = rng.normal(size=(2**n, 2**n)) + 1j * rng.normal(size=(2**n, 2**n))
    words = tensors.pauli_words(n)
    zolva_timing, c = measure.median_seconds(lambda: pauli.expand(m), measure.ZOLVA)
    tensors_timing, (x, t) = measure.median_seconds(lambda: tensors.expand(m, words),
                                                    measure.VECTORIZED)
    del words
    entry = row(report, rows, f"expand n={n}", zolva_timing, "tensors", tensors_timing,
                [report.check("expand vs tensors", check.compare_arrays(np.r_[t, x], c))])
    report.target("expand at least x20 tensors.expand at n = 7",
                  [] if (entry["ratio"] or 0) >= 20 else [f"x{entry['ratio']:.1f}"])
    big = rng.normal(size=(1024, 1024)) + 0j
    timing, _ = measure.median_seconds(lambda: pauli.expand(big), measure.ZOLVA)
    rows.append({"case": "expand n=10", "zolva": timing})
    print_row(WIDTHS, ("expand n=10", "-", seconds(timing["median_s"]), "-", "-", "", "",
                       "-"), left=2)
    report.target("expand of a 1024 x 1024 matrix under 0.1 s",
                  [] if timing["median_s"] < 0.1 else [seconds(timing["median_s"])])
    if qml is None:
        return
    h = rng.normal(size=(256, 256))
    h = h + h.T
    zolva_timing, _ = measure.median_seconds(lambda: pauli.expand(h), measure.ZOLVA)
    pl_timing, _ = measure.median_seconds(lambda: qml.pauli_decompose(h, pauli=True),
                                          measure.VECTORIZED)
    entry = row(report, rows, "expand n=8", zolva_timing, "PennyLane", pl_timing)
    report.target("expand at least x10 qml.pauli_decompose at n = 8",
                  [] if (entry["ratio"] or 0) >= 10 else [f"x{entry['ratio']:.1f}"])


# ---------------------------------------------------------------------------------------
# Qudit words


def clock_shift_chain(n, d):
    """X_q on every qudit and Z_q Z_q+1 on every bond: a clock-and-shift Ising chain."""
    words = []
    for q in range(n):
        x = np.zeros((2, n), np.int64)
        x[0, q] = 1
        words.append(x)
    for q in range(n - 1):
        z = np.zeros((2, n), np.int64)
        z[1, q:q + 2] = 1
        words.append(z)
    return np.array(words)


def random_distinct(rng, m, n, d):
    """m distinct random qudit words on n qudits (d = 2: codes 0 ... 3)."""
    while True:
        words = (rng.integers(0, 4, size=(m, n)) if d == 2
                 else rng.integers(0, d, size=(m, 2, n)))
        if len(np.unique(words.reshape(m, -1), axis=0)) == m:
            return words


def per_pair_row(rows, label, timing, pairs, qubit_per_pair):
    per_pair = timing["median_s"] / pairs
    factor = per_pair / qubit_per_pair if qubit_per_pair else None
    rows.append({"case": label, "zolva": timing, "pairs": pairs, "per_pair_s": per_pair,
                 "over_qubits": factor})
    print_row(WIDTHS, (label, "qubits", seconds(per_pair),
                       seconds(qubit_per_pair), f"x{factor:.2f}" if factor else "-", "", "",
                       "-"), left=2)
    return factor


def run_qudits(report):
    rows = report.data.setdefault("pauli_qudits", [])
    rng = np.random.default_rng(26)
    # Structure constants: 1000 words, every pair, products looked up (check_closure=False
    # leaves the misses out), qubits as the reference per pair.
    m = 1000
    qubit_words = random_distinct(rng, m, 10, 2)
    qubit_timing, _ = measure.median_seconds(
        lambda: pauli.structure_constants(qubit_words, check_closure=False), measure.ZOLVA)
    qubit_per_pair = qubit_timing["median_s"] / m**2
    missed = []
    for d, n in ((3, 7), (5, 5), (16, 3)):
        words = random_distinct(rng, m, n, d)
        timing, _ = measure.median_seconds(
            lambda: pauli.structure_constants(words, check_closure=False, d=d), measure.ZOLVA)
        factor = per_pair_row(rows, f"structure_constants d={d} n={n}", timing, m**2,
                              qubit_per_pair)
        if factor is not None and factor > 2:
            missed.append(f"d={d} x{factor:.2f}")
    report.target("qudit structure_constants within x2 of qubits per pair (d <= 16)", missed)

    # Closure: per pair of a word found and a generator it does not commute with (each
    # such pair is a product and a look-up; the commuting ones cost a test only, so a
    # family of many commuting generators would look cheaper per pair tested), against
    # the TFIM on 100 qubits (hashed, as qudit words always are).
    def non_commuting_pairs(closure, generators, d):
        return sum(int(np.count_nonzero(~pauli.commutes(closure, g, d=d))) for g in generators)

    qubits = pauli.codes(tfim(100))
    timing, closure = measure.median_seconds(lambda: pauli.lie_closure(qubits), measure.ZOLVA)
    qubit_per_pair = timing["median_s"] / non_commuting_pairs(closure, qubits, 2)
    missed = []
    for d, n in ((3, 5), (4, 4), (16, 2)):
        generators = clock_shift_chain(n, d)
        timing, closure = measure.median_seconds(lambda: pauli.lie_closure(generators, d=d),
                                                 measure.ZOLVA)
        factor = per_pair_row(rows, f"lie_closure d={d} n={n} ({len(closure)})", timing,
                              non_commuting_pairs(closure, generators, d), qubit_per_pair)
        if factor is not None and factor > 2:
            missed.append(f"d={d} x{factor:.2f}")
    report.target("qudit lie_closure within x2 of qubits per pair (d <= 16)", missed)

    # expand: 7 qutrits, and 4 qutrits against tensors.expand on every Weyl word (5 qutrits
    # would need 59048 basis matrices of side 243, 56 GB).
    big = rng.normal(size=(3**7, 3**7)) + 1j * rng.normal(size=(3**7, 3**7))
    timing, _ = measure.median_seconds(lambda: pauli.expand(big, d=3), measure.ZOLVA)
    rows.append({"case": "expand 7 qutrits", "zolva": timing})
    print_row(WIDTHS, ("expand 7 qutrits", "-", seconds(timing["median_s"]), "-", "-", "", "",
                       "-"), left=2)
    report.target("expand of a 2187 x 2187 matrix (7 qutrits) under 2 s",
                  [] if timing["median_s"] < 2.0 else [seconds(timing["median_s"])])
    n = 4
    digits = np.indices((3,) * (2 * n)).reshape(2 * n, -1).T[1:]
    basis = pauli.matrices(digits.reshape(-1, n, 2).transpose(0, 2, 1), d=3)
    m = rng.normal(size=(3**n, 3**n)) + 1j * rng.normal(size=(3**n, 3**n))
    zolva_timing, c = measure.median_seconds(lambda: pauli.expand(m, d=3), measure.ZOLVA)
    tensors_timing, (x, t) = measure.median_seconds(lambda: tensors.expand(m, basis),
                                                    measure.VECTORIZED)
    del basis
    entry = row(report, rows, f"expand {n} qutrits", zolva_timing, "tensors", tensors_timing,
                [report.check("qudit expand vs tensors",
                              check.compare_arrays(np.r_[t, x], c))])
    report.target("qudit expand at least x20 tensors.expand on the Weyl words of 4 qutrits",
                  [] if (entry["ratio"] or 0) >= 20 else [f"x{entry['ratio']:.1f}"])


def run_pauli(report):
    qml = peers.load("pennylane")
    print("\n== zolva.pauli: words as bits (median per call; ratio = other / zolva)")
    if qml is None:
        print("   PennyLane is not installed: its comparisons are skipped")
    print_row(WIDTHS, ("case", "other", "zolva", "other", "ratio", "", "", "check"), left=2)
    run_closure(report, qml)
    run_structure(report, qml)
    run_expand(report, qml)
    run_qudits(report)
