// FIXME: placeholder until this module is built.
#include "src/writers/raw_writer.h"

namespace vantu {

void raw_write(ImageGeometry, OutputSpec, uint16_t, const BankTable*) {}
std::string fal_file_name(const std::string& output_name) { return output_name; }

} // namespace vantu
