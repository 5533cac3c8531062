#include "platform/MachineRegistry.h"

#include <cerrno>
#include <mutex>

#include "platform/AsciiText.h"

namespace QLPLATFORM {

namespace {

std::mutex g_currentLock;
std::shared_ptr<MachineRegistry> g_current;

} // namespace

MachineRegistry::MachineRegistry(std::string storeFolder, std::string etcFolder)
    : m_store(std::move(storeFolder)), m_xrdp(std::move(etcFolder))
{
}

bool MachineRegistry::IsXrdpKey(const std::string& key) const
{
    const std::string rdpKey = kRdpTcpKey;
    const bool onPath = AsciiText::EqualNoCase(key, rdpKey) || AsciiText::StartsWithNoCase(rdpKey, key + "\\");
    return onPath && m_xrdp.Installed();
}

int MachineRegistry::KeyExists(const std::string& key) const
{
    const int error = m_store.KeyExists(key);
    return (error == ENOENT && IsXrdpKey(key)) ? 0 : error;
}

int MachineRegistry::GetValue(const std::string& key, const std::string& name, Value& value) const
{
    if (AsciiText::EqualNoCase(key, kRdpTcpKey) && AsciiText::EqualNoCase(name, "PortNumber") && m_xrdp.Installed()) {
        const auto port = m_xrdp.ListenPort();
        if (!port) {
            return ENOENT;
        }
        value = RegistryFile::Dword(*port);
        return 0;
    }
    return m_store.GetValue(key, name, value);
}

int MachineRegistry::SetValue(const std::string& key, const std::string& name, const Value& value)
{
    int error = m_store.SetValue(key, name, value);
    if (error == ENOENT && IsXrdpKey(key) && m_store.CreateKey(key) == 0) {
        error = m_store.SetValue(key, name, value);
    }
    return error;
}

int MachineRegistry::CreateKey(const std::string& key)
{
    return m_store.CreateKey(key);
}

int MachineRegistry::DeleteKey(const std::string& key)
{
    return m_store.DeleteKey(key);
}

std::shared_ptr<MachineRegistry> MachineRegistry::Current()
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    if (!g_current) {
        g_current = std::make_shared<MachineRegistry>();
    }
    return g_current;
}

void MachineRegistry::SetCurrent(std::shared_ptr<MachineRegistry> registry)
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    g_current = std::move(registry);
}

} // namespace QLPLATFORM
