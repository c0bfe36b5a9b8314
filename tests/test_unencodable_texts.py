"""Argument errors whose text holds characters UTF-8 cannot encode (a lone surrogate) or a
NUL: the texts reach the caller whole, prefixed as usual, never replaced by a
UnicodeEncodeError or cut short."""

import pytest

import zolva
from helpers import PAULI, column

TEXT = "refused \udc80 here\x00 and after"
A, B = column(1, 0, 0), column(0, 1, 0)


class Raising:
    """Refuses every conversion with TypeError(TEXT)."""

    def __index__(self):
        raise TypeError(TEXT)

    def __float__(self):
        raise TypeError(TEXT)

    def __complex__(self):
        raise TypeError(TEXT)


class RaisingSequence:
    """A sequence whose iteration fails with TypeError(TEXT) after one matrix."""

    def __getitem__(self, index):
        raise AssertionError("read by iteration")

    def __iter__(self):
        yield PAULI[0]
        raise TypeError(TEXT)


# (call, the text the caller sees)
RAISED_TEXTS = {
    "keyword": (lambda: zolva.gen_su2(0.5, **{TEXT: 1}),
                "gen_su_py() got an unexpected keyword argument: " + TEXT),
    "d": (lambda: zolva.gen_sylvester(Raising()), "argument 'd': " + TEXT),
    "j": (lambda: zolva.gen_sl2(Raising()), "argument 'j': " + TEXT),
    "f_ijk-key-item": (lambda: zolva.cross(A, B, {(0, Raising()): (2, 1)}),
                       "argument 'f_ijk': " + TEXT),
    "f_ijk-target": (lambda: zolva.su_commutator(A, B, {(0, 1): (Raising(), 1)}, PAULI),
                     "argument 'f_ijk': " + TEXT),
    "f_ijk-coefficient": (lambda: zolva.dot(A, B, {(0, 1, 2): Raising()}),
                          "argument 'f_ijk': " + TEXT),
    "basis-iteration": (lambda: zolva.get_structure_constants(RaisingSequence()),
                        "argument 'basis': " + TEXT),
}


@pytest.mark.parametrize("call, text", RAISED_TEXTS.values(), ids=RAISED_TEXTS.keys())
def test_raised_text_passes_whole(call, text):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value) is TypeError
    assert str(info.value) == text


def named(qualname):
    cls = type("Named", (), {})
    cls.__qualname__ = qualname
    return cls()


# Calls given an object of the wrong kind in one argument.
WRONG_KIND_PLACES = {
    "l_a": lambda x: zolva.cross(x, B, {}),
    "l_b": lambda x: zolva.dot(A, x, {}),
    "basis-item": lambda x: zolva.su_commutator(A, B, {}, [PAULI[0], x]),
    "basis": lambda x: zolva.get_d_coefficients(x),
    "f_ijk": lambda x: zolva.cross(A, B, x),
    "f_ijk-key": lambda x: zolva.dot(A, B, {x: 1}),
    "f_ijk-value": lambda x: zolva.cross(A, B, {(0, 1): x}),
}


def raised_text(call):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value) is TypeError
    return str(info.value)


@pytest.mark.parametrize("call", WRONG_KIND_PLACES.values(), ids=WRONG_KIND_PLACES.keys())
def test_type_name_passes_whole(call):
    # The same message as for a plainly named type, with the name put in.
    plain = raised_text(lambda: call(named("Plain")))
    assert "'Plain' object cannot be converted to '" in plain
    assert raised_text(lambda: call(named(TEXT))) == plain.replace("'Plain'", f"'{TEXT}'")

