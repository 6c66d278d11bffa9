// FIXME: placeholder until this module is built.
#include "src/writers/output_size.h"

namespace vantu {

uint32_t output_size(const ImageGeometry&, const OutputSpec&) { return 0; }
void writer_progress(uint16_t, uint16_t) {}

} // namespace vantu
