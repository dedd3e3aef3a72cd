// The English API's results: names and texts.
#include "lumera/Result.h"

namespace Corvane::Lumera {
namespace {

struct Described {
    const char* name;
    const char* text;
};

constexpr Described kResults[] = {
    {"Ok", "done"},
    {"Cancelled", "the job was cancelled"},
    {"LinkFailed", "a transaction with the instrument failed"},
    {"UnknownRecorderFormat", "the recorder holds a layout this library does not read"},
    {"FileFailed", "a file or folder could not be opened, read or written"},
    {"NotARouteFile", "the file is not a route file"},
    {"RecorderEmpty", "the recorder holds nothing"},
    {"Busy", "the recorder is in use by an upload"},
    {"NotOpen", "the instrument is not open"},
    {"DeviceNotPresent", "the device is not present"},
    {"PermissionDenied", "this user may not open the device"},
    {"DeviceBusy", "another process holds the device"},
    {"NotATerminal", "the name is not a serial device"},
    {"DeviceFailed", "the device could not be set up, or failed"},
    {"NoAnswer", "no instrument answered on the device"},
    {"InvalidArgument", "an argument outside what the call takes"},
};

const Described* Find(Result result) {
    const auto i = static_cast<int32_t>(result);
    if (i < 0 || i >= static_cast<int32_t>(sizeof kResults / sizeof kResults[0])) return nullptr;
    return &kResults[i];
}

}  // namespace

const char* ResultName(Result result) {
    const Described* d = Find(result);
    return d != nullptr ? d->name : "Result(?)";
}

const char* ResultText(Result result) {
    const Described* d = Find(result);
    return d != nullptr ? d->text : "an unknown result";
}

}  // namespace Corvane::Lumera
