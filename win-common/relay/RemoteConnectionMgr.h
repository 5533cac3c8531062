#pragma once
// The set of live remote connections of the service. A connection joins it
// once its relay runs and leaves it when its relay ends: the relay's
// end starts a removal thread that waits for the relay's supervisor and takes
// the connection out. A logout empties the set at once with RemoveAll.
//
// Connection must offer Stop(), JoinPipelines(), HasEnded() and Abort().
//
// Removal threads run one at a time. A removal thread holds its connection
// while it uses it, so that a RemoveAll at the same moment cannot destroy the
// connection under it.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/HeapRelease.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"

namespace QLCOMMON {

template <class Connection>
class RemoteConnectionMgr {
public:
    RemoteConnectionMgr() = default;
    virtual ~RemoteConnectionMgr() { Shutdown(); }

    RemoteConnectionMgr(const RemoteConnectionMgr&) = delete;
    RemoteConnectionMgr& operator=(const RemoteConnectionMgr&) = delete;

    // Marks the start of a connection's start: the number that AddRemoteConn
    // checks, and the connection is cut short by a RemoveAll until EndStart.
    uint64_t BeginStart(Connection* connection)
    {
        std::lock_guard guard(m_connections_mutex);
        m_starting.insert(connection);
        return m_epoch;
    }
    void EndStart(Connection* connection)
    {
        std::lock_guard guard(m_connections_mutex);
        m_starting.erase(connection);
    }

    // Adds a started connection, unless its relay has already ended or a
    // RemoveAll came since its BeginStart gave epoch: such a connection would
    // stay in the set for nothing, or outlive the logout that emptied it.
    bool AddRemoteConn(const std::shared_ptr<Connection>& connection, uint64_t epoch)
    {
        try {
            std::lock_guard guard(m_connections_mutex);
            if (epoch != m_epoch || connection->HasEnded()) {
                return false;
            }
            m_connections.insert(connection);
            return true;
        } catch (const std::exception& e) {
            Logger::WriteRecord(LOG_WARNING,
                                LogRecord(e.what()).AddFunction(
                                    "QLCOMMON::RemoteConnectionMgr<class QLAGENT::RemoteConnection>::AddRemoteConn"));
            return false;
        }
    }

    // Starts the removal of a connection whose relay has ended, after the
    // previous removal has finished. Called on the relay's supervisor thread.
    void RemoveRemoteConn(std::shared_ptr<Connection> connection)
    {
        std::lock_guard guard(m_remove_mutex);
        if (m_remove_thread.joinable()) {
            m_remove_thread.join();
        }
        const void* address = connection.get();
        m_remove_thread = std::thread(&RemoteConnectionMgr::RemoveRemoteConnThread, this, std::move(connection));
        Log(LOG_DEBUG, LogRecord("RemoteConnection remove requested.").Add("RemoteConn", address).AddCaller(this));
    }

    // Stops and releases every connection, and cuts short those starting.
    void RemoveAll()
    {
        Logger::Write(LOG_ANNOYING, L"remove all connection begin");
        std::set<std::shared_ptr<Connection>> connections;
        {
            std::lock_guard guard(m_connections_mutex);
            connections.swap(m_connections);
            ++m_epoch;
            for (Connection* starting : m_starting) {
                starting->Abort();
            }
        }
        for (const auto& connection : connections) {
            Logger::Write(LOG_DEBUG, L"stop remote connection begin");
            connection->Stop();
            Logger::Write(LOG_DEBUG, L"stop remote connection end");
        }
        Logger::Write(LOG_ANNOYING, L"remove all connection end");
        // The connections still held elsewhere are freed by their last holder.
        connections.clear();
        QLPLATFORM::HeapRelease::ReturnFreed();
    }

    std::size_t Count()
    {
        std::lock_guard guard(m_connections_mutex);
        return m_connections.size();
    }

protected:
    // Empties the set and waits for the last removal. A subclass whose parts
    // the connections use calls it in its own destructor, before they go.
    void Shutdown()
    {
        RemoveAll();
        std::lock_guard guard(m_remove_mutex);
        if (m_remove_thread.joinable()) {
            m_remove_thread.join();
        }
    }

private:
    void RemoveRemoteConnThread(std::shared_ptr<Connection> connection)
    {
        try {
            connection->JoinPipelines();
        } catch (const std::exception& e) {
            Logger::WriteRecord(LOG_WARNING,
                                LogRecord(e.what()).AddFunction("QLAGENT::RemoteConnection::JoinPipelines"));
        }
        {
            std::lock_guard guard(m_connections_mutex);
            if (m_connections.erase(connection) != 0) {
                Log(LOG_DEBUG, LogRecord("RemoteConnection Removed.")
                                   .Add("RemoteConn", static_cast<const void*>(connection.get()))
                                   .AddCaller(this));
            }
        }
        // Released after the lock: when this was the last holder the connection
        // stops here, and its stop counts the set and may post the state.
        connection.reset();
        // What the relay's threads freed stays in their arenas until handed back.
        QLPLATFORM::HeapRelease::ReturnFreed();
    }

    std::set<std::shared_ptr<Connection>> m_connections;
    // Recursive, so that a connection stopped while it is held may count the set.
    std::recursive_mutex m_connections_mutex;
    std::thread m_remove_thread;
    std::mutex m_remove_mutex;
    // Raised by every RemoveAll.
    uint64_t m_epoch = 0;
    std::set<Connection*> m_starting;
};

} // namespace QLCOMMON
