#include "files/dsf_file.h"

#include <algorithm>
#include <cstring>

#include "files/dsf_codes.h"
#include "formats/wire_records.h"

namespace Corvane::Lumera {

namespace {

// Copies a three-letter tag and its terminator.
void SetTag(char (&dst)[4], const char* tag) {
    std::memcpy(dst, tag, std::min(std::strlen(tag), sizeof dst - 1));
}

}  // namespace

bool DsfFile::Open(const PathBuilder& name, const char* kind, int32_t index, OutputFile::Folders folders) {
    if (!name.Ok() || !m_Out.Open(name.Text(), name.HostFolderLength(), OutputFile::Mode::Write, folders)) {
        return false;
    }
    m_Out.HashContent();
    auto hdr = Zeroed<strDsfFileHdr>();
    SetTag(hdr.magic, "DSF");
    hdr.version = kDsfVersion;
    SetTag(hdr.kind, kind);
    hdr.index = index;
    return m_Out.Put(hdr);
}

bool DsfFile::Block(const char* tag, int32_t length) {
    auto hdr = Zeroed<strDsfBlockHdr>();
    SetTag(hdr.tag, tag);
    hdr.length = length;
    return m_Out.Put(hdr);
}

bool DsfFile::Point(const strDsfPntHdr& point) {
    return Block(kDsfTagPnt, kLengthOf<strDsfPntHdr>) && m_Out.Put(point);
}

bool DsfFile::FinishWithDate(uint32_t date) {
    auto fecha = Zeroed<strDsfFecha>();
    LmrFechaToDsfFecha(&fecha, date);
    return Block(kDsfTagFch, kLengthOf<strDsfFecha>) && m_Out.Put(fecha) && m_Out.Close();
}

}  // namespace Corvane::Lumera
