// The key script (VANTU_KEYS): words separated by blanks, taken in order.
//
//   ESC RET TAB SPACE BS UP DOWN LEFT RIGHT ROLLUP ROLLDOWN INS DEL HOME HELP
//             the named keys (HOME is HOME/CLR);
//   c         one printable ASCII character: the key that types it on the JIS
//             layout, SHIFT held for capitals and shifted symbols ("+" alone is
//             the character +);
//   SHIFT+ CTRL+ GRPH+   modifiers before a key, combinable (CTRL+SHIFT+UP);
//             CTRL with a letter or @ [ \ ] ^ _ gives its control character;
//   WAIT:N    the next N polls find no key;
//   SHOT:PATH a screenshot when the program next asks for a key;
//   UNTIL:TEXT no key until TEXT (no blank in it) stands in a line of the
//             text screen (machine/keyboard.h has the rules).
// Names are upper case exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantu::machine {

struct ScriptWord {
    enum class Kind : uint8_t {
        Key,  // a key press
        Wait, // polls that find nothing
        Shot, // a screenshot
        Until, // no key until a text shows
    };
    Kind kind = Kind::Key; // what the word does
    uint16_t key_data = 0; // Key: scan code high byte, character code low byte
    uint8_t shift = 0;     // Key: the shift state reported while it is the key last taken
    uint32_t polls = 0;    // Wait: N
    std::string path;      // Shot: where the PNG goes
    std::string text;      // Until: the text awaited, as the script gives it
    bool operator==(const ScriptWord&) const = default;
};

// Parses a key script. On a word that is not understood the result is nullopt
// and, when bad_word is given, it receives that word. An empty script is valid.
std::optional<std::vector<ScriptWord>> parse_key_script(std::string_view script, std::string* bad_word);

} // namespace vantu::machine
