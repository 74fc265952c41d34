#pragma once
// The zip writer's own failure texts, shown in a run's box: Korean, followed by the file and the
// system's reason.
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

} // namespace zip::messages
