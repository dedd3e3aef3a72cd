#include "memory.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "frame.h"
#include "instrument_map.h"

namespace Corvane::Lumera::Sim {

namespace {

constexpr int64_t kInstrumentEpoch = 946684800;  // 2000-01-01 00:00:00 UTC in Unix seconds
constexpr uint64_t kAddressSpace = uint64_t{1} << 32;

int64_t HostInstrumentSeconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count() - kInstrumentEpoch;
}

std::vector<uint8_t> LittleEndian(uint32_t value, std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

void CopyName(char (&field)[12], const char* name) {
    std::memcpy(field, name, std::min(std::strlen(name), sizeof field));
}

}  // namespace

Memory::Memory() {
    for (const Address::Object& object : Address::kObjects) {
        const Access access = object.access == Address::Access::Read    ? Access::Read
                              : object.access == Address::Access::Write ? Access::Write
                                                                        : Access::ReadWrite;
        DefineSmall(object.address, object.size, access);
    }

    SlaveID id = Zeroed<SlaveID>();
    id.maxData = 502;
    CopyName(id.hardwareName, "LMR-SIM");
    id.hardwareVersion = 3;
    CopyName(id.firmwareName, "SIMFW");
    id.firmwareVersion = 30;
    id.serialNumber = 12345;
    SetIdentity(id);
    SetBattery(80, 4100);
    SetRecorderFormat(11);
    SetRecorderContents(0);
}

Memory::Guard Memory::Lock() const { return Guard(mutex_); }

// ---- Small objects ----

std::optional<uint32_t> Memory::SmallSize(uint32_t address) const {
    Guard g(mutex_);
    const auto it = small_.find(address);
    if (it == small_.end()) return std::nullopt;
    return static_cast<uint32_t>(it->second.bytes.size());
}

void Memory::DefineSmall(uint32_t address, uint32_t size, Access hostAccess) {
    Guard g(mutex_);
    small_[address] = Small{std::vector<uint8_t>(size), hostAccess};
}

bool Memory::SetSmall(uint32_t address, std::span<const uint8_t> bytes) {
    Guard g(mutex_);
    const auto it = small_.find(address);
    if (it == small_.end() || it->second.bytes.size() != bytes.size()) return false;
    if (address == Address::Clock) {
        SetClock(GetU32(bytes, 0));
        return true;
    }
    std::copy(bytes.begin(), bytes.end(), it->second.bytes.begin());
    return true;
}

std::vector<uint8_t> Memory::GetSmall(uint32_t address) const {
    Guard g(mutex_);
    if (address == Address::Clock) return LittleEndian(Clock(), Address::kSize_Clock);
    const auto it = small_.find(address);
    return it == small_.end() ? std::vector<uint8_t>{} : it->second.bytes;
}

void Memory::SetIdentity(const SlaveID& id) { SetObject(Address::Identity, id); }
SlaveID Memory::Identity() const { return GetObject<SlaveID>(Address::Identity); }

void Memory::SetBattery(uint16_t carga, uint16_t tension) {
    strBatSts battery = Zeroed<strBatSts>();
    battery.carga = carga;
    battery.tension = tension;
    SetObject(Address::Battery, battery);
}
strBatSts Memory::Battery() const { return GetObject<strBatSts>(Address::Battery); }

void Memory::SetClockOffset(int64_t seconds) {
    Guard g(mutex_);
    clockOffset_ = seconds;
}

int64_t Memory::ClockOffset() const {
    Guard g(mutex_);
    return clockOffset_;
}

void Memory::SetClock(uint32_t instrumentSeconds) {
    Guard g(mutex_);
    clockOffset_ = int64_t{instrumentSeconds} - HostInstrumentSeconds();
}

uint32_t Memory::Clock() const {
    Guard g(mutex_);
    // The count wraps like the instrument's 32-bit register.
    return static_cast<uint32_t>(static_cast<uint64_t>(HostInstrumentSeconds() + clockOffset_));
}

uint16_t Memory::Word(uint32_t address) const {
    const std::vector<uint8_t> bytes = GetSmall(address);
    return bytes.size() == 2 ? GetU16(bytes, 0) : uint16_t{0};
}

void Memory::SetWord(uint32_t address, uint16_t value) {
    SetSmall(address, LittleEndian(value, 2));
}

void Memory::SetRecorderFormat(uint16_t value) { SetWord(Address::RecorderFormat, value); }
uint16_t Memory::RecorderFormat() const { return Word(Address::RecorderFormat); }
void Memory::SetRecorderContents(uint16_t value) { SetWord(Address::RecorderContents, value); }
uint16_t Memory::RecorderContents() const { return Word(Address::RecorderContents); }

uint32_t Memory::BitRateRegister() const {
    const std::vector<uint8_t> bytes = GetSmall(Address::BitRate);
    return bytes.size() == 4 ? GetU32(bytes, 0) : 0;
}

// ---- Areas ----

bool Memory::InAreas(uint32_t address, std::size_t length) {
    return address >= kAreaBase && length <= kAddressSpace - address;
}

template <class Fn>
void Memory::ForEachPiece(uint32_t address, std::size_t length, Fn&& fn) {
    std::size_t done = 0;
    while (done < length) {
        const uint64_t at = uint64_t{address} + done;
        const auto page = static_cast<uint32_t>(at / kPageSize);
        const auto offset = static_cast<std::size_t>(at % kPageSize);
        const std::size_t piece = std::min<std::size_t>(kPageSize - offset, length - done);
        fn(page, offset, piece, done);
        done += piece;
    }
}

bool Memory::Read(uint32_t address, std::span<uint8_t> out) const {
    if (!InAreas(address, out.size())) return false;
    Guard g(mutex_);
    ForEachPiece(address, out.size(), [&](uint32_t page, std::size_t offset, std::size_t n,
                                          std::size_t pos) {
        const auto it = pages_.find(page);
        if (it == pages_.end())
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(pos), n, uint8_t{0});
        else
            std::memcpy(out.data() + pos, it->second->data() + offset, n);
    });
    return true;
}

std::vector<uint8_t> Memory::Read(uint32_t address, std::size_t length) const {
    if (!InAreas(address, length)) return {};
    std::vector<uint8_t> bytes(length);
    Read(address, bytes);
    return bytes;
}

bool Memory::Write(uint32_t address, std::span<const uint8_t> data) {
    if (!InAreas(address, data.size())) return false;
    Guard g(mutex_);
    ForEachPiece(address, data.size(), [&](uint32_t page, std::size_t offset, std::size_t n,
                                           std::size_t pos) {
        auto& slot = pages_[page];
        if (!slot) slot = std::make_unique<Page>();  // value-initialised: all zero
        std::memcpy(slot->data() + offset, data.data() + pos, n);
    });
    return true;
}

bool Memory::Fill(uint32_t address, std::size_t length, uint8_t value) {
    if (value == 0) return Clear(address, length);
    if (!InAreas(address, length)) return false;
    Guard g(mutex_);
    ForEachPiece(address, length, [&](uint32_t page, std::size_t offset, std::size_t n,
                                      std::size_t) {
        auto& slot = pages_[page];
        if (!slot) slot = std::make_unique<Page>();
        std::memset(slot->data() + offset, value, n);
    });
    return true;
}

bool Memory::Clear(uint32_t address, std::size_t length) {
    if (!InAreas(address, length)) return false;
    Guard g(mutex_);
    ForEachPiece(address, length, [&](uint32_t page, std::size_t offset, std::size_t n,
                                      std::size_t) {
        const auto it = pages_.find(page);
        if (it == pages_.end()) return;
        if (n == kPageSize)
            pages_.erase(it);
        else
            std::memset(it->second->data() + offset, 0, n);
    });
    return true;
}

void Memory::ClearAreas() {
    Guard g(mutex_);
    pages_.clear();
}

std::size_t Memory::PageCount() const {
    Guard g(mutex_);
    return pages_.size();
}

// ---- The host's side ----

bool Memory::Accepts(uint16_t comando, uint32_t address, uint16_t count) const {
    if (comando != kRead && comando != kWrite) return false;
    Guard g(mutex_);
    if (IsSmall(address)) {
        const auto it = small_.find(address);
        if (it == small_.end() || it->second.bytes.size() != count) return false;
        const Access need = comando == kRead ? Access::Read : Access::Write;
        return (static_cast<uint8_t>(it->second.access) & static_cast<uint8_t>(need)) != 0;
    }
    const int16_t maxData = Identity().maxData;
    return InAreas(address, count) && maxData >= 0 && count <= static_cast<uint16_t>(maxData);
}

std::vector<uint8_t> Memory::HostRead(uint32_t address, uint16_t count) {
    std::vector<ReadHook> hooks;
    {
        Guard g(mutex_);
        for (const auto& [id, hook] : readHooks_) hooks.push_back(hook);
    }
    for (const auto& hook : hooks) hook(address, count);
    std::vector<uint8_t> bytes = IsSmall(address) ? GetSmall(address) : Read(address, count);
    bytes.resize(count);  // a hook may have redefined the object; the reply keeps its length
    return bytes;
}

void Memory::HostWrite(uint32_t address, const std::vector<uint8_t>& data) {
    std::vector<WriteHook> hooks;
    {
        Guard g(mutex_);
        if (IsSmall(address))
            SetSmall(address, data);
        else
            Write(address, data);
        for (const auto& [id, hook] : writeHooks_) hooks.push_back(hook);
    }
    for (const auto& hook : hooks) hook(address, data);
}

Memory::HookId Memory::AddWriteHook(WriteHook hook) {
    Guard g(mutex_);
    writeHooks_.emplace(nextHook_, std::move(hook));
    return nextHook_++;
}

Memory::HookId Memory::AddReadHook(ReadHook hook) {
    Guard g(mutex_);
    readHooks_.emplace(nextHook_, std::move(hook));
    return nextHook_++;
}

void Memory::RemoveHook(HookId id) {
    Guard g(mutex_);
    writeHooks_.erase(id);
    readHooks_.erase(id);
}

}  // namespace Corvane::Lumera::Sim
