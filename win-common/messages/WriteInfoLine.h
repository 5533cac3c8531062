#pragma once
// A start or stop line of a connection, a text of the common library's own
// (StrRes): to the log file at INFO, and to the event log as information when
// the service copies such lines there.

namespace QLCOMMON {

void WriteInfoLine(int textId);

} // namespace QLCOMMON
