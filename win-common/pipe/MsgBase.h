#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "win-common/pipe/MsgHeader.h"

namespace QLCOMMON::SVC_UI_PRTCL {

// A message between the service and the tray program: the header fields and the
// two conversions between the message and its frame.
class MsgBase : public MsgHeader {
public:
    virtual ~MsgBase() = default;

    // Makes the frame, exactly as long as the message, and sets size to that
    // length. False when the message cannot be framed, also when it would be longer
    // than a reader accepts.
    virtual bool Serialize(std::vector<uint8_t>& frame) = 0;

    // Takes the message from a whole received frame, header included; an HRESULT.
    virtual int32_t Deserialize(const std::vector<uint8_t>& frame) = 0;

protected:
    explicit MsgBase(uint32_t messageType);
    MsgBase(const MsgBase&) = default;
    MsgBase& operator=(const MsgBase&) = default;

    // The common part of Deserialize: the frame must be of this message's type and
    // version; then size, version and result are taken from it.
    int32_t TakeHeader(const std::vector<uint8_t>& frame);

    // For messages whose body is a fixed run of int32 values: with a result other
    // than 0 the frame is the header alone.
    bool SerializeFixed(std::vector<uint8_t>& frame, std::initializer_list<int32_t> body);
    // With a result other than 0 the values are left alone; otherwise the frame must
    // be exactly as long as header and values.
    int32_t DeserializeFixed(const std::vector<uint8_t>& frame, std::span<int32_t> body);
};

} // namespace QLCOMMON::SVC_UI_PRTCL
