"""The one-line InternalError diagnostic on standard error names the failed check's source
file relative to the project root, wherever the module was built."""

import pathlib
import re
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent


@pytest.mark.parametrize("setup, call, folder", [
    ("", "zolva.gen_sylvester(0)", "src/sylvester/"),
    ("", "zolva.get_structure_constants([])", "src/linalg/"),
    ("sys.modules['numpy'] = None", "zolva.gen_gellmann(2)", "binding/src/lib/"),
], ids=["core-source", "core-header", "binding"])
def test_diagnostic_names_the_source_relative_to_the_project_root(setup, call, folder):
    script = (f"import sys\n{setup}\nimport zolva\ntry:\n    {call}\n"
              "except BaseException as error:\n    print(type(error).__name__)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=120, check=True)
    assert done.stdout.strip() == "InternalError"
    line = done.stderr.strip().splitlines()[-1]
    found = re.fullmatch(r"zolva: internal error: .+ \((\S+):(\d+)\)", line)
    assert found, line
    path, number = found.group(1), int(found.group(2))
    assert path.startswith(folder), line
    source = ROOT / path
    assert source.is_file(), line
    assert 1 <= number <= len(source.read_text(encoding="utf-8").splitlines())
    assert str(ROOT) not in done.stderr
