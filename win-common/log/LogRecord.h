#pragma once
// A diagnostic line under construction: a message, items ("key : value", joined by
// TAB) and, for errors, a reference code. Built as a temporary and logged in one
// expression, for example
//   Log(LOG_ERROR, LogRecord("Connect failed.").AddCaller(this).Add("err", LogRecord::ErrorNumber{e}));

#include <cstdint>
#include <string>

namespace QLCOMMON {

class LogRecord {
public:
    // A thread id, written "0x" and upper-case hexadecimal.
    struct ThreadId {
        uint64_t value;
        static ThreadId Current(); // the kernel's id of the calling thread
    };
    // A Windows-style error number, written "0x" and lower-case hexadecimal.
    struct ErrorNumber {
        uint32_t value;
    };

    LogRecord() = default;
    explicit LogRecord(const char* message);
    explicit LogRecord(const std::string& message);
    explicit LogRecord(const std::wstring& message);
    explicit LogRecord(const wchar_t* message);

    LogRecord& SetMessageId(const char* code);
    LogRecord& SetMessage(const std::string& text);
    // Replaces every item and takes them out of the message again.
    LogRecord& SetItems(const std::string& text);

    LogRecord& Add(const char* key, int value);
    LogRecord& Add(const wchar_t* key, int value);
    LogRecord& Add(const char* key, long value);
    LogRecord& Add(const wchar_t* key, long value);
    LogRecord& Add(const char* key, long long value);
    LogRecord& Add(const wchar_t* key, long long value);
    LogRecord& Add(const char* key, unsigned int value);
    LogRecord& Add(const wchar_t* key, unsigned int value);
    LogRecord& Add(const char* key, unsigned long value);
    LogRecord& Add(const wchar_t* key, unsigned long value);
    LogRecord& Add(const char* key, unsigned long long value);
    LogRecord& Add(const char* key, bool value);
    LogRecord& Add(const char* key, float value);
    LogRecord& Add(const char* key, const void* pointer);
    LogRecord& Add(const char* key, ThreadId id);
    LogRecord& Add(const char* key, ErrorNumber err);
    LogRecord& Add(const wchar_t* key, const std::wstring& text);
    LogRecord& Add(const wchar_t* key, const wchar_t* text);
    LogRecord& Add(const char* key, const std::string& text);
    LogRecord& Add(const char* key, const char* text);
    // The item "function" with a qualified method name such as "QLCOMMON::Json::Parse".
    LogRecord& AddFunction(const char* name);
    // The items "this" (the object that logs) and "thread" (the calling thread).
    LogRecord& AddCaller(const void* self);

    // The line: [messageid : "<code>" TAB] message : "<message>" [TAB items].
    std::wstring ToString() const;

    std::wstring message;
    std::wstring items;
    const char* messageId = nullptr; // a shared reference-code constant, not owned
    bool itemsInMessage = false;

private:
    LogRecord& AppendItem(const std::wstring& key, const std::wstring& value);
};

} // namespace QLCOMMON
