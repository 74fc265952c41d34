#pragma once
// The platform layer's own failure texts, shown to the user in a run's or a restore's box: Korean,
// followed by the path and the system's reason.
#include <string>

namespace platform::messages {

inline const std::string kCannotCopy = "데이터베이스 사본을 만들 수 없습니다: ";
inline const std::string kSourceKeptChanging =
    "데이터베이스 파일이 복사하는 동안 계속 바뀌어 온전한 사본을 만들지 못했습니다. 잠시 후 다시 시도하세요: ";
inline const std::string kCannotCreate = "파일을 만들 수 없습니다: ";
inline const std::string kCannotRename = "파일 이름을 바꿀 수 없습니다: ";
inline const std::string kCannotWrite = "파일을 쓸 수 없습니다: ";
inline const std::string kCannotRead = "파일을 읽을 수 없습니다: ";
// A copy whose bytes, read back from the disk, are not the original's; followed by the copy's name.
inline const std::string kCopyDiffers = "복사한 파일이 원본과 다릅니다: ";
inline const std::string kCannotReadTime = "파일의 수정 시각을 읽을 수 없습니다: ";
inline const std::string kLibraryWithoutName = "이름이 없는 라이브러리는 불러올 수 없습니다";
inline const std::string kCannotLoadLibrary = "라이브러리를 불러올 수 없습니다: ";
inline const std::string kNoProgramFolder = "프로그램이 있는 폴더를 찾을 수 없습니다";
inline const std::string kNoTerminationPipe = "종료 신호를 받을 준비를 할 수 없습니다";

} // namespace platform::messages
