#pragma once
#include <cstdint>
#include <string>

namespace QLCOMMON {

// A four-part program version (major.minor.build.revision). The decimal digits of the
// revision carry the release kind (2xxxx release, 1xxxx beta) and, in its tens and
// hundreds, the release number shown in the short form.
class Version {
public:
    virtual ~Version() = default;

    // Takes the running program's file version (the build's version); returns 0.
    virtual uint32_t Init();
    // S_OK, or E_INVALIDARG for anything but four dot-separated decimal numbers that fit
    // 32 signed bits. A bad number stops the parse with the numbers before it stored.
    virtual int32_t Parse(const wchar_t* text);
    // -1, 0 or 1 as this version is lower than, equal to or higher than the other.
    virtual int Compare(const Version& other) const;
    // The four numbers in the order major, minor, build, revision.
    virtual const int32_t* GetParts() const;
    virtual int32_t GetMajor() const;
    virtual int32_t GetMinor() const;
    virtual int32_t GetBuild() const;
    virtual int32_t GetReleaseNumber() const;
    // 2 release, 1 beta, 0 other.
    virtual int32_t GetReleaseType() const;
    // "1.2r34": major, minor, kind letter and release number.
    virtual std::string ToShortString() const;
    // "1.2.3" with "-beta" after a beta.
    virtual std::string ToString() const;
    virtual std::wstring GetText() const;

private:
    enum Part { Major, Minor, Build, Revision, PartCount };

    void SetText();

    std::wstring m_text;
    int32_t m_parts[PartCount] = {};
};

} // namespace QLCOMMON
