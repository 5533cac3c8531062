#pragma once
// One TCP connection as the relay's data pipeline sees it: one sender thread
// and one receiver thread may use it at the same time.

namespace QLCOMMON {

class ITCPConnection {
public:
    virtual bool IsValid() = 0;
    // One send of exactly size bytes; false for anything less.
    virtual bool Send(const char* data, int size) = 0;
    // Data or the peer's close is waiting; never blocks.
    virtual bool IsReadable() = 0;
    // One receive: the byte count, 0 when the peer closed, less than 0 on an error.
    virtual int Recv(char* buffer, int size) = 0;
    // The WinSock number of the last failure.
    virtual int GetLastError() = 0;
    // Ends both directions: a send or receive blocked on another thread returns
    // at once. The connection stays held until Close.
    virtual void Shutdown() = 0;
    virtual void Close() = 0;
    virtual ~ITCPConnection() = default;
};

} // namespace QLCOMMON
