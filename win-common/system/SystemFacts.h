#pragma once
// What the programs tell the servers about this computer: the operating system,
// the MAC addresses of its physical network adapters, its host name and the
// health of a security provider. Nothing is kept: every call asks afresh, and
// the functions may run on any thread at the same time.

#include <cstdint>
#include <string>
#include <vector>

namespace QLCOMMON {

// type is "Windows"; version reads
//   <NAME> <Win64|Win32> Version <VERSION_ID or BUILD_ID>(Build <kernel release>)
// from os-release and the kernel, for example
//   Debian GNU/Linux Win64 Version 12(Build 6.1.0-18-amd64).
// False, changing neither output, when a part cannot be read.
bool GetOSInfo(std::string& type, std::string& version);

// The addresses ("0A-1B-2C-3D-4E-5F") of the Ethernet-type interfaces backed by
// a device, in interface-index order, leaving out tun/tap interfaces, virtual
// and dial-up addresses and interfaces stacked on another one. False, with the
// list unchanged, when the interface table cannot be read.
bool GetMacAddressList(std::vector<std::wstring>& list);

// Empty when the name cannot be read.
std::wstring GetHostName();

// This system has no security center to ask: health is 1 (not monitored) and
// the result false, as when no provider answers.
bool GetAntivirusState(int32_t provider, int32_t& health);

// True for the six address bytes of a dial-up, VMware host or TAP adapter, and
// for the all-zero address; false for a null pointer.
bool IsVirtualMacAddress(const uint8_t* address);

} // namespace QLCOMMON
