#pragma once
// A restored database put in the live one's place, the live one kept: only once nobody uses it
// (named when someone does), the live file kept under a name that says what it is and never
// deleted, the restored file under the live name, then one attach to see it open for use. At every
// instant the live name holds the old database or the new one. The delivery-agency server's
// database is shut down the standard way first (never by cutting anyone off) and both are online
// after. Runs in a job's work.
#include <chrono>
#include <string>
#include <vector>

#include "fbservice/fbservice.h"
#include "platform/clock.h"

namespace swap_in {

struct Plan {
    std::string liveDatabase;      // program paths
    std::string restoredDatabase;
    bool server = false;           // the delivery-agency profile: its server at host
    std::string host;
    fbservice::ClientLibrary* clientLibrary = nullptr;
    std::string user;
    std::string password;
    std::chrono::seconds silenceLimit = fbservice::kServiceSilenceLimit;
};

// The programs that use the live database now (one of them "" when the system does not name it);
// empty when nobody does. The server's: its monitoring tables' attachments, but this one; the
// store's: the system's account of the file.
std::vector<std::string> users(const Plan& plan);

// The refusal in the user's words: "'POS.exe'이(가) 데이터베이스를 사용 중입니다. 먼저 닫아 주세요."
std::string inUseText(const std::vector<std::string>& programs);

// Where the live database goes: "<its name>_before_<now's stamp>.fdb" beside it, the first free
// ("…_2.fdb"). Program path.
std::string keptName(const std::string& liveDatabase, const platform::LocalTime& now);

// Puts the restored database in the live one's place; returns the name the old one keeps.
// Throws platform::Error: the refusal (inUseText) while anybody uses the live database, or what
// failed, after which the live name holds the old database, online.
std::string swapIn(const Plan& plan, const platform::LocalTime& now);

} // namespace swap_in
