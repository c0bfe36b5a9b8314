// zolva.tensors: its functions (parse, convert, call the core, convert back) and
// the submodule's creation.
#include "tensors/tensors_module.hpp"

#include <utility>
#include <vector>

#include "base/allocation.hpp"
#include "common/numpy_api.hpp"
#include "common/py_ref.hpp"
#include "common/signals.hpp"
#include "common/submodule.hpp"
#include "parallel/cancellation.hpp"
#include "tensors/generators.hpp"
#include "tensors/lie_closure.hpp"
#include "tensors/matrix_expansion.hpp"
#include "tensors/structure_tensors.hpp"
#include "tensors/tensors_args.hpp"
#include "tensors/tensors_arrays.hpp"
#include "tensors/tensors_docs.hpp"
#include "tensors/tensors_errors.hpp"

namespace zolva::binding {
namespace {

/// CPython's own parser: its standard messages for missing, extra and unknown arguments.
template <class... Slots>
void parse(PyObject* args, PyObject* kwargs, const char* format, const char* const* keywords,
           Slots*... slots) {
    // The cast only fits the parser's char** parameter; the names are not written to. The slots
    // receive borrowed references, and the slot of an omitted optional argument keeps what the
    // caller put there, so every such slot needs a starting value.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords),
                                     slots...)) {
        // CPython has already set the TypeError; PythonError only unwinds to the barrier, which
        // returns nullptr and leaves that error pending.
        throw PythonError{};
    }
}

/// The one argument of a generator, converted (counted in a double, exact wherever the
/// stack fits); a zeroed array of the stack's shape; the core's writer fills it.
template <class Convert, class Shape, class Write>
PyObject* generator_stack(PyObject* args, PyObject* kwargs, const char* format,
                          const char* parameter, Convert convert, Shape shape, Write write) {
    // The whole body runs inside the barrier because a C++ exception must not pass through
    // CPython's C frames.
    return tensors_barrier([&] {
        const char* const keywords[] = {parameter, nullptr};
        PyObject* argument = nullptr;
        parse(args, kwargs, format, keywords, &argument);
        ensure_numpy();
        const double value = convert(argument);
        // The shape is computed from the double and the array allocated before the value is cast
        // to an integer below. Casting a double beyond 64 bits is undefined behaviour, so the cast
        // must not move above this line.
        ZeroedStack stack = new_zeroed_stack(shape(value));
        write(static_cast<std::uint64_t>(value), stack.entries);
        // Ownership of the array passes to the interpreter only here, after the writer has filled
        // it.
        return stack.array.release();
    });
}

PyObject* gellmann(PyObject*, PyObject* args, PyObject* kwargs) {
    // The text after the colon in the format is the function name CPython puts in its messages.
    // The smallest d accepted is 1.
    return generator_stack(
        args, kwargs, "O:gellmann", "d", [](PyObject* d) { return to_count(d, "d", 1); },
        tensors::gellmann_shape, tensors::write_gellmann);
}

PyObject* pauli_words(PyObject*, PyObject* args, PyObject* kwargs) {
    // Unlike d in gellmann, the count may be zero here.
    return generator_stack(
        args, kwargs, "O:pauli_words", "n_qubits",
        [](PyObject* n) { return to_count(n, "n_qubits", 0); }, tensors::pauli_words_shape,
        tensors::write_pauli_words);
}

PyObject* spin(PyObject*, PyObject* args, PyObject* kwargs) {
    return generator_stack(args, kwargs, "O:spin", "j", to_twice_spin, tensors::spin_shape,
                           tensors::write_spin);
}

// generator_stack handles a single argument, so the two-argument case repeats its steps in the
// same order: parse, load NumPy, convert, allocate, write.
PyObject* weyl(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        static const char* const keywords[] = {"d", "phase", nullptr};
        PyObject* d = nullptr;
        PyObject* phase = nullptr;
        // What follows | is optional and what follows $ is keyword-only, so the phase cannot be
        // passed by position.
        parse(args, kwargs, "O|$O:weyl", keywords, &d, &phase);
        ensure_numpy();
        const double side = to_count(d, "d", 1);
        // Only an omitted phase selects the symmetric convention; an explicit None is not nullptr
        // and goes to to_weyl_phase like any other object.
        const tensors::WeylPhase convention =
            phase == nullptr ? tensors::WeylPhase::symmetric : to_weyl_phase(phase);
        ZeroedStack stack = new_zeroed_stack(tensors::weyl_shape(side));
        tensors::write_weyl(static_cast<std::uint64_t>(side), convention, stack.entries);
        return stack.array.release();
    });
}

/// The converted arguments of structure_constants and anticommutator_constants.
struct Analysis {
    // without_gil moves this into the core, so whatever is needed from it afterwards, such as n(),
    // must be read before that call.
    tensors::TensorInput input;
    tensors::TensorOptions options;

    std::size_t n() const { return input.basis.n; }
    // Depends on options alone, so it still holds after the input has been moved away. A row_start
    // of 2 and a row_stop of 5 give 3 rows; row_stop must not lie below row_start, or the unsigned
    // difference wraps.
    std::size_t rows() const { return options.row_stop - options.row_start; }
};

/// Runs `step` of an analysis; a result beyond memory says the way out: the sparse form,
/// or blocks of rows.
template <class Step>
auto with_way_out(const tensors::TensorOptions& options, Step step) {
    try {
        return step();
    } catch (const OutOfMemory& error) {
        // Only a result can be made smaller by the caller's options. An error about working memory
        // or a copy of an input goes on unchanged, since neither hint would apply to it.
        if (!error.for_result()) throw;
        // With sparse already set, only the blocks of rows remain to suggest. Reading the basis
        // and running the analysis are wrapped separately, not one inside the other, so a message
        // gets at most one hint.
        throw error.with_hint(options.sparse
                                  ? "pass rows=(start, stop) for a block of rows"
                                  : "pass sparse=True, or rows=(start, stop) for a block of rows");
    }
}

/// Every option first, rows included: converting them runs the caller's code (__index__,
/// __float__), which could resize or free the basis. Then the basis, whose entries may be
/// the caller's own, read where they lie: from here until the core has read (scaled) them,
/// with the GIL held, no Python code runs. Then the rows against its size.
Analysis parse_analysis(PyObject* args, PyObject* kwargs, const char* format) {
    static const char* const keywords[] = {"basis", "sparse", "rows", "rtol", "check_closure",
                                           nullptr};
    // These are borrowed references. The defaults for sparse, rows and check_closure are real
    // Python objects, so the converters below handle given and omitted values alike.
    PyObject* basis = nullptr;
    PyObject* sparse = Py_False;
    PyObject* rows = Py_None;
    PyObject* rtol = nullptr;
    PyObject* check_closure = Py_True;
    // The slots must stand in the order of the keywords, and the format strings of both callers
    // must have one O for each of them.
    parse(args, kwargs, format, keywords, &basis, &sparse, &rows, &rtol, &check_closure);
    ensure_numpy();
    Analysis analysis;
    tensors::TensorOptions& options = analysis.options;
    options.sparse = to_flag(sparse, "sparse");
    options.check_closure = to_flag(check_closure, "check_closure");
    // An omitted rtol and an explicit None both keep the default that TensorOptions carries.
    if (rtol != nullptr && rtol != Py_None) options.rtol = to_positive_finite(rtol, "rtol");
    const RowRequest requested = to_row_request(rows);
    // This must outlive both read_basis and the handler below: the view may point into the
    // caller's array, and the error message needs the view and the shape.
    const BasisEntries entries = to_basis_entries(basis);
    const RowRange range = to_row_range(requested, entries.view.n);
    // The range goes into the options before read_basis, which receives them together with the
    // view.
    options.row_start = range.start;
    options.row_stop = range.stop;
    try {
        analysis.input = with_way_out(options, [&] {
            return tensors::read_basis(entries.view, options);
        });
    } catch (const tensors::NonFiniteEntry& error) {
        // The core knows nothing of Python, so it reports the entry by index and value, and the
        // Python error is raised here, where the shape is at hand.
        raise_non_finite(entries.view, error.index, error.value, "basis", 3,
                         entries.shape.get());
    }
    return analysis;
}

/// Runs `analyse` on the read basis without the GIL (Ctrl-C still reaches it).
template <class Analyse>
auto without_gil(Analysis& analysis, Analyse analyse) {
    return with_way_out(analysis.options, [&] {
        // The release lasts as long as this lambda. The GIL is back before with_way_out handles an
        // exception and before any result becomes a Python object.
        GilReleased released;
        // The check comes from `released`, so it can be set only in this scope, and it must be in
        // place before the core starts.
        analysis.options.check_cancelled = released.signal_check();
        return analyse(std::move(analysis.input), analysis.options);
    });
}

PyObject* structure_constants(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        Analysis analysis = parse_analysis(args, kwargs, "O|$OOOO:structure_constants");
        // Read now because the next call moves the input out of `analysis`.
        const std::size_t n = analysis.n();
        tensors::CoefficientTensor c = without_gil(analysis, tensors::structure_constants);
        // The first axis covers only the requested rows, while the other two run over the whole
        // basis. With n = 8 and rows 2 to 5 the dense shape is (3, 8, 8).
        return to_python(std::move(c), analysis.options.sparse, {analysis.rows(), n, n})
            .release();
    });
}

PyObject* anticommutator_constants(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        Analysis analysis = parse_analysis(args, kwargs, "O|$OOOO:anticommutator_constants");
        const std::size_t n = analysis.n();
        tensors::AnticommutatorTensors at =
            without_gil(analysis, tensors::anticommutator_constants);
        const bool sparse = analysis.options.sparse;
        // The two tensors differ in rank, three for a and two for t. In sparse form each becomes
        // its own pair of index and value arrays, with three and two index columns, so the result
        // is a pair of pairs.
        PyRef a = to_python(std::move(at.a), sparse, {analysis.rows(), n, n});
        PyRef t = to_python(std::move(at.t), sparse, {analysis.rows(), n});
        // PyTuple_Pack takes references of its own, so `a` and `t` may drop theirs on leaving.
        return checked(PyTuple_Pack(2, a.get(), t.get())).release();
    });
}

/// The options, then matrices, then basis: their sides must agree, which the core checks.
/// Each array is copied as soon as it is converted, before any more of the caller's code
/// (the next conversion) runs.
PyObject* expand(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        static const char* const keywords[] = {"matrices", "basis", "rtol", "check_span",
                                               nullptr};
        PyObject* matrices = nullptr;
        PyObject* basis = nullptr;
        PyObject* rtol = nullptr;
        PyObject* check_span = Py_True;
        parse(args, kwargs, "OO|$OO:expand", keywords, &matrices, &basis, &rtol, &check_span);
        ensure_numpy();
        tensors::MatrixExpansionOptions options;
        options.check_span = to_flag(check_span, "check_span");
        if (rtol != nullptr && rtol != Py_None) options.rtol = to_positive_finite(rtol, "rtol");
        MatrixStack stack = to_matrix_stack(matrices);
        tensors::StackedBasis stacked_basis = to_stacked_basis(basis);
        options.single = stack.single;
        // Both sizes are noted here because the stacks are emptied before the result shapes are
        // built.
        const std::size_t count = stack.stack.n;
        const std::size_t n = stacked_basis.n;
        // The lambda bounds the time without the GIL. The core reads copies, so other Python
        // threads may change the caller's arrays meanwhile.
        tensors::MatrixExpansion expansion = [&] {
            GilReleased released;
            options.check_cancelled = released.signal_check();
            return tensors::expand(stack.stack, stacked_basis, options);
        }();
        stack.stack = {};  // the copies go before the result becomes arrays
        stacked_basis = {};
        // There is one row of n coefficients in x and one value in t for each matrix: 4 matrices
        // over 8 basis elements give (4, 8) and (4). A single matrix loses the leading axis,
        // giving (8) and the empty shape, which still stands for one entry.
        std::vector<std::size_t> x_shape{count, n};
        std::vector<std::size_t> t_shape{count};
        if (stack.single) {
            x_shape = {n};
            t_shape = {};
        }
        PyRef x = dense_array(std::move(expansion.x), x_shape);
        PyRef t = dense_array(std::move(expansion.t), t_shape);
        if (stack.single) {
            // PyArray_Return takes the 0-d array's reference and gives its scalar.
            t = checked(PyArray_Return(reinterpret_cast<PyArrayObject*>(t.release())));
        }
        return checked(PyTuple_Pack(2, x.get(), t.get())).release();
    });
}

PyObject* lie_closure(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        static const char* const keywords[] = {"generators", "rtol", "max_dim", nullptr};
        PyObject* generators = nullptr;
        // Here the optional slots start as None rather than nullptr, so one comparison covers both
        // an omitted argument and an explicit None.
        PyObject* rtol = Py_None;
        PyObject* max_dim = Py_None;
        parse(args, kwargs, "O|$OO:lie_closure", keywords, &generators, &rtol, &max_dim);
        ensure_numpy();
        tensors::LieClosureOptions options;
        if (rtol != Py_None) options.rtol = to_positive_finite(rtol, "rtol");
        if (max_dim != Py_None) {
            const double most = to_count(max_dim, "max_dim", 1);
            // Casting a double that size_t cannot hold is undefined, so a limit of 2^63 or more
            // becomes SIZE_MAX; 100 stays 100.
            options.max_dim = most >= 0x1p63 ? SIZE_MAX : static_cast<std::size_t>(most);
        }
        MatrixStack stack = to_matrix_stack(generators, "generators");
        // No with_way_out here: this function takes neither sparse nor rows, so its hints would
        // name arguments that do not exist.
        tensors::LieClosure closure = [&] {
            GilReleased released;
            options.check_cancelled = released.signal_check();
            return tensors::lie_closure(stack.stack, options);
        }();
        // The input copy is freed before the result becomes an array, so the two do not add up
        // during the conversion.
        stack.stack = {};
        // Moving the basis out leaves dim and d readable, as they are separate members.
        return dense_array(std::move(closure.basis), {closure.dim, closure.d, closure.d})
            .release();
    });
}

PyObject* center(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        static const char* const keywords[] = {"basis", nullptr};
        PyObject* basis = nullptr;
        parse(args, kwargs, "O:center", keywords, &basis);
        ensure_numpy();
        MatrixStack stack = to_matrix_stack(basis, "basis");
        // Only the cancellation check is filled in; the remaining options keep their defaults
        // because this function offers no arguments for them.
        tensors::LieClosureOptions options;
        tensors::LieClosure centre = [&] {
            GilReleased released;
            options.check_cancelled = released.signal_check();
            return tensors::center(stack.stack, options);
        }();
        stack.stack = {};
        return dense_array(std::move(centre.basis), {centre.dim, centre.d, centre.d}).release();
    });
}

// With both flags CPython passes self, a tuple of positional arguments and a dict of keywords (or
// null), the signature that all the functions above share.
constexpr int flags = METH_VARARGS | METH_KEYWORDS;

// The records live for the rest of the process.
PyMethodDef functions[] = {
    {"gellmann", as_method<gellmann>(), flags, docs::gellmann},
    {"pauli_words", as_method<pauli_words>(), flags, docs::pauli_words},
    {"spin", as_method<spin>(), flags, docs::spin},
    {"weyl", as_method<weyl>(), flags, docs::weyl},
    {"structure_constants", as_method<structure_constants>(), flags, docs::structure_constants},
    {"anticommutator_constants", as_method<anticommutator_constants>(), flags,
     docs::anticommutator_constants},
    {"expand", as_method<expand>(), flags, docs::expand},
    {"lie_closure", as_method<lie_closure>(), flags, docs::lie_closure},
    {"center", as_method<center>(), flags, docs::center},
    {nullptr, nullptr, 0, nullptr},
};

// The size 0 says that the module keeps no state of its own. CPython keeps a pointer to this
// definition and writes to it, so it must be neither const nor temporary.
PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "zolva.tensors", docs::tensors_module, 0, functions,
    nullptr,               nullptr,         nullptr,              nullptr,
};

}  // namespace

void add_tensors_submodule(PyObject* parent) { add_submodule(parent, definition, "tensors"); }

}  // namespace zolva::binding
