/// @file
/// The one error vocabulary of the English host API (lumera/Instrument.h): every call that can
/// fail returns a Result, which has a name and a sentence for the user.
#pragma once

#include <cstdint>

#include "lumera/Export.h"

namespace Corvane::Lumera {

/// What an Instrument call came to. Ok is 0; the job results keep the values of the facade's
/// EResult (1 to 7), so a stored value reads the same in both; the others say why an
/// Instrument could not do what was asked.
enum class Result : int32_t {
    Ok = 0,                     ///< done
    Cancelled = 1,              ///< the job stopped because its cancel token was set (EResult Cancel)
    LinkFailed = 2,             ///< a transaction with the instrument failed (EResult ComErr)
    UnknownRecorderFormat = 3,  ///< the recorder's layout is one this library does not read (VersionErr)
    FileFailed = 4,             ///< a file or folder could not be opened, read or written (FileErr)
    NotARouteFile = 5,          ///< the file given to the route download is not a route file (FileTypeErr)
    RecorderEmpty = 6,          ///< the recorder holds nothing (FdrEmpty)
    Busy = 7,                   ///< the recorder is in use by an upload (Busy)
    NotOpen = 8,                ///< the Instrument is not open
    DeviceNotPresent = 9,       ///< no device at that name, or no bridge present
    PermissionDenied = 10,      ///< the device may not be opened by this user
    DeviceBusy = 11,            ///< another process holds the device
    NotATerminal = 12,          ///< the name is not a serial device
    DeviceFailed = 13,          ///< the device could not be set up, or failed
    NoAnswer = 14,              ///< the device opened but no instrument answered in time
    InvalidArgument = 15,       ///< an argument outside what the call takes
};

/// The result's name as written here ("Ok", "LinkFailed", ...); "Result(?)" for a value not listed.
/// Never null; the text lives as long as the process.
LUMERA_API const char* ResultName(Result result);

/// One sentence for the user, lower case, without a full stop ("a transaction with the
/// instrument failed"). Never null; the text lives as long as the process.
LUMERA_API const char* ResultText(Result result);

}  // namespace Corvane::Lumera
