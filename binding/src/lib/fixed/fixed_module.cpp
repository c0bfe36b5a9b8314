// The nine functions of zolva (parse, convert, call the core, convert back), and their
// entry into the module.
#include "fixed/fixed_module.hpp"

#include <array>

#include "common/internal_error.hpp"
#include "common/py_ref.hpp"
#include "common/signals.hpp"
#include "common/submodule.hpp"
#include "fixed/arg_parser.hpp"
#include "fixed/array_convert.hpp"
#include "fixed/dict_convert.hpp"
#include "fixed/scalar_args.hpp"
#include "generators/gellmann.hpp"
#include "generators/spin.hpp"
#include "lie_algebra/algebra_operations.hpp"
#include "lie_algebra/d_coefficients.hpp"
#include "lie_algebra/structure_constants.hpp"
#include "sylvester/sylvester.hpp"

namespace zolva::binding {
namespace {

// release() gives up the PyRef's hold, so the caller receives the one new reference. The body runs
// inside exception_barrier because CPython calls these functions from C, and a C++ exception must
// not unwind into C frames.
PyObject* gen_sylvester_py(PyObject*, PyObject* args, PyObject* kwargs) {
    return exception_barrier([&] {
        auto [d] = parse_arguments("gen_sylvester_py()", std::array{"d"}, args, kwargs);
        // d is read through its integer index: 3.0 or '3' is a TypeError, and a negative int or
        // one of 2**64 and above does not fit and fails as well. No lower bound is applied here,
        // so 0 and 1 go on to the core as they are.
        const auto dimension = convert_argument("d", [&] { return to_dimension(d.get()); });
        // The generators arrive as a temporary that to_list empties matrix by matrix while it
        // copies, so two full sets do not exist side by side.
        return to_list(zolva::gen_sylvester(dimension)).release();
    });
}

PyObject* gen_gellmann_py(PyObject*, PyObject* args, PyObject* kwargs) {
    return exception_barrier([&] {
        auto [d] = parse_arguments("gen_gellmann_py()", std::array{"d"}, args, kwargs);
        const auto dimension = convert_argument("d", [&] { return to_dimension(d.get()); });
        return to_list(zolva::gen_gellmann(dimension)).release();
    });
}

PyObject* gen_su2_py(PyObject*, PyObject* args, PyObject* kwargs) {
    return exception_barrier([&] {
        auto [j] = parse_arguments("gen_su_py()", std::array{"j"}, args, kwargs);
        // The float protocol accepts an int too, so 1 becomes 1.0. This step tests nothing but
        // convertibility: a negative or NaN spin gets through and reaches spin_representation.
        const double spin = convert_argument("j", [&] { return to_spin(j.get()); });
        // This must come before the allocation, since it yields the side of the three arrays. It
        // is told the size of one entry, which differs between this function and gen_sl2_py.
        const SpinRepresentation representation = spin_representation(spin, sizeof(Complex));
        // The spans point straight into the new arrays, so write_su2 fills the result in place and
        // no copy follows. The list owns those arrays and has to stay held until the writing is
        // done.
        ZeroedSquares<Complex> result = zeroed_complex_squares(3, representation.side);
        write_su2(representation, result.entries[0], result.entries[1], result.entries[2]);
        return result.list.release();
    });
}

PyObject* gen_sl2_py(PyObject*, PyObject* args, PyObject* kwargs) {
    return exception_barrier([&] {
        auto [j] = parse_arguments("gen_sl_py()", std::array{"j"}, args, kwargs);
        const double spin = convert_argument("j", [&] { return to_spin(j.get()); });
        // These matrices are real, so an entry is one double, half the size of the Complex used
        // for su(2), and the arrays are float64.
        const SpinRepresentation representation = spin_representation(spin, sizeof(double));
        ZeroedSquares<double> result = zeroed_real_squares(3, representation.side);
        write_sl2(representation, result.entries[0], result.entries[1], result.entries[2]);
        return result.list.release();
    });
}

PyObject* get_structure_constants_py(PyObject*, PyObject* args, PyObject* kwargs) {
    return exception_barrier([&] {
        auto [basis] =
            parse_arguments("get_structure_constants_py()", std::array{"basis"}, args, kwargs);
        // Declared before the conversion and destroyed when the lambda ends, so the input arrays
        // stay read-only through the core call and the building of the dict, and get their flags
        // back on a throw as well.
        ReadOnlyMarks marks;
        const MatrixBasis matrices =
            convert_argument("basis", [&] { return take_basis(basis.get(), marks); });
        // The type of the returned table picks the to_dict overload, which consumes it.
        // check_signals is handed to the core because the signal checks in to_dict begin only once
        // the table is complete.
        return to_dict(zolva::get_structure_constants(matrices, {.check_cancelled = check_signals}))
            .release();
    });
}

PyObject* get_d_coefficients_py(PyObject*, PyObject* args, PyObject* kwargs) {
    return exception_barrier([&] {
        auto [basis] =
            parse_arguments("get_d_coefficients_py()", std::array{"basis"}, args, kwargs);
        ReadOnlyMarks marks;
        const MatrixBasis matrices =
            convert_argument("basis", [&] { return take_basis(basis.get(), marks); });
        return to_dict(zolva::get_d_coefficients(matrices, {.check_cancelled = check_signals}))
            .release();
    });
}

// In the three operations the copies of the arguments live only inside the lambda, so they
// are released before the result is copied into its array.

PyObject* su_commutator_py(PyObject*, PyObject* args, PyObject* kwargs) {
    return exception_barrier([&] {
        auto [a, b, f, basis] = parse_arguments(
            "su_commutator_py()", std::array{"l_a", "l_b", "f_ijk", "basis"}, args, kwargs);
        // This sits outside the inner lambda, so the flags outlast the copies and are restored
        // after the result array is made. If one array is passed as both l_a and l_b, the second
        // mark finds its flag already cleared and does not record it again.
        ReadOnlyMarks marks;
        const ComplexMatrix result = [&] {
            // The conversions run in parameter order, so with several bad arguments the error
            // reported is that of the first one.
            const auto l_a = convert_argument("l_a", [&] { return take_matrix(a.get(), marks); });
            const auto l_b = convert_argument("l_b", [&] { return take_matrix(b.get(), marks); });
            const auto table = convert_argument("f_ijk", [&] { return to_pair_map(f.get()); });
            const auto matrices =
                convert_argument("basis", [&] { return take_basis(basis.get(), marks); });
            return zolva::su_commutator(l_a, l_b, table, matrices);
        }();
        return to_array(result).release();
    });
}

PyObject* cross_py(PyObject*, PyObject* args, PyObject* kwargs) {
    return exception_barrier([&] {
        auto [a, b, f] =
            parse_arguments("cross_py()", std::array{"l_a", "l_b", "f_ijk"}, args, kwargs);
        ReadOnlyMarks marks;
        const ComplexMatrix result = [&] {
            const auto l_a = convert_argument("l_a", [&] { return take_matrix(a.get(), marks); });
            const auto l_b = convert_argument("l_b", [&] { return take_matrix(b.get(), marks); });
            const auto table = convert_argument("f_ijk", [&] { return to_pair_map(f.get()); });
            return zolva::cross(l_a, l_b, table);
        }();
        return to_array(result).release();
    });
}

PyObject* dot_py(PyObject*, PyObject* args, PyObject* kwargs) {
    return exception_barrier([&] {
        auto [a, b, f] =
            parse_arguments("dot_py()", std::array{"l_a", "l_b", "f_ijk"}, args, kwargs);
        ReadOnlyMarks marks;
        const ComplexMatrix result = [&] {
            const auto l_a = convert_argument("l_a", [&] { return take_matrix(a.get(), marks); });
            const auto l_b = convert_argument("l_b", [&] { return take_matrix(b.get(), marks); });
            // dot reads the triple form {(i, j, k): c}, unlike cross and su_commutator. A
            // pair-form table such as {(0, 1): (2, 1.0)} stops at its first key, with a tuple of
            // length 3 expected and one of length 2 found.
            const auto table = convert_argument("f_ijk", [&] { return to_triple_map(f.get()); });
            return zolva::dot(l_a, l_b, table, check_signals);
        }();
        return to_array(result).release();
    });
}

// Registered in this order; the records live for the rest of the process.
PyMethodDef functions[] = {
    {"gen_sylvester", as_method<gen_sylvester_py>(), METH_VARARGS | METH_KEYWORDS,
     "Generate matrix representation of su(d) via clock and shift"},
    {"gen_gellmann", as_method<gen_gellmann_py>(), METH_VARARGS | METH_KEYWORDS,
     "Generate matrix representation of su(d) via Generalized Gellmann method"},
    {"gen_su2", as_method<gen_su2_py>(), METH_VARARGS | METH_KEYWORDS,
     "Generate matrix representation of su(2) for spin j"},
    {"gen_sl2", as_method<gen_sl2_py>(), METH_VARARGS | METH_KEYWORDS,
     "Generate matrix representation of sl(2) for spin j"},
    {"get_structure_constants", as_method<get_structure_constants_py>(),
     METH_VARARGS | METH_KEYWORDS, "Find the commutation coefficients for matrices in su(d)"},
    {"get_d_coefficients", as_method<get_d_coefficients_py>(), METH_VARARGS | METH_KEYWORDS,
     "Find the anti-commutation coefficients for matrices in su(d)"},
    {"su_commutator", as_method<su_commutator_py>(), METH_VARARGS | METH_KEYWORDS,
     "Find the commutation result of two matrices, given the structure constants"},
    {"cross", as_method<cross_py>(), METH_VARARGS | METH_KEYWORDS,
     "Compute the cross-product of two matrices of su(d), given the structure constants"},
    {"dot", as_method<dot_py>(), METH_VARARGS | METH_KEYWORDS,
     "Compute the dot-product of two matrices of su(d), given the structure constants"},
};

/// Appends `name` to the module's __all__ (created on first use), then sets the attribute.
void add_with_export(PyObject* module, const char* name, PyObject* value) {
    PyRef all(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        // Only a missing attribute means that the list has yet to be made; another error is passed
        // on. The pending error has to be cleared before more Python API calls are made.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonError{};
        PyErr_Clear();
        all = checked(PyList_New(0));
        // The module and this function now share one list object, so the append below shows up in
        // the module without setting the attribute again.
        if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw PythonError{};
    }
    PyRef entry = checked(PyUnicode_FromString(name));
    if (PyList_Append(all.get(), entry.get()) < 0) {
        throw zolva::Error("could not append __name__ to __all__");
    }
    // Set last, so a name whose append failed is not added to the module.
    if (PyObject_SetAttrString(module, name, value) < 0) throw PythonError{};
}

}  // namespace

void add_fixed_functions(PyObject* module) {
    PyRef doc = checked(PyUnicode_FromString(""));
    // Going through add_with_export makes __doc__ the first entry of __all__, ahead of the
    // functions.
    add_with_export(module, "__doc__", doc.get());
    const char* module_name = PyModule_GetName(module);
    if (module_name == nullptr) throw PythonError{};
    PyRef module_name_object = checked(PyUnicode_FromString(module_name));
    for (PyMethodDef& definition : functions) {
        // CPython keeps the pointer to the definition and does not copy it, which is why the table
        // has static storage. The module becomes the unnamed first parameter of the functions, and
        // the shared name object becomes their __module__.
        PyRef function =
            checked(PyCFunction_NewEx(&definition, module, module_name_object.get()));
        PyRef name = checked(PyObject_GetAttrString(function.get(), "__name__"));
        // The text belongs to the string object, so name must stay held until add_with_export
        // returns.
        const char* name_text = PyUnicode_AsUTF8(name.get());
        if (name_text == nullptr) throw PythonError{};
        add_with_export(module, name_text, function.get());
    }
}

}  // namespace zolva::binding
