// FIXME: placeholder until this module is built.
#include "src/writers/bmp_writer.h"

namespace vantu {

void bmp_write(ImageGeometry, OutputSpec, uint16_t, const BankTable*) {}

} // namespace vantu
