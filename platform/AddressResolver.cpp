#include "platform/AddressResolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

namespace QLPLATFORM {

namespace {

struct FreeAddresses {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

AddressResolver::Failure FailureOf(int result)
{
    using Failure = AddressResolver::Failure;
    switch (result) {
    case EAI_NONAME:
        return Failure::NoName;
    case EAI_NODATA:
        return Failure::NoData;
    case EAI_ADDRFAMILY:
        return Failure::AddressFamily;
    case EAI_AGAIN:
        return Failure::TryAgain;
    case EAI_FAIL:
        return Failure::Fail;
    case EAI_MEMORY:
        return Failure::Memory;
    case EAI_FAMILY:
        return Failure::Family;
    case EAI_SYSTEM:
        return Failure::System;
    default:
        return Failure::Other;
    }
}

} // namespace

AddressResolver::Result AddressResolver::Resolve(const std::string& host, const std::string& port)
{
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    Result result;
    const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (resolved != 0) {
        result.failure = FailureOf(resolved);
        result.error = resolved == EAI_SYSTEM ? errno : 0;
        return result;
    }
    const std::unique_ptr<addrinfo, FreeAddresses> list(found);
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
        result.addresses.emplace_back(entry->ai_family, entry->ai_socktype, entry->ai_protocol, entry->ai_addr,
                                      entry->ai_addrlen);
    }
    return result;
}

} // namespace QLPLATFORM
