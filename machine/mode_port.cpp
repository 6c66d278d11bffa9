// The display mode port 0x6A.
#include "machine/mode_port.h"

namespace vantu::machine {

void ModePort::out8(uint16_t, uint8_t value)
{
    if (value == 0)
        m_analog = false;
    else if (value == 1)
        m_analog = true;
}

} // namespace vantu::machine
