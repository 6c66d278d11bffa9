// FIXME: placeholder until this module is built.
#include "src/banks/storage_plan.h"

namespace vantu {

PlanResult storage_plan(OutputSpec&, ImageGeometry&) { return PLAN_BAD_OUTPUT_PATH; }

} // namespace vantu
