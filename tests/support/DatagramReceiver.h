#pragma once
#include <optional>
#include <string>

namespace QLTEST {

// A Unix datagram socket bound at a path (such as a syslog socket in a temp
// folder) that collects what a test's code sends to it.
class DatagramReceiver {
public:
    explicit DatagramReceiver(std::string path);
    ~DatagramReceiver();
    DatagramReceiver(const DatagramReceiver&) = delete;
    DatagramReceiver& operator=(const DatagramReceiver&) = delete;

    const std::string& Path() const { return m_path; }

    // The next datagram, or nothing when none arrives within the wait (ms).
    std::optional<std::string> Receive(int waitMs = 5000);

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace QLTEST
