#include "tray/GnomeProxySource.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "win-common/text/StringUtils.h"

namespace QLAGENTGUI {

namespace {

constexpr char kSchema[] = "org.gnome.system.proxy";

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, ObjectUnref>;

std::string Text(GSettings* settings, const char* key)
{
    gchar* value = g_settings_get_string(settings, key);
    std::string text = value != nullptr ? value : "";
    g_free(value);
    return text;
}

// "host:port" of the child schema's proxy; empty without a host.
std::string Server(GSettings* parent, const char* child)
{
    const Settings settings(g_settings_get_child(parent, child));
    const std::string host = Text(settings.get(), "host");
    if (host.empty()) {
        return {};
    }
    const int port = g_settings_get_int(settings.get(), "port");
    const std::string address = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return port > 0 ? address + ":" + std::to_string(port) : address;
}

std::string IgnoredHosts(GSettings* settings)
{
    gchar** hosts = g_settings_get_strv(settings, "ignore-hosts");
    std::string joined;
    for (gchar** host = hosts; host != nullptr && *host != nullptr; ++host) {
        joined += (joined.empty() ? "" : ";") + std::string(*host);
    }
    g_strfreev(hosts);
    return joined;
}

} // namespace

std::optional<InternetProxyValues> GnomeProxySource::Read() const
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return std::nullopt;
    }
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (schema == nullptr) {
        return std::nullopt;
    }
    const Settings settings(g_settings_new_full(schema, nullptr, nullptr));
    g_settings_schema_unref(schema);

    InternetProxyValues values;
    const std::string mode = Text(settings.get(), "mode");
    values.proxyEnable = mode == "manual" ? 1 : 0;
    if (mode == "auto") {
        values.autoConfigUrl = QLCOMMON::StringUtils::StringToWstring(Text(settings.get(), "autoconfig-url"));
    }
    if (mode == "manual") {
        std::string server = Server(settings.get(), "http");
        if (server.empty()) {
            server = Server(settings.get(), "https");
        }
        values.proxyServer = QLCOMMON::StringUtils::StringToWstring(server);
        values.proxyOverride = QLCOMMON::StringUtils::StringToWstring(IgnoredHosts(settings.get()));
    }
    return values;
}

} // namespace QLAGENTGUI
