#pragma once
// What the gateway's status text of a remote session says about the far end:
// "clientType=<type>" and "rttMsec=<number>", anywhere in the text, the number
// ending at the next comma. The text comes from the network as it is.

#include <cstdint>
#include <string>

namespace QLCOMMON {

class RTTStatusText {
public:
    enum class Client { Unknown, Viewer, Agent };

    // The type after "clientType=": one that starts with "ql-viewer" or
    // "ql-agent"; Unknown for any other or without the key.
    static Client ClientOf(const std::string& status);

    // The value of "rttMsec=" up to the next comma, read as a decimal number
    // that may follow blanks and a sign; 0 when there is none or it is out of
    // range.
    static int64_t RttOf(const std::string& status);
};

} // namespace QLCOMMON
