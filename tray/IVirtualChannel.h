#pragma once

#include <chrono>
#include <cstddef>

namespace QLAGENTGUI {

// One open static virtual channel of the program's own Remote Desktop session:
// a byte stream to the viewer. Closed when the object goes.
class IVirtualChannel {
public:
    virtual ~IVirtualChannel() = default;
    // True when every byte was handed over; else false with the error number
    // in *error.
    virtual bool Write(const char* data, std::size_t size, int* error) = 0;
    // Reads what has come, at most size bytes, waiting up to wait for the
    // first of them; *got is 0 when nothing came. False when the channel failed
    // (its far end went, for one), with the error number in *error.
    virtual bool Read(char* buffer, std::size_t size, std::chrono::milliseconds wait, std::size_t* got, int* error) = 0;
};

} // namespace QLAGENTGUI
