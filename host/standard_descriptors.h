// The three standard descriptors, made safe before anything else is opened.
#pragma once

namespace vantu::host {

// Opens /dev/null on any of the descriptors 0, 1 and 2 that is closed
// ("vantu ... 2>&-"), so that no file the program opens later gets one of
// those numbers and receives the console text or the usage text. Called first
// thing in main(). When /dev/null cannot be opened the process ends with
// status 255 (there is nowhere to say so).
void open_missing_standard_descriptors();

} // namespace vantu::host
