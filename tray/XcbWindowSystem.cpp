#include "tray/XcbWindowSystem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace QLAGENTGUI {

namespace {

constexpr const char* kAtomNames[] = {
    "_NET_ACTIVE_WINDOW",      "_NET_WM_WINDOW_TYPE",          "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
    "_NET_WM_STATE",           "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT",
};
// The most a property of ours holds, in 32-bit items.
constexpr uint32_t kMaxItems = 256;
// _NET_WM_STATE's action "add", and the source "an application".
constexpr uint32_t kStateAdd = 1;
constexpr uint32_t kSourceApplication = 1;

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> Own(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

std::string XcbWindowSystem::SessionDisplay()
{
    // X windows of a Wayland desktop are only some of its windows.
    if (!Variable("WAYLAND_DISPLAY").empty() || Variable("XDG_SESSION_TYPE") == "wayland") {
        return {};
    }
    return Variable("DISPLAY");
}

XcbWindowSystem::XcbWindowSystem(std::string display) : m_display(std::move(display))
{
}

xcb_connection_t* XcbWindowSystem::Connection()
{
    if (m_connection && xcb_connection_has_error(m_connection.get()) != 0) {
        m_connection.reset();
    }
    if (m_connection || m_display.empty()) {
        return m_connection.get();
    }
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(m_display.c_str(), &screenNumber));
    if (xcb_connection_has_error(connection.get()) != 0) {
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return nullptr;
    }
    xcb_intern_atom_cookie_t cookies[kAtomCount];
    for (int i = 0; i < kAtomCount; ++i) {
        cookies[i] =
            xcb_intern_atom(connection.get(), 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    }
    bool interned = true;
    for (int i = 0; i < kAtomCount; ++i) {
        const auto reply = Own(xcb_intern_atom_reply(connection.get(), cookies[i], nullptr));
        interned = interned && reply != nullptr;
        m_atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    if (!interned) {
        return nullptr;
    }
    m_root = screens.data->root;
    m_connection = std::move(connection);
    return m_connection.get();
}

bool XcbWindowSystem::Available()
{
    return Connection() != nullptr;
}

std::optional<XcbWindowSystem::Property> XcbWindowSystem::Read(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    xcb_generic_error_t* error = nullptr;
    const auto reply = Own(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, kMaxItems), &error));
    std::free(error);
    if (!reply) {
        return std::nullopt;
    }
    Property property;
    property.present = reply->type != XCB_ATOM_NONE;
    if (reply->type == type && reply->format == 32) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / sizeof(uint32_t);
        property.values.assign(values, values + count);
    }
    return property;
}

IWindowSystem::Window XcbWindowSystem::ActiveWindow()
{
    if (Connection() == nullptr) {
        return 0;
    }
    const std::optional<Property> active = Read(m_root, m_atoms[kActiveWindow], XCB_ATOM_WINDOW);
    return active && !active->values.empty() ? active->values.front() : 0;
}

std::optional<IWindowSystem::Facts> XcbWindowSystem::Describe(Window window)
{
    if (Connection() == nullptr) {
        return std::nullopt;
    }
    const std::optional<Property> type = Read(window, m_atoms[kWindowType], XCB_ATOM_ATOM);
    const std::optional<Property> owner = Read(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    const std::optional<Property> actions = Read(window, m_atoms[kAllowedActions], XCB_ATOM_ATOM);
    if (!type || !owner || !actions) {
        return std::nullopt;
    }
    const auto allows = [&](AtomId action) {
        return std::find(actions->values.begin(), actions->values.end(), m_atoms[action]) != actions->values.end();
    };
    Facts facts;
    facts.normal = type->values.empty() || type->values.front() == m_atoms[kWindowTypeNormal];
    facts.transient = owner->present && !owner->values.empty() && owner->values.front() != XCB_WINDOW_NONE;
    facts.maximizable = !actions->present || (allows(kActionMaximizeHorz) && allows(kActionMaximizeVert));
    return facts;
}

void XcbWindowSystem::Maximize(Window window)
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_atoms[kState];
    message.data.data32[0] = kStateAdd;
    message.data.data32[1] = m_atoms[kStateMaximizedHorz];
    message.data.data32[2] = m_atoms[kStateMaximizedVert];
    message.data.data32[3] = kSourceApplication;
    // The window manager takes the request from the root window.
    xcb_send_event(connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    // Nothing is selected, so what comes is only errors of such requests.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        std::free(event);
    }
}

} // namespace QLAGENTGUI
