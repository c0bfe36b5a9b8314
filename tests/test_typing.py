"""The installed type information describes the module: strict mypy accepts the examples
and rejects a call that breaks the signatures."""

import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
pytest.importorskip("mypy")


def run_mypy(*arguments: str) -> subprocess.CompletedProcess[str]:
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", *arguments],
        capture_output=True, text=True, cwd=ROOT, check=False,
    )


def test_examples_pass_strict_mypy():
    result = run_mypy("examples/")
    assert result.returncode == 0, result.stdout + result.stderr


def test_wrong_argument_types_are_reported(tmp_path):
    program = tmp_path / "misuse.py"
    program.write_text(
        "import zolva\n"
        "zolva.gen_sylvester('3')\n"
        "zolva.cross(1, 2, {})\n"
        "table: dict[tuple[int, int, int], complex] = zolva.get_structure_constants([])\n"
    )
    result = run_mypy(str(program))
    assert result.returncode == 1
    assert result.stdout.count("error:") == 4, result.stdout
