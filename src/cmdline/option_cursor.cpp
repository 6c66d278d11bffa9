// Prefix matching of option names at the read position of a token.
#include "src/cmdline/option_cursor.h"

namespace vantu {

int16_t option_match(OptionCursor& c, std::string_view name)
{
    if (c.opt_flags & OPT_MATCHED)
        return -1;
    if (!c.rest().starts_with(name))
        return -1;
    c.opt_cursor += name.size();
    c.opt_flags |= OPT_MATCHED;
    return 0;
}

} // namespace vantu
