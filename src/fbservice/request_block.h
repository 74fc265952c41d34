#pragma once
// Building the parameter blocks a request sends to the service manager; private to fbservice.
#include <cstdint>
#include <string>
#include <string_view>

namespace fbservice::spb {

// Services parameter block tags and the actions' options, as the client library defines them.
constexpr std::uint8_t isc_spb_version = 2;
constexpr std::uint8_t isc_spb_current_version = 2;
constexpr std::uint8_t isc_spb_user_name = 28;
constexpr std::uint8_t isc_spb_password = 29;
constexpr std::uint8_t isc_action_svc_backup = 1;
constexpr std::uint8_t isc_action_svc_restore = 2;
constexpr std::uint8_t isc_action_svc_repair = 3;
constexpr std::uint8_t isc_action_svc_db_stats = 11;
constexpr std::uint32_t isc_spb_rpr_validate_db = 0x01;
constexpr std::uint32_t isc_spb_rpr_full = 0x80;
constexpr std::uint32_t isc_spb_sts_hdr_pages = 0x04;
constexpr std::uint8_t isc_spb_bkp_file = 5;
constexpr std::uint8_t isc_spb_dbname = 106;
constexpr std::uint8_t isc_spb_verbose = 107;
constexpr std::uint8_t isc_spb_options = 108;
constexpr std::uint8_t isc_action_svc_properties = 8;
constexpr std::uint8_t isc_spb_prp_attachments_shutdown = 42;
constexpr std::uint8_t isc_spb_prp_shutdown_mode = 44;
constexpr std::uint8_t isc_spb_prp_online_mode = 45;
constexpr std::uint8_t isc_spb_prp_sm_normal = 0;
constexpr std::uint8_t isc_spb_prp_sm_full = 3;

// A parameter block whose every length is checked as it is written (a length that does not fit
// throws Error naming `what`). The attach block carries the password, so every block is wiped
// before its memory is freed.
class Block {
public:
    Block() { bytes_.reserve(520); }  // room for the attach block, so no stray copy is left by growth
    ~Block() { wipe(); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    void byte(std::uint8_t b) { bytes_ += static_cast<char>(b); }
    void string1(std::uint8_t tag, std::string_view value, const std::string& what);
    void string2(std::uint8_t tag, std::string_view value, const std::string& what);
    void int4(std::uint8_t tag, std::uint32_t value);

    const std::string& bytes() const { return bytes_; }

private:
    void wipe() noexcept;

    std::string bytes_;
};

// The length of a whole block (or a service name) as the calls take it; throws Error past 65535.
unsigned short blockLength(const std::string& block, const std::string& what);

// The attach block: user and password, version 2 so that the service's errors come back as the
// status of a query.
void attachBlock(Block& block, const std::string& user, const std::string& password);

} // namespace fbservice::spb
