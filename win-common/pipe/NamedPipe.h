#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ClientLimit.h"
#include "platform/LocalStream.h"
#include "platform/PeerCredentials.h"

namespace QLPLATFORM {
class LocalListener;
}

namespace QLCOMMON {

// One end of a pipe between the service and the tray program: a local stream
// socket in the runtime folder, named after the pipe. The service holds server ends
// (Create, Listen, Accept), the tray program client ends (Open); both read, write,
// peek and close. Every byte is combined by exclusive or with an 8-byte table
// indexed by the running byte count of its direction, counted from 0 on each
// connection. Every blocking step is bounded by the pipe's wait.
//
// The operations take no lock and assume one thread at a time; Lock() is for the
// callers that must keep a whole message exchange together.
class NamedPipe {
public:
    static constexpr std::array<uint8_t, 8> kScrambleTable{0x5A, 0xC3, 0x17, 0x9E, 0x61, 0xB4, 0x2D, 0xF0};
    static constexpr std::chrono::milliseconds kWait{10000};
    // The clients the server ends of one name serve at once, in all and per user.
    // A tray program keeps one connection to each pipe and runs once in each
    // desktop session, so a user needs one place per session of his; any local
    // user may connect, and every connection costs the service a descriptor for
    // as long as it stays.
    static constexpr std::size_t kMaxClients = 64;
    static constexpr std::size_t kMaxClientsPerUser = 4;

    explicit NamedPipe(std::chrono::milliseconds wait = kWait);
    ~NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    // Server end: makes the pipe's socket (or joins the one this process already
    // serves under that name). Reports "#029-001" on failure.
    bool Create(const std::wstring& name);
    // Server end: from now on Accept takes clients. Reports "#029-002" without Create.
    bool Listen();
    // Server end, without blocking: takes one waiting client, which this end then
    // serves (counters 0, no write pending); true only when a client was taken. A
    // client beyond the places of its user or of the pipe is turned away (closed
    // at once; logged once per run of turned-away clients). An accept that fails,
    // as when the service has no descriptor left, is reported once ("#029-002")
    // until a client is taken; the client waits in the queue meanwhile.
    bool Accept();

    // Client end: connects to the server of that name, which must run as root or as
    // our own user. No waiting for a busy server. Reports "#029-003" on failure.
    bool Open(const std::wstring& name);

    // Reads exactly size bytes (fewer only when the other end has closed), within the
    // pipe's wait. A null buffer discards the bytes. Reports "#029-004" when there is no
    // connection or the wait runs out.
    bool Read(uint8_t* buffer, uint32_t size, uint32_t* bytesRead = nullptr);

    // Starts a write of a scrambled copy of the data and returns without waiting for the
    // other end to take it; a write still pending is first awaited within the pipe's
    // wait. bytesWritten gets what has gone already. Reports "#029-005" on failure.
    bool WriteAsync(const uint8_t* data, uint32_t size, uint32_t* bytesWritten = nullptr);
    // Waits, within the pipe's wait, until the pending write has gone: true when it has
    // (or none was pending), false when the wait ran out or the connection failed.
    bool WaitWrite();
    bool IsWritePending() const { return m_writePending; }

    // The number of bytes waiting to be read; false (and *available 0) when the other
    // end is gone or there is no connection.
    bool Peek(uint32_t* available);

    // Closes the connection and, on a server end, leaves the socket name. The
    // counters stay as they are.
    void Close();

    bool IsConnected() const { return m_stream.IsValid(); }
    // What a caller waits on for this end to have something to do: the
    // connection (readable when the other end wrote or went), else, on a
    // listening server end, the listening socket (readable when a client
    // waits); -1 for neither.
    int WaitHandle() const;
    // Who is at the other end: the client for a server end (for the permission test),
    // the server for a client end.
    const std::optional<QLPLATFORM::PeerCredentials>& Peer() const { return m_peer; }
    // Whether the client of this server end could open the file at path for writing,
    // creating it when missing: decided from the client's credentials, without
    // opening or creating the file. False without a client.
    bool ClientMayWrite(const std::wstring& path) const;
    const std::wstring& Name() const { return m_name; }
    // The Windows number of the last failure, 0 when there was none.
    uint32_t LastError() const { return m_lastError; }
    std::recursive_mutex& Lock() { return m_lock; }

private:
    using Clock = std::chrono::steady_clock;

    bool Fail(const char* code, const std::wstring& name);
    // The socket's file name for Create and Open, which need an end that is not open
    // and a name that stays in the runtime folder; none (reported with the code)
    // otherwise.
    std::optional<std::string> SocketNameForNewEnd(const char* code, const std::wstring& name);
    void StartConnection(QLPLATFORM::LocalStream stream, QLPLATFORM::PeerCredentials peer);
    // Sends what is left of the pending write without blocking; false when the
    // connection failed.
    bool PumpWrite();
    // Waits for the events on the connection until the deadline, sending the pending
    // write meanwhile; false when the deadline passed.
    bool WaitFor(unsigned events, Clock::time_point deadline);
    bool PeekFailed();
    void AcceptFailed(int error);
    void TurnedAway(const QLPLATFORM::PeerCredentials& peer);

    const std::chrono::milliseconds m_wait;
    bool m_listening = false;
    std::vector<uint8_t> m_writeBuffer;
    std::size_t m_writeSent = 0;
    bool m_writePending = false;
    std::recursive_mutex m_lock;
    uint32_t m_writeCounter = 0;
    uint32_t m_readCounter = 0;
    std::shared_ptr<QLPLATFORM::LocalListener> m_listener;
    QLPLATFORM::LocalStream m_stream;
    // A server end's place among the pipe's clients, held while it serves one.
    QLPLATFORM::ClientLimit::Place m_place;
    bool m_acceptFailureReported = false;
    bool m_turnAwayLogged = false;
    std::optional<QLPLATFORM::PeerCredentials> m_peer;
    std::wstring m_name;
    uint32_t m_lastError = 0;
};

} // namespace QLCOMMON
