// The exception type of the picture subsystem: a file that cannot be opened, content a decoder
// rejects, a size that cannot be allocated. Callers at the subsystem border log it and turn it into
// their failure path.
#pragma once

#include <stdexcept>
#include <string>

class EGfxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
