#pragma once
// Every text the program shows, in one place: captions, list items, the log's event texts, the
// message boxes and their titles. The program speaks Korean to its users; these texts are what
// they see and are kept exactly as they are.
#include <string_view>

namespace texts {

// The window.
inline constexpr std::string_view kWindowCaption = "(주)Vorun 백업 유틸리티";
inline constexpr std::string_view kTitleStrip = "          (주)Vorun 자동 백업 유틸리티";
inline constexpr std::string_view kHide = "_";
inline constexpr std::string_view kClose = "X";

// Labels.
inline constexpr std::string_view kScheduleLabel = "백업주기";
inline constexpr std::string_view kDatabaseLabel = "데이터베이스";
inline constexpr std::string_view kDriveLabel = "백업경로";
inline constexpr std::string_view kDriveHint = "실제 백업 파일이 저장될 드라이브를 선택하고 설정저장하세요.";
inline constexpr std::string_view kCloudHint = "로컬디스크,외장하드 또는 클라우드 드라이브를 모두 지원합니다.";

// List items, in their order: the stored settings keep their indexes.
inline constexpr std::string_view kProfileDelivery = "배달대행";
inline constexpr std::string_view kProfileStore = "Vorun업소";
inline constexpr std::string_view kScheduleItems[] = {"백업안함",  "30분마다",  "1시간마다",
                                                     "2시간마다", "3시간마다", "4시간마다"};

// Buttons and check boxes.
inline constexpr std::string_view kBackupNow = "지금백업";
inline constexpr std::string_view kSave = "설정저장";
inline constexpr std::string_view kRestore = "복원실행";
inline constexpr std::string_view kStartInTray = "실행시 트레이아이콘으로 실행";
inline constexpr std::string_view kQuietHours = "18~22까지 자동백업을 하지 않음";

// The tray icon.
inline constexpr std::string_view kTrayHint = "(주)Vorun 백업 유틸리티";
inline constexpr std::string_view kBalloonTitle = "(주)Vorun 백업 유틸리티";
inline constexpr std::string_view kBalloonText = "프로그램을 보시려면 더블클릭하세요.";

// Activity log events (after the time stamp).
inline constexpr std::string_view kLogBackupStarted = ">백업시작";
inline constexpr std::string_view kLogBackupFinished = ">백업완료";
inline constexpr std::string_view kLogRestoreStarted = ">복원시작";
inline constexpr std::string_view kLogRestoreFinished = ">복원완료";
// The archive's copy in the second destination: made; not made, followed by the reason.
inline constexpr std::string_view kLogSecondCopied = ">두 번째 위치 복사완료";
inline constexpr std::string_view kLogSecondCopyFailed = ">두 번째 백업 위치에 복사하지 못했습니다: ";
// A sweep left an archive older than its cut-off, one of the newest of its database or the newest
// good one; after it, the archive's path.
inline constexpr std::string_view kLogOldArchiveKept = ">보관 기간이 지났지만 최근 백업이라 남겨 두었습니다: ";

// Message boxes: titles, then texts.
inline constexpr std::string_view kBackupFailedTitle = "압축실패";
inline constexpr std::string_view kRestoreFailedTitle = "복원실패";
inline constexpr std::string_view kBusyTitle = "데이터 백업";
inline constexpr std::string_view kBusy = "백업 진행 중입니다.";
// What the system shows when a logoff or a shutdown meets a backup or a restore under way.
inline constexpr std::string_view kEndBlockedByBackup = "백업 중입니다. 잠시 기다려 주세요.";
inline constexpr std::string_view kEndBlockedByRestore = "복원 중입니다. 잠시 기다려 주세요.";
inline constexpr std::string_view kEndBlockedByTrial = "복원 검증 중입니다. 잠시 기다려 주세요.";
inline constexpr std::string_view kRestoreSourceMissing = "복원파일 원본이 없거나 원본의 규칙이 일치하지 않습니다.";
// A run refused for want of room in the backup folder, before it wrote anything: after the drive
// ("D:") or the folder, the space needed, then after kSpaceFree the space free. ("C: 드라이브의 여유
// 공간이 부족하여 백업하지 않았습니다. 필요한 공간: 약 1.3 GB, 남은 공간: 800 MB")
inline constexpr std::string_view kSpaceShortOnDrive = " 드라이브의 여유 공간이 부족하여 백업하지 않았습니다. 필요한 공간: 약 ";
inline constexpr std::string_view kSpaceShortInFolder = " 폴더의 여유 공간이 부족하여 백업하지 않았습니다. 필요한 공간: 약 ";
inline constexpr std::string_view kSpaceFree = ", 남은 공간: ";
// The same for the store database's copy, made beside the database before its backup, and for the
// daily trial's scratch restore: each leaves the room the shop's own database grows in.
inline constexpr std::string_view kCopySpaceShortOnDrive =
    " 드라이브의 여유 공간이 부족하여 데이터베이스 사본을 만들지 않았습니다. 필요한 공간: 약 ";
inline constexpr std::string_view kCopySpaceShortInFolder =
    " 폴더의 여유 공간이 부족하여 데이터베이스 사본을 만들지 않았습니다. 필요한 공간: 약 ";
inline constexpr std::string_view kTrialSpaceShortOnDrive = " 드라이브의 여유 공간이 부족하여 복원 검증을 하지 않았습니다. 필요한 공간: 약 ";
inline constexpr std::string_view kTrialSpaceShortInFolder = " 폴더의 여유 공간이 부족하여 복원 검증을 하지 않았습니다. 필요한 공간: 약 ";
inline constexpr std::string_view kRestoreSpaceShortOnDrive = " 드라이브의 여유 공간이 부족하여 복원하지 않았습니다. 필요한 공간: 약 ";
inline constexpr std::string_view kRestoreSpaceShortInFolder = " 폴더의 여유 공간이 부족하여 복원하지 않았습니다. 필요한 공간: 약 ";
inline constexpr std::string_view kUnknownFailure = "알 수 없는 오류가 발생했습니다.";
// Followed by the path.
inline constexpr std::string_view kRestoreSourceNotAFile = "복원파일 원본이 일반 파일이 아닙니다: ";
inline constexpr std::string_view kRestoreTargetExists = "복원할 데이터베이스가 이미 있어 덮어쓰지 않습니다: ";
// A restore of a restore point that the user cancelled: nothing of it was left.
inline constexpr std::string_view kRestoreCancelled = "복원을 취소했습니다.";
// The swap refused while someone uses the live database: after the programs' names
// ("'POS.exe'"), or on its own when the system names none.
inline constexpr std::string_view kDatabaseInUseBy = "이(가) 데이터베이스를 사용 중입니다. 먼저 닫아 주세요.";
inline constexpr std::string_view kDatabaseInUseByOther = "다른 프로그램이 데이터베이스를 사용 중입니다. 먼저 닫아 주세요.";
// The swap was made but the database under the live name does not open for use: its reason, then
// where the old one is kept.
inline constexpr std::string_view kSwappedButNotOpen = "데이터베이스를 바꿨지만 열어 쓸 수 없습니다: ";
inline constexpr std::string_view kSwappedKeptAt = " (이전 파일: ";
// Every name of the restored database's form is taken; followed by the first.
inline constexpr std::string_view kRestoreNoFreeName = "복원할 데이터베이스의 이름을 정할 수 없습니다: ";

// The tray's account of the backups (its tool tip, after the hint), and the balloon of a run that
// failed while the window was hidden. Times are "YY-MM-DD HH:MM".
inline constexpr std::string_view kHealthGood = "백업 상태: 정상";
inline constexpr std::string_view kHealthFailed = "백업 상태: 실패";
inline constexpr std::string_view kHealthStale = "백업 상태: 오래됨 (최근 백업이 없습니다)";
// Followed by the time and the size.
inline constexpr std::string_view kLastGoodArchive = "마지막 백업 ";
// Followed by the time, ": " and the short reason.
inline constexpr std::string_view kLastFailure = "백업 실패 ";
// Followed by the time.
inline constexpr std::string_view kTrialPassed = "복원검증 정상 ";
// Followed by the time, ": " and the short reason.
inline constexpr std::string_view kTrialFailed = "복원검증 실패 ";
inline constexpr std::string_view kFailureBalloonTitle = "백업 실패";
// The last copy to the second destination: "두 번째 위치: <time> 복사됨", or after the time, ": "
// and the short reason.
inline constexpr std::string_view kSecondCopiedBefore = "두 번째 위치: ";
inline constexpr std::string_view kSecondCopiedAfter = " 복사됨";
inline constexpr std::string_view kSecondCopyFailed = "두 번째 위치 복사 실패 ";

// The tray icon's menu (the right button): the second destination as it stands, followed by its
// folder or kSecondNone; its picker (and the picker's title); turning it off.
inline constexpr std::string_view kMenuSecondDestination = "두 번째 백업 위치: ";
inline constexpr std::string_view kMenuSecondNone = "없음";
inline constexpr std::string_view kMenuChooseSecond = "두 번째 백업 위치 지정...";
inline constexpr std::string_view kMenuTurnOffSecond = "두 번째 백업 위치 끄기";
inline constexpr std::string_view kChooseSecondTitle = "두 번째 백업 위치 선택";
// Why a copy to the second destination was not made: its folder is not there (a drive not
// plugged in, a share not reachable); followed by the folder.
inline constexpr std::string_view kSecondFolderMissing = "폴더가 없습니다: ";
// Why a copy was not made, each followed by the folder or the file.
inline constexpr std::string_view kSecondIsTheBackupFolder = "두 번째 백업 위치가 백업 폴더와 같은 곳입니다: ";
// The picker's choice refused, in a box under the picker's title.
inline constexpr std::string_view kSecondIsTheBackupFolderRefused = "백업 폴더와 같은 곳은 두 번째 백업 위치로 정할 수 없습니다.";
inline constexpr std::string_view kSecondNameTaken = "두 번째 백업 위치에 이름이 같은 다른 파일이 있어 덮어쓰지 않았습니다: ";

// What a good run reports to the monitoring service, each on a line of its own.
inline constexpr std::string_view kReportArchive = "백업 파일: ";
inline constexpr std::string_view kReportDuration = "걸린 시간: ";
inline constexpr std::string_view kReportSecondCopied = "두 번째 위치: 복사됨";
inline constexpr std::string_view kReportSecondNotCopied = "두 번째 위치: 복사하지 못함";
// What a good trial restore reports, followed by the archive's name.
inline constexpr std::string_view kReportTrialPassed = "복원검증 정상: ";
// What a failed one reports, before its reason.
inline constexpr std::string_view kReportTrialFailed = "복원검증 실패: ";
inline constexpr std::string_view kReportTestText = "vorun_backup 시험 알림";

// The tray icon's menu: the restore window, and the guide beside the program.
inline constexpr std::string_view kMenuRestorePoints = "보관본에서 복원...";
inline constexpr std::string_view kMenuGuide = "도움말";
inline constexpr std::string_view kGuideMissing = "도움말을 열 수 없습니다: ";

// The restore window: a restore point chosen from the list, restored beside the live database,
// then put in its place.
inline constexpr std::string_view kRestorePointsCaption = "보관본에서 복원";
inline constexpr std::string_view kRestorePointsHeading = "복원할 보관본 (최신순)";
inline constexpr std::string_view kPointRestoreButton = "복원";
inline constexpr std::string_view kSwapButton = "바꾸기";
inline constexpr std::string_view kCancelButton = "취소";
inline constexpr std::string_view kCloseButton = "닫기";
// Where a restore lands, followed by the live database's folder.
inline constexpr std::string_view kRestorePointsWhere = "복원 위치: ";
inline constexpr std::string_view kRestorePointsReading = "보관본을 찾는 중입니다...";
inline constexpr std::string_view kRestorePointsNone = "이 데이터베이스의 보관본이 없습니다.";
inline constexpr std::string_view kRestorePointsHint =
    "보관본을 고르고 [복원]을 누르세요. 새 데이터베이스로 복원하며 지금 쓰는 데이터베이스는 그대로 둡니다.";
// The stages of a restore under way; unpacking and restoring are followed by what is known.
inline constexpr std::string_view kStageWaitingForRun = "백업이 끝나면 복원을 시작합니다.";
inline constexpr std::string_view kStageUnpacking = "압축을 푸는 중: ";
inline constexpr std::string_view kStageRestoring = "복원하는 중: ";
inline constexpr std::string_view kStageChecking = "복원한 데이터베이스를 검증하는 중...";
inline constexpr std::string_view kStageCancelling = "취소하는 중...";
inline constexpr std::string_view kStageSwapping = "지금 쓰는 데이터베이스와 바꾸는 중...";
// A restore that passed its checks: followed by the new database's name, then kPointRestoredNext.
inline constexpr std::string_view kPointRestored = "복원과 검증을 마쳤습니다: ";
inline constexpr std::string_view kPointRestoredNext =
    "\n[바꾸기]를 누르면 이 데이터베이스를 지금 쓰는 자리에 놓습니다. 지금 파일은 지우지 않고 남겨 둡니다.";
// The swap done: followed by the name the old database keeps.
inline constexpr std::string_view kSwapped = "바꾸기를 마쳤습니다. 이전 파일: ";
// The log's lines: ">복원완료 <new database>", ">교체완료 (이전 파일: <old database>)".
inline constexpr std::string_view kLogSwappedBefore = ">교체완료 (이전 파일: ";
inline constexpr std::string_view kLogSwappedAfter = ")";

// The tray icon's menu: the reports to a monitoring service, the address as it may be shown (its
// host) or kMenuSecondNone; setting it (the box's title and prompt), turning it off, the test.
inline constexpr std::string_view kMenuReport = "원격 알림: ";
inline constexpr std::string_view kMenuSetReport = "원격 알림 주소 지정...";
inline constexpr std::string_view kMenuTurnOffReport = "원격 알림 끄기";
inline constexpr std::string_view kMenuTestReport = "시험 보내기";
inline constexpr std::string_view kReportTitle = "원격 알림";
inline constexpr std::string_view kReportPrompt =
    "백업 결과를 알릴 Healthchecks 검사 주소나 Uptime Kuma 푸시 주소를 붙여 넣으세요.\n"
    "(예: https://hc-ping.com/... 또는 https://.../api/push/...)";
inline constexpr std::string_view kReportAddressRefused =
    "원격 알림 주소로 쓸 수 없습니다. Healthchecks 검사 주소(https://hc-ping.com/...)나 Uptime Kuma 푸시 "
    "주소(https://.../api/push/...)를 넣어 주세요.";
inline constexpr std::string_view kReportAddressNotStored = "원격 알림 주소를 저장하지 못했습니다.";
// The test's answer in a box: followed by the address as it may be shown, or by the reason.
inline constexpr std::string_view kReportTestArrived = "시험 알림이 도착했습니다: ";
inline constexpr std::string_view kReportTestFailed = "시험 알림을 보내지 못했습니다: ";
// The tray's tool tip: "원격 알림 14:30 전송됨", or after the time ": " and the reason.
inline constexpr std::string_view kReportSentBefore = "원격 알림 ";
inline constexpr std::string_view kReportSentAfter = " 전송됨";
inline constexpr std::string_view kReportFailed = "원격 알림 실패 ";

// Why a trial restore of the newest archive failed when no scratch folder could be made for it;
// followed by the folder it was to be made in. (What is wrong with the archive is the zip
// library's own reason.)
inline constexpr std::string_view kScratchFolderFailed = "임시 폴더를 만들 수 없습니다: ";
// Why a trial failed once its restore had ended: Firebird's validation found errors in the
// database the restore made, or that database could not be opened and read for use. Followed by
// the service's own message.
inline constexpr std::string_view kTrialValidationFailed = "복원한 데이터베이스가 검증을 통과하지 못했습니다: ";
inline constexpr std::string_view kTrialDatabaseUnreadable = "복원한 데이터베이스를 열어 읽을 수 없습니다: ";
// A restore that could not activate every index: around the count of those left inactive.
inline constexpr std::string_view kInactiveIndexesBefore = "복원한 데이터베이스에 쓰이지 않는(비활성) 인덱스가 ";
inline constexpr std::string_view kInactiveIndexesAfter = "개 남아 있습니다.";

} // namespace texts
