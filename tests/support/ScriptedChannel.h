#pragma once
// A remote-session channel whose reads give the pieces the test queued, in
// order (a piece larger than the reader's buffer over several reads), and
// which keeps what was written. An empty queue reads as nothing within the
// wait; a queued failure fails the read once.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tray/IVirtualChannel.h"

namespace QLTEST {

class ScriptedChannel : public QLAGENTGUI::IVirtualChannel {
public:
    // Shared with the channel api, so that it outlives each channel.
    struct Script {
        // A piece, or none for a failing read.
        std::deque<std::optional<std::string>> reads;
        std::string written;
        bool writeFails = false;
        bool open = false;
        std::vector<std::chrono::milliseconds> waits;
    };

    // The viewer's message of that text: its 4-byte little-endian length, then the text.
    static std::string Message(const std::string& text)
    {
        std::string message(4, '\0');
        for (std::size_t i = 0; i < 4; ++i) {
            message[i] = static_cast<char>((text.size() >> (8 * i)) & 0xFFU);
        }
        return message + text;
    }

    explicit ScriptedChannel(std::shared_ptr<Script> script) : m_script(std::move(script)) { m_script->open = true; }
    ~ScriptedChannel() override { m_script->open = false; }
    ScriptedChannel(const ScriptedChannel&) = delete;
    ScriptedChannel& operator=(const ScriptedChannel&) = delete;

    bool Write(const char* data, std::size_t size, int* error) override
    {
        if (m_script->writeFails) {
            *error = EPIPE;
            return false;
        }
        m_script->written.append(data, size);
        return true;
    }

    bool Read(char* buffer, std::size_t size, std::chrono::milliseconds wait, std::size_t* got, int* error) override
    {
        m_script->waits.push_back(wait);
        *got = 0;
        if (m_script->reads.empty()) {
            return true;
        }
        if (!m_script->reads.front()) {
            m_script->reads.pop_front();
            *error = ECONNRESET;
            return false;
        }
        std::string& piece = *m_script->reads.front();
        *got = std::min(size, piece.size());
        std::memcpy(buffer, piece.data(), *got);
        piece.erase(0, *got);
        if (piece.empty()) {
            m_script->reads.pop_front();
        }
        return true;
    }

private:
    std::shared_ptr<Script> m_script;
};

} // namespace QLTEST
