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

// A database put in another's place: followed by "<new> -> <live>" and the system's reason.
inline const std::string kCannotSwap = "데이터베이스를 바꾸지 못했습니다: ";
// The old database is not under its kept name, but under this one.
inline const std::string kKeptUnderOtherName = "이전 데이터베이스가 다른 이름으로 남아 있습니다: ";

// Why a report to a monitoring service got no answer, as the tray's tool tip shows it after the time.
inline const std::string kHttpTimedOut = "응답 시간 초과";
inline const std::string kHttpCannotConnect = "서버에 연결할 수 없음";
inline const std::string kHttpNameNotFound = "서버 이름을 찾을 수 없음";
inline const std::string kHttpCertificate = "서버 인증서를 확인할 수 없음";
// The secure connection failed as a whole (its certificate, or no protocol both sides speak).
inline const std::string kHttpSecureFailed = "서버와 보안 연결을 맺을 수 없음";
inline const std::string kHttpNoAnswer = "서버가 응답 없이 연결을 끊음";
inline const std::string kHttpAborted = "프로그램을 끝내느라 중단함";
inline const std::string kHttpBadAddress = "주소가 올바르지 않음";
// Followed by the library's own words.
inline const std::string kHttpOther = "통신 오류: ";

} // namespace platform::messages
