#pragma once
// The zip library's own failure texts, shown in a run's box or as a trial restore's reason:
// Korean, followed by the file and the system's reason.
#include <string>

namespace zip::messages {

inline const std::string kCannotOpen = "파일을 열 수 없습니다: ";
inline const std::string kCannotRead = "파일을 읽을 수 없습니다: ";
inline const std::string kCannotCompress = "파일을 압축할 수 없습니다: ";
inline const std::string kNotRegularFile = "일반 파일이 아니어서 압축할 수 없습니다: ";
inline const std::string kChangedWhileCompressed = "압축하는 동안 파일이 바뀌었습니다: ";
inline const std::string kCannotCreateArchive = "압축 파일을 만들 수 없습니다: ";
inline const std::string kCannotWriteArchive = "압축 파일을 쓸 수 없습니다: ";
inline const std::string kCannotPutArchiveInPlace = "압축 파일을 제 이름으로 바꿀 수 없습니다: ";
inline const std::string kCannotFlushFolder = "압축 파일이 있는 폴더를 디스크에 기록할 수 없습니다: ";

// Reasons that follow a text above when the system gives none.
inline const std::string kOutOfMemory = "메모리가 부족합니다";
inline const std::string kBadEntryName = "압축 항목의 이름이 비어 있거나 너무 깁니다";
inline const std::string kOutgrewBound = "압축된 데이터가 예상한 크기를 넘었습니다";
inline const std::string kAlreadyEnded = "이미 끝났거나 중단된 압축입니다";

// The read-back of a finished archive: the text that leads, then one of the reasons below (some
// followed by the figures found).
inline const std::string kCheckFailed = "압축 파일 검증에 실패했습니다: ";
inline const std::string kCheckEmpty = "파일이 비어 있습니다";
inline const std::string kCheckNotZip = "zip 압축 파일이 아닙니다";
inline const std::string kCheckCut = "파일이 잘렸습니다";
inline const std::string kCheckUnsupported = "지원하지 않는 압축 형식입니다";
inline const std::string kCheckLocalHeader = "압축 항목의 머리가 손상되었습니다";
inline const std::string kCheckEntryName = "압축 항목의 이름이 다릅니다";
inline const std::string kCheckEntryCount = "압축 항목이 하나가 아닙니다";
inline const std::string kCheckBadData = "압축된 데이터가 손상되었습니다";
inline const std::string kCheckDataLength = "압축된 데이터의 길이가 기록된 크기와 다릅니다";
inline const std::string kCheckSize = "풀어낸 데이터의 크기가 기록된 크기와 다릅니다";
inline const std::string kCheckCrc = "풀어낸 데이터의 CRC-32가 기록된 값과 다릅니다";
inline const std::string kCheckHeadersDisagree = "압축 항목의 머리와 중앙 디렉터리의 기록이 서로 다릅니다";
inline const std::string kCheckNoEnd = "끝 레코드가 없습니다: 파일이 잘렸거나 뒤에 다른 데이터가 붙었습니다";
inline const std::string kCheckDirectory = "중앙 디렉터리가 손상되었습니다";
inline const std::string kCheckTrailing = "압축 항목 뒤에 알 수 없는 데이터가 있습니다";
inline const std::string kCheckNotWritten = "디스크의 압축 파일이 기록한 내용과 다릅니다";

// The extraction of the entry (extract.h): the text that leads, then the archive's name and one of
// the reasons above, or what kept the file it is unpacked into from being made or written.
inline const std::string kExtractFailed = "압축 파일을 풀 수 없습니다: ";
inline const std::string kCannotWriteTarget = "압축을 푼 파일을 쓸 수 없습니다: ";

} // namespace zip::messages
