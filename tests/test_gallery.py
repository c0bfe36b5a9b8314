"""The scripts of examples/gallery run to the end (their own assertions included) and each
draws at least one figure, from any working directory."""

import os
import pathlib
import subprocess
import sys

import pytest

pytest.importorskip("matplotlib")
pytest.importorskip("qutip")

GALLERY = pathlib.Path(__file__).resolve().parent.parent / "examples" / "gallery"
SCRIPTS = sorted(GALLERY.glob("plot_*.py"))

# Runs one script as __main__, as sphinx-gallery does, then reports how many figures it left.
DRIVER = """
import runpy, sys
import matplotlib.pyplot as plt
runpy.run_path(sys.argv[1], run_name="__main__")
print("figures:", len(plt.get_fignums()))
"""


def test_gallery_has_scripts_and_a_header():
    assert SCRIPTS
    title, underline = (GALLERY / "README.txt").read_text().splitlines()[:2]
    assert underline == "=" * len(title)


@pytest.mark.parametrize("script", SCRIPTS, ids=lambda path: path.stem)
def test_script_runs_and_draws(script, tmp_path):
    environment = {**os.environ, "MPLBACKEND": "Agg"}
    result = subprocess.run(
        [sys.executable, "-W", "error", "-c", DRIVER, str(script)],
        capture_output=True, text=True, cwd=tmp_path, env=environment, check=False,
    )
    assert result.returncode == 0, result.stdout + result.stderr
    figures = int(result.stdout.rsplit("figures:", 1)[1])
    assert figures >= 1, result.stdout
