/*
 * Writes the tagged items of the service manager's parameter blocks, refusing a value too long for
 * its length prefix before any byte of it is appended, and putting multi-byte numbers low byte
 * first.
 */
#include "fbservice/request_block.h"

#include "fbservice/fbservice.h"
#include "fbservice/messages.h"

namespace fbservice::spb {

void Block::string1(std::uint8_t tag, std::string_view value, const std::string& what) {
    if (value.size() > 0xFF) throw Error(messages::kTooLongForService + what + " (255바이트 초과)");
    byte(tag);
    byte(static_cast<std::uint8_t>(value.size()));
    bytes_.append(value);
}

void Block::string2(std::uint8_t tag, std::string_view value, const std::string& what) {
    if (value.size() > 0xFFFF) throw Error(messages::kTooLongForService + what + " (65535바이트 초과)");
    byte(tag);
    // Low byte first: a 300-byte path gives 0x2C, then 0x01.
    byte(static_cast<std::uint8_t>(value.size() & 0xFF));
    byte(static_cast<std::uint8_t>(value.size() >> 8));
    bytes_.append(value);
}

void Block::int4(std::uint8_t tag, std::uint32_t value) {
    byte(tag);
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(value >> shift));
}

void Block::wipe() noexcept {
    // volatile keeps the compiler from dropping writes to memory that is about to be freed.
    volatile char* p = bytes_.data();
    for (std::size_t i = 0; i < bytes_.size(); ++i) p[i] = 0;
}

unsigned short blockLength(const std::string& block, const std::string& what) {
    if (block.size() > 0xFFFF) throw Error(messages::kTooLongForService + what + " (65535바이트 초과)");
    return static_cast<unsigned short>(block.size());
}

// At most 2 + 257 + 257 = 516 bytes, which fits the 520 the constructor reserves.
void attachBlock(Block& block, const std::string& user, const std::string& password) {
    block.byte(isc_spb_version);
    block.byte(isc_spb_current_version);
    block.string1(isc_spb_user_name, user, messages::kUserName);
    block.string1(isc_spb_password, password, messages::kPassword);
}

} // namespace fbservice::spb
