#include "support/system_words.h"

namespace Corvane::Lumera::Testing {

std::string NoSuchFileWords() { return "No such file or directory"; }

}  // namespace Corvane::Lumera::Testing
