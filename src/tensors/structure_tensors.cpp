#include "tensors/structure_tensors.hpp"

namespace zolva::tensors {

CoefficientTensor structure_constants(const StackedBasis&, const TensorOptions&) {
    throw Error("structure_constants: not built yet");
}

AnticommutatorTensors anticommutator_constants(const StackedBasis&, const TensorOptions&) {
    throw Error("anticommutator_constants: not built yet");
}

}  // namespace zolva::tensors
