// A composed picture of the whole screen.
#pragma once

#include <array>
#include <cstdint>

namespace vantu::machine {

// 640 x 400 RGB, 3 bytes per dot (red first), top line first.
struct ScreenPicture {
    static constexpr int width = 640;
    static constexpr int height = 400;
    std::array<uint8_t, width * height * 3> rgb{};
};

} // namespace vantu::machine
