#pragma once
// Unpacks the one entry of an archive into a file: the same reading of the archive as the
// read-back and the verifier (verify.h), front to back, the archive read once, with the inflated
// data written out as it is checked, so what one of them accepts the others do too. Memory stays
// flat whatever the entry's size.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zip/verify.h"

namespace zip {

// archive and target are program paths (Windows form or native). The entry may have any name. The
// target is made for its owner only and must not exist (platform::createPrivateFile: nothing that
// stands under its name is used or changed). Throws zip::Error ("압축 파일을 풀 수 없습니다: "
// with the archive's name and the reason in Korean, naming the target when it is the target that
// could not be made or written) when the archive is not exactly one whole entry whose data has the
// CRC-32 and sizes its records give; no target is left then.
VerifiedEntry extractSingleEntry(const std::string& archive, const std::string& target);
// The same, telling `written` the bytes written so far after each piece. What it throws stops the
// unpacking (no target is left) and leaves through here as it is, unless it is a zip::Error.
// asItsFolder: the target is protected as its folder protects what is made there
// (platform::createFolderProtectedFile), for a database server that must read it.
VerifiedEntry extractSingleEntry(const std::string& archive, const std::string& target,
                                 const std::function<void(std::uint64_t written)>& written, bool asItsFolder = false);

// The size the archive's first entry declares for its data when unpacked, read from its local
// header alone (nothing is checked: for judging the room an extraction needs). None when the
// archive cannot be read or does not begin with a local header that a reading accepts.
std::optional<std::uint64_t> declaredEntrySize(const std::string& archive) noexcept;

} // namespace zip
