#include "support/system_words.h"

#include <windows.h>

#include "platform/file_io.h"

namespace Corvane::Lumera::Testing {

std::string NoSuchFileWords() { return FileErrorText(ERROR_FILE_NOT_FOUND); }

}  // namespace Corvane::Lumera::Testing
