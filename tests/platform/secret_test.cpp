// Secrets sealed for the user: on Windows, what is sealed opens again for the same user and holds
// no trace of the secret in the clear; a damaged or foreign seal does not open. Linux has no seal:
// nothing is made, nothing opens.
#include <gtest/gtest.h>

#include <string>

#include "platform/secret.h"

namespace {

#ifdef _WIN32

TEST(SealForUser, OpensAgainAndHoldsNothingInTheClear) {
    for (const std::string& secret : {std::string("masterkey"), std::string("비밀 번호 \"quoted\" ; = [ON]"), std::string(3000, 'x')}) {
        const auto sealed = platform::sealForUser(secret);
        ASSERT_TRUE(sealed.has_value());
        EXPECT_EQ(sealed->find(secret), std::string::npos);
        EXPECT_EQ(platform::openSealed(*sealed), secret);
    }
}

TEST(SealForUser, ADamagedOrForeignSealDoesNotOpen) {
    auto sealed = platform::sealForUser("masterkey");
    ASSERT_TRUE(sealed.has_value());
    // Cut short, as a write cut by a crash would leave it.
    EXPECT_FALSE(platform::openSealed(sealed->substr(0, sealed->size() / 2)).has_value());
    EXPECT_FALSE(platform::openSealed("masterkey").has_value());
    EXPECT_FALSE(platform::openSealed("").has_value());
    EXPECT_TRUE(platform::canSealForUser());
}

#else

TEST(SealForUser, ThisSystemHasNoSeal) {
    EXPECT_FALSE(platform::canSealForUser());
    EXPECT_FALSE(platform::sealForUser("masterkey").has_value());
    EXPECT_FALSE(platform::openSealed("masterkey").has_value());
}

#endif

} // namespace
