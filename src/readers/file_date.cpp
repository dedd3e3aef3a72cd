#include "lumera/files/file_date.h"

#include "readers/reader_text.h"

namespace Corvane::Lumera {

std::string FileDate::Text() const {
    return ReaderFormat("%04d-%02d-%02d %02d:%02d:%02d", int{year}, int{month}, int{day}, int{hour},
                        int{minute}, int{second});
}

}  // namespace Corvane::Lumera
