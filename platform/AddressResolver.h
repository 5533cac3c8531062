#pragma once
// Name resolution for the stream connections the programs make: the addresses
// of a host name (or numeric address) at a numeric port, of any IP family.

#include <string>
#include <vector>

#include "platform/NetAddress.h"

namespace QLPLATFORM {

class AddressResolver {
public:
    // Why a name did not resolve, one value for each of getaddrinfo's results.
    enum class Failure {
        None,
        NoName,        // EAI_NONAME: the name is not known
        NoData,        // EAI_NODATA: the name has no address
        AddressFamily, // EAI_ADDRFAMILY: the name has no address of the family asked for
        TryAgain,      // EAI_AGAIN: the name server failed for now
        Fail,          // EAI_FAIL: the name server failed for good
        Memory,        // EAI_MEMORY
        Family,        // EAI_FAMILY: the family is not supported
        System,        // EAI_SYSTEM: a system error, in Result::error
        Other,         // any other result
    };

    struct Result {
        Failure failure = Failure::None;
        int error = 0;                     // the errno value with Failure::System
        std::vector<NetAddress> addresses; // in the resolver's order
    };

    // The addresses of host for a TCP stream to port (digits only).
    static Result Resolve(const std::string& host, const std::string& port);
};

} // namespace QLPLATFORM
