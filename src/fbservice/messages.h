#pragma once
// The service layer's own failure texts, shown in a run's or a restore's box: Korean, followed by
// the file and the loader's reason. The server's own messages never pass through here.
#include <string>

namespace fbservice::messages {

inline const std::string kLibraryNotLoaded = "Firebird 클라이언트 라이브러리를 불러올 수 없습니다: ";
// Followed by the library's file, ": " and the entry point's name.
inline const std::string kMissingEntryPoint = "Firebird 클라이언트 라이브러리에 필요한 함수가 없습니다: ";
inline const std::string kNoClientLibrary = "Firebird 요청에 클라이언트 라이브러리가 정해지지 않았습니다.";
// Followed by what was too long (one of the names below) and the limit.
inline const std::string kTooLongForService = "Firebird 서비스에 보내기에는 너무 깁니다: ";
inline const std::string kUnreadableReply = "Firebird 서비스의 응답을 읽을 수 없습니다.";
// The interpreted status was empty; followed by its code.
inline const std::string kFirebirdError = "Firebird 오류 ";
inline const std::string kBackupFileCut = "백업 파일이 중간에 끊겨 복원을 마치지 못했습니다: ";
// Followed by gbak's own last line.
inline const std::string kRestoreLastStep = "복원의 마지막 단계: ";

// A request given up after silenceLimit: the service (one of the names below), then the limit.
inline const std::string kServiceSilentAfter = " 서비스가 ";
inline const std::string kServiceSilentEnd = " 동안 출력도 진행도 없어 중단했습니다.";
inline const std::string kBackupService = "백업";
inline const std::string kRestoreService = "복원";
inline const std::string kValidationService = "데이터베이스 검증";
inline const std::string kHeaderService = "데이터베이스 헤더 읽기";
inline const std::string kQueryService = "데이터베이스 조회";
inline const std::string kPropertiesService = "데이터베이스 상태 변경";
// A query whose column is not text (the program's statements cast what they select to VARCHAR).
inline const std::string kQueryColumnNotText = "데이터베이스 조회의 결과를 읽을 수 없습니다.";
// A request whose call to the client library did not return within its limit: the limit, then the
// service (one of the names above). ("Firebird 서버가 5분 동안 응답하지 않아 백업 요청을 중단했습니다.")
inline const std::string kServerSilentBefore = "Firebird 서버가 ";
inline const std::string kServerSilentMiddle = " 동안 응답하지 않아 ";
inline const std::string kServerSilentEnd = " 요청을 중단했습니다.";
// The same given up at once when the program ends: followed by the service and kServerSilentEnd.
inline const std::string kServerAbandonedAtTheEnd = "프로그램을 끝내느라 응답하지 않는 Firebird 서버를 더 기다리지 않고 ";
inline const std::string kMinutes = "분";
inline const std::string kSeconds = "초";
// The validation found errors but the service set no status; followed by its lines.
inline const std::string kValidationErrors = "데이터베이스 검증에서 오류가 나왔습니다: ";
// The header page says the database is not open for use; followed by its attributes.
inline const std::string kDatabaseNotOnline = "데이터베이스가 사용할 수 없는 상태입니다: ";
inline const std::string kNoHeader = "데이터베이스 헤더 정보를 읽지 못했습니다.";

// Followed by what the name is (one of the names below), ": " and the path.
inline const std::string kNotInCodePage =
    "이 시스템의 코드 페이지로 나타낼 수 없는 문자가 있어 Firebird에 이름을 넘길 수 없습니다: ";

inline const std::string kUserName = "사용자 이름";
inline const std::string kPassword = "암호";
inline const std::string kDatabasePath = "데이터베이스 경로";
inline const std::string kBackupFilePath = "백업 파일 경로";
inline const std::string kServiceName = "서비스 이름";
inline const std::string kAttachBlock = "접속 정보";
inline const std::string kStartBlock = "요청 정보";

} // namespace fbservice::messages
