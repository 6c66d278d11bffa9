// Setting and reading back a SANE device's options.
#include "sane_helper/device_options.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vantu::sane_helper {

namespace {

// Turns a scan request and the user's name and value pairs into SANE option settings, and reads
// back what the device made of them. Options are found by name through option_index(); the numbers
// of a request go through offered(), which fits them to the option's constraint, and set_number(),
// which encodes and sends them. User values skip that fitting and are only parsed into the
// option's type. Mode, depth and resolution are set before the window, whose pixel units need the
// resolution. The geometry is read last, since the device may hold something other than what was
// asked.
constexpr double MM_PER_INCH = 25.4;

// A device option's numeric value (INT or FIXED); nullopt for other types.
std::optional<double> number_of(const SANE_Option_Descriptor& d, SANE_Word w)
{
    if (d.type == SANE_TYPE_INT)
        return static_cast<double>(w);
    if (d.type == SANE_TYPE_FIXED)
        return SANE_UNFIX(w);
    return std::nullopt;
}

// The inverse of number_of(): FIXED goes into SANE's 16.16 form, anything else is rounded to the
// nearest whole number.
SANE_Word word_of(const SANE_Option_Descriptor& d, double v)
{
    if (d.type == SANE_TYPE_FIXED)
        return SANE_FIX(v);
    return static_cast<SANE_Word>(std::llround(v));
}

// How a wanted value is brought onto the values an option offers.
enum class Pick {
    Down, // the largest offered at or below, else the smallest
    Up,   // the smallest offered at or above, else the largest
};

double offered_in_range(const SANE_Option_Descriptor& d, double want, Pick pick)
{
    const SANE_Range& r = *d.constraint.range;
    const double lo = *number_of(d, r.min);
    const double hi = *number_of(d, r.max);
    const double q = *number_of(d, r.quant);
    if (want <= lo)
        return lo;
    if (want >= hi)
        return hi;
    // No quantum means no steps: an INT still has to be whole, while a FIXED value passes
    // unchanged.
    if (q <= 0)
        return d.type == SANE_TYPE_INT ? (pick == Pick::Down ? std::floor(want) : std::ceil(want)) : want;
    // Steps count from the range's minimum, not from 0. With 75 to 1200 in steps of 25, a want of
    // 110 is 1.4 steps: Up gives 2 and so 125, Down gives 1 and so 100.
    const double steps = (want - lo) / q;
    // The 1e-9 absorbs floating-point error, so that a value already on a step is not pushed to
    // the next one.
    const double k = pick == Pick::Down ? std::floor(steps + 1e-9) : std::ceil(steps - 1e-9);
    // The maximum need not lie on a step: with 0 to 100 in steps of 30, 95 Up would reach 120 and
    // is brought back to 100.
    return std::clamp(lo + k * q, lo, hi);
}

double offered_in_list(const SANE_Option_Descriptor& d, double want, Pick pick)
{
    // Word 0 of a SANE word list is the number of values that follow, hence the loop from 1.
    const SANE_Word* list = d.constraint.word_list;
    std::optional<double> best;
    std::optional<double> extreme;
    for (SANE_Word i = 1; i <= list[0]; ++i) {
        const double v = *number_of(d, list[i]);
        const bool fits = pick == Pick::Down ? v <= want : v >= want;
        const bool closer = best && (pick == Pick::Down ? v > *best : v < *best);
        if (fits && (!best || closer))
            best = v;
        // The fallback for when no value fits: the smallest for Down, the largest for Up. From 75,
        // 150 and 300, a want of 200 Up gives 300 by fitting, and 600 Up gives 300 by this
        // fallback. An empty list returns the want itself.
        if (!extreme || (pick == Pick::Down ? v < *extreme : v > *extreme))
            extreme = v;
    }
    return best ? *best : extreme ? *extreme : want;
}

// The value of option `d` that `pick` makes of `want`.
double offered(const SANE_Option_Descriptor& d, double want, Pick pick)
{
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range != nullptr)
        return offered_in_range(d, want, pick);
    if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list != nullptr)
        return offered_in_list(d, want, pick);
    // Rounded here in the direction of the pick, because word_of() rounds to nearest and could
    // turn an Up of 8.2 into 8 instead of 9.
    if (d.type == SANE_TYPE_INT)
        return pick == Pick::Down ? std::floor(want) : std::ceil(want);
    return want;
}

bool lower_contains(const std::string& text, const char* word)
{
    // Only the text is lowered, so the word must be given in lower case.
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

// Words enough for the option's value (at least one).
std::vector<SANE_Word> value_words(const SANE_Option_Descriptor& d)
{
    // A size of 4 gives two words and 16 gives five; the extra word keeps words[0] valid whatever
    // the size.
    return std::vector<SANE_Word>(static_cast<std::size_t>(std::max<SANE_Int>(d.size, 4)) / sizeof(SANE_Word) + 1, 0);
}

// One number, or as many as the option holds separated by ","; false when not understood.
bool parse_numbers(const SANE_Option_Descriptor& d, const std::string& v, std::vector<SANE_Word>& words)
{
    const std::size_t count = static_cast<std::size_t>(d.size) / sizeof(SANE_Word);
    std::size_t n = 0;
    const char* p = v.c_str();
    while (*p != '\0') {
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        // Refuses text that is no number, more numbers than the option holds, and infinities or
        // NaN. The 2e9 limit keeps an INT within 32 bits when word_of() converts it.
        if (end == p || n >= count || !std::isfinite(x) || std::fabs(x) > 2e9)
            return false;
        words[n++] = word_of(d, x);
        p = end;
        if (*p == ',')
            ++p;
        else if (*p != '\0')
            return false;
    }
    // Either one number or the full set: an option of three words takes "5" or "5,6,7", but not
    // "5,6".
    if (n != 1 && n != count)
        return false;
    // A single number is repeated over the option's remaining words.
    for (std::size_t k = n; k < count; ++k)
        words[k] = words[0];
    return true;
}

// The user's value in the option's own type: into `words` or `text`, with
// `value` pointing at it (null for a button); false when not understood.
bool user_value(const SANE_Option_Descriptor& d, const std::string& v, std::vector<SANE_Word>& words,
                std::vector<char>& text, void*& value)
{
    // The pointer goes into the caller's vectors, so these must stay alive and unresized until the
    // value has been handed to SANE.
    value = words.data();
    switch (d.type) {
    case SANE_TYPE_BOOL:
        if (v == "yes" || v == "true" || v == "on" || v == "1")
            words[0] = SANE_TRUE;
        else if (v == "no" || v == "false" || v == "off" || v == "0")
            words[0] = SANE_FALSE;
        else
            return false;
        return true;
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: return parse_numbers(d, v, words);
    case SANE_TYPE_STRING:
        // The option's size counts the closing NUL, so a size of 8 takes at most 7 characters.
        if (v.size() + 1 > static_cast<std::size_t>(std::max<SANE_Int>(d.size, 0)))
            return false;
        // The buffer has the option's full size and is zero-filled, which also terminates the
        // copied text.
        text.assign(static_cast<std::size_t>(d.size), '\0');
        std::memcpy(text.data(), v.data(), v.size());
        value = text.data();
        return true;
    // A button has no value to send; whatever the user wrote for it is ignored.
    case SANE_TYPE_BUTTON: value = nullptr; return true;
    default: return false;
    }
}

// Sets option `i` to the number `v`; false with `status` when refused.
bool set_number(SANE_Handle h, int i, double v, std::string& status)
{
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    // The device may store a value near this one and write that into w. It is not passed on, so
    // code that needs the value in force reads it with get_number().
    SANE_Word w = word_of(*d, v);
    const SANE_Status st = sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr);
    if (st != SANE_STATUS_GOOD)
        status = std::string(d->name) + ": " + sane_strstatus(st);
    return st == SANE_STATUS_GOOD;
}

std::optional<double> get_number(SANE_Handle h, int i)
{
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    // SANE writes the option's whole value, so the buffer is sized for all of it although only the
    // first word is used.
    std::vector<SANE_Word> w = value_words(*d);
    if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, w.data(), nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    return number_of(*d, w[0]);
}

// Color mode where the device has one, else Gray; nothing when it has no mode.
bool set_mode(SANE_Handle h, std::string& status)
{
    const int i = option_index(h, SANE_NAME_SCAN_MODE);
    // A device without a usable mode list is no failure: it keeps the mode it has.
    if (i < 0)
        return true;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return true;
    const char* colour = nullptr;
    const char* grey = nullptr;
    // The list ends with a null pointer. The first match of each kind is kept, and the comparison
    // ignores case, so "True Color" counts as colour.
    for (const SANE_String_Const* s = d->constraint.string_list; *s != nullptr; ++s) {
        if (!colour && (lower_contains(*s, "color") || lower_contains(*s, "colour")))
            colour = *s;
        if (!grey && (lower_contains(*s, "gray") || lower_contains(*s, "grey")))
            grey = *s;
    }
    const char* mode = colour ? colour : grey;
    if (mode == nullptr)
        return true;
    std::vector<char> text(static_cast<std::size_t>(std::max<SANE_Int>(d->size, 1)), '\0');
    // Copies at most one byte less than the buffer, whose zero fill leaves the terminator in
    // place.
    std::strncpy(text.data(), mode, text.size() - 1);
    const SANE_Status st = sane_control_option(h, i, SANE_ACTION_SET_VALUE, text.data(), nullptr);
    if (st != SANE_STATUS_GOOD)
        status = std::string("mode: ") + sane_strstatus(st);
    return st == SANE_STATUS_GOOD;
}

// The resolution options: across (x, or the one resolution) and along (-1: the same).
struct Resolutions {
    int x = -1;
    int y = -1;
};

Resolutions resolution_options(SANE_Handle h)
{
    Resolutions r;
    r.x = option_index(h, SANE_NAME_SCAN_X_RESOLUTION);
    // option_index() also gives -1 for an inactive option, so a separate x resolution that is
    // switched off falls back to the common one.
    if (r.x < 0)
        r.x = option_index(h, SANE_NAME_SCAN_RESOLUTION);
    r.y = option_index(h, SANE_NAME_SCAN_Y_RESOLUTION);
    return r;
}

// The window options, all four, or none (-1) when the device lacks one.
struct Window {
    int tl_x = -1;
    int tl_y = -1;
    int br_x = -1;
    int br_y = -1;
    // One missing edge makes the window unusable as a whole; callers test this before using any of
    // the indices.
    bool whole() const { return tl_x >= 0 && tl_y >= 0 && br_x >= 0 && br_y >= 0; }
};

Window window_options(SANE_Handle h)
{
    return {option_index(h, SANE_NAME_SCAN_TL_X), option_index(h, SANE_NAME_SCAN_TL_Y),
            option_index(h, SANE_NAME_SCAN_BR_X), option_index(h, SANE_NAME_SCAN_BR_Y)};
}

bool in_pixels(SANE_Handle h, int i) { return sane_get_option_descriptor(h, i)->unit == SANE_UNIT_PIXEL; }

// Lengths in the option's own unit (mm, or pixels at the resolution) and back.
double to_unit(SANE_Handle h, int i, double mm, double dpi) { return in_pixels(h, i) ? mm * dpi / MM_PER_INCH : mm; }
// At 300 dpi, 600 pixels are 50.8 mm. The dpi must not be 0, which read_resolutions() ensures for
// its callers.
double to_mm(SANE_Handle h, int i, double v, double dpi) { return in_pixels(h, i) ? v * MM_PER_INCH / dpi : v; }

// The device's resolutions as it now holds them; false when they cannot be read.
bool read_resolutions(SANE_Handle h, double& x_dpi, double& y_dpi)
{
    const Resolutions r = resolution_options(h);
    if (r.x < 0)
        return false;
    const std::optional<double> x = get_number(h, r.x);
    // Without a separate y option the one resolution holds for both directions.
    const std::optional<double> y = r.y >= 0 ? get_number(h, r.y) : x;
    // Zero or negative values are refused because the callers divide by these numbers.
    if (!x || !y || *x <= 0 || *y <= 0)
        return false;
    x_dpi = *x;
    y_dpi = *y;
    return true;
}

bool set_window(SANE_Handle h, const sane_wire::ScanRequest& request, std::string& status)
{
    const Window w = window_options(h);
    double x_dpi = 0, y_dpi = 0;
    if (!w.whole())
        return true; // a device without a window scans what it scans, from its origin
    // The resolution is read back rather than taken from the request, as the device may have
    // settled on another, and both the pixel units and the margin below depend on it.
    if (!read_resolutions(h, x_dpi, y_dpi)) {
        status = "the device's resolution cannot be read";
        return false;
    }
    // Converts to the option's unit, fits it to the constraint and sets it. The near corner is
    // picked Down and the far corner Up, so rounding widens the window rather than cutting into
    // the lines wanted.
    auto place = [&](int i, double mm, double dpi, Pick pick) {
        // Fetched anew on each call, since setting one SANE option can change the constraints of
        // another.
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        return set_number(h, i, offered(*d, to_unit(h, i, mm, dpi), pick), status);
    };
    // The margin of one pixel in mm, about 0.085 at 300 dpi.
    const double pixel_x = MM_PER_INCH / x_dpi;
    const double pixel_y = MM_PER_INCH / y_dpi;
    // A request whose bottom lies above its top becomes an empty one at the top, so the corners
    // never swap.
    const double bottom = std::max(request.bottom_mm, request.top_mm);
    // The far corner first at its largest, so that no step makes an inverted window.
    return place(w.br_x, 1e9, x_dpi, Pick::Up) && place(w.br_y, 1e9, y_dpi, Pick::Up) &&
           place(w.tl_x, 0, x_dpi, Pick::Down) && place(w.tl_y, request.top_mm, y_dpi, Pick::Down) &&
           place(w.br_x, request.width_mm + pixel_x, x_dpi, Pick::Up) && place(w.br_y, bottom + pixel_y, y_dpi, Pick::Up);
}

} // namespace

int option_index(SANE_Handle h, const char* name, bool active)
{
    // Option 0 holds the number of options and is skipped; a null descriptor marks the end.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (d == nullptr)
            return -1;
        // Some descriptors, such as group headings, may carry no name. The first match decides,
        // even when it is inactive.
        if (d->name != nullptr && std::strcmp(d->name, name) == 0)
            return !active || SANE_OPTION_IS_ACTIVE(d->cap) ? i : -1;
    }
}

bool set_user_options(SANE_Handle h, const std::vector<UserOption>& options, std::string& status)
{
    for (const UserOption& o : options) {
        // Inactive options are let through here, so that they get the message that they cannot be
        // set now instead of being called unknown.
        const int index = option_index(h, o.name.c_str(), false);
        if (index < 0) {
            status = "unknown option " + o.name;
            return false;
        }
        // Looked up inside the loop because an earlier option can activate or change a later one.
        // On a failure the options already set stay set.
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, index);
        if (!SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap)) {
            status = "option " + o.name + " cannot be set now";
            return false;
        }
        std::vector<SANE_Word> words = value_words(*d);
        std::vector<char> text;
        void* value = nullptr;
        if (!user_value(*d, o.value, words, text, value)) {
            status = "value " + o.value + " of option " + o.name + " is not understood";
            return false;
        }
        const SANE_Status st = sane_control_option(h, index, SANE_ACTION_SET_VALUE, value, nullptr);
        if (st != SANE_STATUS_GOOD) {
            status = o.name + "=" + o.value + ": " + sane_strstatus(st);
            return false;
        }
    }
    return true;
}

bool set_scan_options(SANE_Handle h, const sane_wire::ScanRequest& request, std::string& status)
{
    // The mode goes first, since it can decide which depths and resolutions a device offers.
    if (!set_mode(h, status))
        return false;
    if (const int i = option_index(h, SANE_NAME_BIT_DEPTH); i >= 0) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        // Picking Up from 8 yields 8 only when the device offers it: a list of 1, 8 and 16 does,
        // while one holding just 16 gives 16 and the depth is left alone.
        if (d->type == SANE_TYPE_INT && offered(*d, 8, Pick::Up) == 8 && !set_number(h, i, 8, status))
            return false;
    }
    const Resolutions r = resolution_options(h);
    if (r.x < 0) {
        status = "the device has no resolution option";
        return false;
    }
    // One resolution for both directions: the finer of the two.
    const double x_want = r.y >= 0 ? request.x_dpi : std::max(request.x_dpi, request.y_dpi);
    // With 150 and 300 on offer, a want of 240 sets 300.
    if (!set_number(h, r.x, offered(*sane_get_option_descriptor(h, r.x), x_want, Pick::Up), status))
        return false;
    if (r.y >= 0 && !set_number(h, r.y, offered(*sane_get_option_descriptor(h, r.y), request.y_dpi, Pick::Up), status))
        return false;
    return set_window(h, request, status);
}

bool read_back_geometry(SANE_Handle h, const sane_wire::ScanRequest& request, sane_wire::ScanStart& start,
                        std::string& status)
{
    // Read first, because the window's edges may be in pixels and need the dpi to become mm.
    if (!read_resolutions(h, start.x_dpi, start.y_dpi)) {
        status = "the device's resolution cannot be read";
        return false;
    }
    start.blank = request.bottom_mm <= request.top_mm ? 1 : 0;
    const Window w = window_options(h);
    // Without a window the scan is taken to start at the device's origin.
    if (!w.whole()) {
        start.left_mm = 0;
        start.top_mm = 0;
        return true;
    }
    const std::optional<double> left = get_number(h, w.tl_x);
    const std::optional<double> top = get_number(h, w.tl_y);
    const std::optional<double> bottom = get_number(h, w.br_y);
    if (!left || !top || !bottom) {
        status = "the device's scan window cannot be read";
        return false;
    }
    start.left_mm = to_mm(h, w.tl_x, *left, start.x_dpi);
    // The device's own limits show here: if a request from 300 mm finds both edges held at 297,
    // the window has no height and the scan is marked blank.
    start.top_mm = to_mm(h, w.tl_y, *top, start.y_dpi);
    // Nothing of the pass within the device's reach.
    if (to_mm(h, w.br_y, *bottom, start.y_dpi) <= start.top_mm || start.top_mm >= request.bottom_mm)
        start.blank = 1;
    return true;
}

} // namespace vantu::sane_helper
