#include "win-common/http/CurlHttpTransport.h"

#include <algorithm>
#include <cstring>

#include "platform/AsciiText.h"
#include "win-common/error/WinErrors.h"
#include "win-common/http/RequestTargetEscape.h"
#include "win-common/log/Log.h"
#include "win-common/net/UrlEncode.h"

namespace QLCOMMON {

namespace {

constexpr int kPollSliceMs = 100;  // how often an idle transfer is looked at
constexpr long kMaxRedirects = 10; // as many as the Windows client follows
constexpr size_t kMaxHeadBytes = 256UL * 1024;

} // namespace

CurlHttpTransport::CurlHttpTransport(std::string trustedCaPem)
    : m_trustedCaPem(std::move(trustedCaPem)), m_easy(curl_easy_init()), m_multi(curl_multi_init())
{
    m_block.reserve(CURL_MAX_WRITE_SIZE);
}

CurlHttpTransport::~CurlHttpTransport()
{
    if (m_added) {
        curl_multi_remove_handle(m_multi.get(), m_easy.get());
    }
}

bool CurlHttpTransport::Connect(const UrlInfo& server, int64_t timeoutMs)
{
    m_server = server;
    m_timeoutMs = timeoutMs;
    return m_easy && m_multi;
}

bool CurlHttpTransport::OpenRequest(const std::string& verb, const std::string& path)
{
    m_verb = verb;
    m_url = m_server.GetUrl(true, "");
    if (path.empty() || path.front() != '/') {
        m_url += '/';
    }
    // libcurl refuses a URL with a blank or a control byte, where the Windows
    // client escapes them on the request line.
    m_url += EscapeRequestTarget(path);
    return true;
}

bool CurlHttpTransport::SetProxy(const ProxyInfo& proxy)
{
    m_proxy = proxy;
    return true;
}

bool CurlHttpTransport::AddHeader(const std::string& line)
{
    curl_slist* grown = curl_slist_append(m_headerList.get(), line.c_str());
    if (grown == nullptr) {
        return false;
    }
    // grown heads the same nodes: the old head is handed over, not freed.
    static_cast<void>(m_headerList.release());
    m_headerList.reset(grown);
    return true;
}

bool CurlHttpTransport::ApplyOptions(const std::string& headers)
{
    CURL* easy = m_easy.get();
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };

    set(CURLOPT_URL, m_url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, but never from https down to http.
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_REDIR_PROTOCOLS_STR, m_server.IsHttps() ? "https" : "http,https");
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_VERBOSE, 0L);

    // An empty proxy text and an empty exception list keep http_proxy,
    // https_proxy and NO_PROXY of the environment out.
    const std::string proxyUrl = m_proxy.GetHost().empty() ? std::string() : m_proxy.GetUrl(false, "http://");
    set(CURLOPT_PROXY, proxyUrl.c_str());
    set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    set(CURLOPT_NOPROXY, "");
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!m_proxy.GetHost().empty() && !m_proxy.user.empty()) {
        // libcurl percent-decodes the proxy user name and password: before 8.8
        // even those given on their own, and "user:password" in every version.
        // Encoding every byte but the unreserved ones, and joining the two with
        // the one colon left, makes the decoding give back exactly what is
        // stored, whatever libcurl this runs with.
        const std::string credentials = UrlEncode(m_proxy.user) + ":" + UrlEncode(m_proxy.password);
        set(CURLOPT_PROXYUSERPWD, credentials.c_str());
        set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }

    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_trustedCaPem.empty()) {
        curl_blob blob{m_trustedCaPem.data(), m_trustedCaPem.size(), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }

    // Resolution, connect, TLS and any proxy tunnel share one bound; after
    // that each wait for the peer gets as long (see Drive).
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeoutMs));

    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &CurlHttpTransport::OnProgress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_PREREQFUNCTION, &CurlHttpTransport::OnConnected);
    set(CURLOPT_PREREQDATA, this);
    set(CURLOPT_HEADERFUNCTION, &CurlHttpTransport::OnHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &CurlHttpTransport::OnBody);
    set(CURLOPT_WRITEDATA, this);

    const bool get = m_verb == "GET";
    if (get) {
        set(CURLOPT_HTTPGET, 1L);
    } else {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
        set(CURLOPT_POSTFIELDS, m_body.data());
        if (m_verb != "POST") {
            set(CURLOPT_CUSTOMREQUEST, m_verb.c_str());
        }
    }

    // The caller's lines, then what the Windows client would (not) send:
    // no "Expect:" and no "Accept:" of libcurl's, and no cached answers.
    bool hasContentType = false;
    size_t start = 0;
    while (ok && start < headers.size()) {
        size_t end = headers.find("\r\n", start);
        if (end == std::string::npos) {
            end = headers.size();
        }
        const std::string line = headers.substr(start, end - start);
        if (!line.empty()) {
            hasContentType = hasContentType || QLPLATFORM::AsciiText::StartsWithNoCase(line, "content-type:");
            ok = AddHeader(line);
        }
        start = end + 2;
    }
    for (const char* line : {"Expect:", "Accept:", "Pragma: no-cache", "Cache-Control: no-cache"}) {
        ok = ok && AddHeader(line);
    }
    if (!get && !hasContentType) {
        ok = ok && AddHeader("Content-Type:");
    }
    set(CURLOPT_HTTPHEADER, m_headerList.get());
    return ok;
}

uint32_t CurlHttpTransport::Send(const std::string& headers, const std::string& body)
{
    m_body = body;
    if (!m_easy || !m_multi || !ApplyOptions(headers) ||
        curl_multi_add_handle(m_multi.get(), m_easy.get()) != CURLM_OK) {
        return ERROR_WINHTTP_INTERNAL_ERROR;
    }
    m_added = true;
    auto sent = [this] { return (m_connected && m_uploaded >= static_cast<curl_off_t>(m_body.size())) || m_headDone; };
    Drive(sent);
    return sent() || m_result == CURLE_OK ? 0 : Failure();
}

uint32_t CurlHttpTransport::ReceiveResponse()
{
    Drive([this] { return m_headDone; });
    if (!m_headDone) {
        if (m_result != CURLE_OK) {
            return Failure();
        }
        m_headDone = true; // an answer without a body
    }
    if (!m_proxy.GetHost().empty() && GetStatusCode() == 407) {
        return ERROR_WINHTTP_LOGIN_FAILURE;
    }
    return 0;
}

uint32_t CurlHttpTransport::GetStatusCode() const
{
    long status = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    return static_cast<uint32_t>(status);
}

const std::string& CurlHttpTransport::GetRawHeaders() const
{
    return m_rawHeaders;
}

int64_t CurlHttpTransport::GetContentLength() const
{
    curl_off_t length = -1;
    curl_easy_getinfo(m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

uint32_t CurlHttpTransport::QueryDataAvailable(size_t& available)
{
    available = 0;
    if (Unread() == 0 && m_paused) {
        m_paused = false;
        curl_easy_pause(m_easy.get(), CURLPAUSE_CONT); // may hand over the held block at once
    }
    Drive([this] { return Unread() > 0; });
    if (Unread() == 0 && m_result != CURLE_OK) {
        return Failure();
    }
    available = Unread();
    return 0;
}

uint32_t CurlHttpTransport::ReadData(unsigned char* buffer, size_t size, size_t& read)
{
    read = std::min(size, Unread());
    std::memcpy(buffer, m_block.data() + m_blockOffset, read);
    m_blockOffset += read;
    if (Unread() == 0) {
        m_block.clear();
        m_blockOffset = 0;
    }
    return 0;
}

// Moves the transfer on until done() holds or it ends. Once connected, a
// transfer that moves no byte for the time-out ends as timed out; the clock
// starts afresh with every call, as a wait of the caller's starts there.
template <typename Done>
void CurlHttpTransport::Drive(Done done)
{
    m_lastProgress = Clock::now();
    while (!done() && !m_finished) {
        if (m_connected && Clock::now() - m_lastProgress >= std::chrono::milliseconds(m_timeoutMs)) {
            m_finished = true;
            m_result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        int running = 0;
        const CURLMcode performed = curl_multi_perform(m_multi.get(), &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                m_finished = true;
                m_result = message->data.result;
            }
        }
        if (!m_finished && (performed != CURLM_OK || running == 0)) {
            m_finished = true;
            m_result = CURLE_FAILED_INIT;
        }
        if (!done() && !m_finished) {
            curl_multi_poll(m_multi.get(), nullptr, 0, kPollSliceMs, nullptr);
        }
    }
}

uint32_t CurlHttpTransport::Failure() const
{
    long connectStatus = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    if (connectStatus == 407) {
        return ERROR_WINHTTP_LOGIN_FAILURE;
    }
    Log(LOG_DEBUG, LogRecord("HTTP transfer failed.")
                       .Add("curl", static_cast<int>(m_result))
                       .Add("reason", curl_easy_strerror(m_result))
                       .Add("thread", LogRecord::ThreadId::Current()));
    return WinHttpErrorFor(m_result);
}

uint32_t CurlHttpTransport::WinHttpErrorFor(CURLcode result)
{
    switch (result) {
    case CURLE_OK:
        return 0;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_WINHTTP_TIMEOUT;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return ERROR_WINHTTP_CONNECTION_ERROR;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
        return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return ERROR_WINHTTP_SECURE_FAILURE;
    default:
        return ERROR_WINHTTP_INTERNAL_ERROR;
    }
}

int CurlHttpTransport::OnConnected(void* self, char*, char*, int, int)
{
    auto* transport = static_cast<CurlHttpTransport*>(self);
    transport->m_connected = true;
    transport->m_lastProgress = Clock::now();
    return CURL_PREREQFUNC_OK;
}

int CurlHttpTransport::OnProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto* transport = static_cast<CurlHttpTransport*>(self);
    if (downloaded != transport->m_downloaded || uploaded != transport->m_uploaded) {
        transport->m_lastProgress = Clock::now();
    }
    transport->m_downloaded = downloaded;
    transport->m_uploaded = uploaded;
    return 0;
}

size_t CurlHttpTransport::OnHeader(char* data, size_t size, size_t count, void* self)
{
    auto* transport = static_cast<CurlHttpTransport*>(self);
    const size_t bytes = size * count;
    transport->m_lastProgress = Clock::now();
    // Each status line starts a new head: only the final answer's is kept.
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        transport->m_rawHeaders.clear();
    }
    if (bytes > kMaxHeadBytes - transport->m_rawHeaders.size()) {
        return 0; // an oversized head ends the transfer
    }
    try {
        transport->m_rawHeaders.append(data, bytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return bytes;
}

size_t CurlHttpTransport::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* transport = static_cast<CurlHttpTransport*>(self);
    const size_t bytes = size * count;
    transport->m_lastProgress = Clock::now();
    transport->m_headDone = true;
    if (transport->Unread() > 0) {
        transport->m_paused = true; // libcurl keeps this block until the reader asks again
        return CURL_WRITEFUNC_PAUSE;
    }
    try {
        transport->m_block.assign(data, data + bytes);
    } catch (const std::bad_alloc&) {
        return CURL_WRITEFUNC_ERROR;
    }
    transport->m_blockOffset = 0;
    return bytes;
}

} // namespace QLCOMMON
