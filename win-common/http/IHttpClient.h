#pragma once
// Downloads over HTTP(S): a GET of one URL whose body is handed, block by
// block, to a callback.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win-common/net/ProxyInfo.h"

namespace QLCOMMON {

// Receives each block in order with the body length that the server declared
// (the same on every call; -1 when it declared none). 0 goes on; any other
// value ends the download and becomes its result.
using HttpDownloadCallback = std::function<uint32_t(const std::vector<unsigned char>& block, int64_t total)>;

class IHttpClient {
public:
    virtual ~IHttpClient() = default;

    // S_OK once the whole body has arrived, or the callback's non-zero value.
    // Every failure is thrown (QLException, Exception, std::runtime_error),
    // and so is whatever the callback throws, unchanged.
    virtual int32_t Download(const std::string& url, const ProxyInfo& proxy, HttpDownloadCallback callback) = 0;
};

} // namespace QLCOMMON
