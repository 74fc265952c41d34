// The read-back of a finished archive. Every byte read once (the data twice only when parts do not
// join up): the entry's local header, its data (inflated as it is read, in parts side by side when
// the writer's hints allow), then everything after it (the central directory and the end records,
// small), which is parsed last and compared with the local header. The layout accepted is the one
// entry a zip writer of ours makes: local header at the start, the data, the central directory
// right after it; anything else is reported, never guessed around.
#include "zip/verify.h"

#include <new>
#include <utility>

#include "platform/paths.h"
#include "zip/deflate.h"
#include "zip/inflate.h"
#include "zip/messages.h"
#include "zip/records.h"
#include "zip/zipio.h"

namespace zip {
namespace detail {
namespace {

VerifiedEntry check(const InputFile& in, const Reading& reading) {
    const std::uint64_t fileSize = in.size();
    if (fileSize == 0) fault(messages::kCheckEmpty);
    Reader r(in);

    // The local header.
    LocalRecord record = parseLocalFixed(r.take(kLocalFixed));
    parseLocalRest(record, r.take(record.nameLength + record.extraLength));
    const EntryFields& local = record.fields;
    if (local.flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagDescriptor))
        fault(messages::kCheckUnsupported, "플래그 " + std::to_string(local.flags));
    if (local.method != kMethodDeflated && local.method != kMethodStored)
        fault(messages::kCheckUnsupported, "압축 방식 " + std::to_string(local.method));
    if (reading.entryName && local.name != *reading.entryName) fault(messages::kCheckEntryName, quoted(local.name));
    const std::uint64_t dataStart = r.position();
    if (local.compressed > fileSize - dataStart || fileSize - dataStart - local.compressed < kEndFixed)
        fault(messages::kCheckCut, "파일 " + bytesText(fileSize) + ", 기록된 압축 데이터 " + bytesText(local.compressed));

    // The data, against what the local header says of it.
    Data data;
    unsigned parts = 1;
    if (!reading.sink && inflateInParts(in, dataStart, local, reading.hints, data, parts))
        r.skip(local.compressed);
    else
        data = local.method == kMethodDeflated ? inflateEntry(r, local.compressed, local.size, reading.sink)
                                               : storedEntry(r, local.compressed, reading.sink);
    if (data.size != local.size)
        fault(messages::kCheckSize, bytesText(data.size) + ", 기록 " + bytesText(local.size));
    if (data.crc != local.crc) fault(messages::kCheckCrc, "계산 " + hex32(data.crc) + ", 기록 " + hex32(local.crc));

    // What follows: the central directory's one record and the end records.
    const std::uint64_t tailStart = r.position();
    const std::uint64_t tailSize = fileSize - tailStart;
    if (tailSize > kMaxTail) fault(messages::kCheckTrailing, bytesText(tailSize));
    const std::string tail = r.take(static_cast<std::size_t>(tailSize));
    if (tail.size() != tailSize) fault(messages::kCheckCut);
    unsigned char probe;
    if (r.read(&probe, 1) != 0) fault(messages::kCheckTrailing, "파일이 읽는 동안 자랐습니다");

    const EndRecords end = parseEndRecords(tail, tailStart);
    if (end.entriesHere != 1 || end.entries != 1) fault(messages::kCheckEntryCount, std::to_string(end.entries) + "개");
    if (end.directoryOffset != tailStart)
        fault(messages::kCheckDirectory,
              "위치 " + std::to_string(end.directoryOffset) + ", 데이터 끝 " + std::to_string(tailStart));
    if (end.directorySize != end.start) fault(messages::kCheckDirectory, "크기 " + bytesText(end.directorySize));

    const CentralRecord central = parseCentralRecord(tail.substr(0, end.start));
    if (central.localOffset != 0) fault(messages::kCheckDirectory, "항목 머리의 위치 " + std::to_string(central.localOffset));
    compareHeaders(local, central.fields);

    return {local.name, local.crc, local.size, local.compressed, parts};
}

} // namespace

VerifiedEntry readArchive(const std::string& nativePath, const std::string& displayName, const Reading& reading) {
    try {
        const InputFile in(nativePath, displayName);
        return check(in, reading);
    } catch (const Fault& f) {
        throw Error(reading.lead + quoted(displayName) + ": " + f.reason);
    } catch (const std::bad_alloc&) {
        throw Error(reading.lead + quoted(displayName) + ": " + messages::kOutOfMemory);
    } catch (const Error& e) {  // it could not be opened or read: the message names it
        throw Error(reading.lead + e.what(), e.code());
    }
}

VerifiedEntry verifyFile(const std::string& nativePath, const std::string& displayName, const std::string& entryName,
                         const PartHints& hints) {
    return readArchive(nativePath, displayName, {messages::kCheckFailed, entryName, hints, {}});
}

std::function<void(const std::string& nativeTemp)> readBackCheck(const Options& options, const std::string& archive,
                                                                 const std::string& entry, const EntryData& data,
                                                                 const std::string& source,
                                                                 std::vector<StreamPoint> points) {
    if (!options.readBack) return {};
    PartHints hints{std::move(points), platform::nativePath(source), threadCount(options)};
    return [archive, entry, data, hints = std::move(hints)](const std::string& nativeTemp) {
        const VerifiedEntry v = verifyFile(nativeTemp, archive, entry, hints);
        // Whole, and the entry that was written: its CRC is the one of the bytes compressed.
        if (v.crc != data.crc || v.size != data.size || v.compressed != data.compressed)
            throw Error(messages::kCheckFailed + quoted(archive) + ": " + messages::kCheckNotWritten + " (CRC-32 " +
                        hex32(v.crc) + "/" + hex32(data.crc) + ", " + bytesText(v.size) + "/" + bytesText(data.size) +
                        ")");
    };
}

} // namespace detail

VerifiedEntry verifyArchive(const std::string& archive, const std::string& entryName) {
    return detail::verifyFile(platform::nativePath(archive), archive, entryName);
}

} // namespace zip
