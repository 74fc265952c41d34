#pragma once
// Where the program and its data live: the fixed folders and file names the installation and the
// store application agree on, and what the running installation provides.
#include <string>
#include <string_view>

namespace names {

// The store application's folder, which holds the database of either profile.
inline constexpr std::string_view kDatabaseFolder = "c:\\vorun\\";
inline constexpr std::string_view kDeliveryDatabase = "deliver_center.fdb";
inline constexpr std::string_view kStoreDatabase = "vorundb.fdb";
// The store profile backs up a copy of its database, made beside it.
inline constexpr std::string_view kStoreDatabaseCopy = "vorundb_tmp.fdb";
// The part of a database file name that marks the store database (embedded access).
inline constexpr std::string_view kStoreDatabaseMark = "vorundb";
// Archive and backup file names: "<stamp> <base>.zip" holding "<stamp> <base>.fbk".
inline constexpr std::string_view kDeliveryBase = "deliver_center";
inline constexpr std::string_view kStoreBase = "vorundb";
inline constexpr std::string_view kArchiveExtension = ".zip";
inline constexpr std::string_view kBackupExtension = ".fbk";
inline constexpr std::string_view kArchiveMask = "*.zip";

// The backup folder: a drive's letter followed by this.
inline constexpr std::string_view kBackupFolderOnDrive = ":\\VORUN_BACKUP\\";
inline constexpr std::string_view kDefaultBackupFolder = "c:\\VORUN_BACKUP\\";

// The store application's client library, named without and with its extension.
inline constexpr std::string_view kStoreClientLibrary = "C:\\vorun\\fbclient";
inline constexpr std::string_view kStoreClientLibraryFile = "C:\\vorun\\fbclient.dll";

// The service account and the address the delivery-agency server is reached at.
inline constexpr std::string_view kServiceUser = "sysdba";
inline constexpr std::string_view kLoopback = "127.0.0.1";

// Next to the executable: the settings and the restore's source and target.
inline constexpr std::string_view kSettingsFile = "s.ini";
inline constexpr std::string_view kRestoreSource = "rorodidi.fbk";
inline constexpr std::string_view kRestoreTarget = "rorodidi.fdb";
// Next to s.ini on Windows: the service account's password as the installer sealed it for the
// user (never in the clear).
inline constexpr std::string_view kServicePasswordFile = "service_password.sealed";
// The environment variable through which the installer hands that password to the program's
// storing step (never the command line, which other users' tools can read).
inline constexpr std::string_view kServicePasswordHandOver = "VORUN_SERVICE_PASSWORD";
// Or the path of a file that holds it (UTF-8, on its first line): a deployment's, so that the
// password need be on no command line and in no deployment log.
inline constexpr std::string_view kServicePasswordFileHandOver = "VORUN_SERVICE_PASSWORD_FILE";
// Next to s.ini: the address the runs are reported to (a secret: sealed for the user where the
// system seals, else a file only its owner may read), and the environment variable that wins over it.
inline constexpr std::string_view kReportAddressFile = "report_address";
inline constexpr std::string_view kReportAddressVariable = "VORUN_REPORT_URL";
// A restore builds the database under this name beside the target and renames it only once whole.
inline constexpr std::string_view kRestoreScratchSuffix = ".restoring";
// Next to the executable: the guide for the shop (Korean, HTML), opened from the tray icon's menu.
inline constexpr std::string_view kGuideFile = "vorun_backup_guide.html";
// Next to s.ini: the tray's account of the backups (last good archive, last failure, last trial
// restore), so it survives a restart.
inline constexpr std::string_view kHealthRecord = "backup_health.ini";
// The trial restore's scratch folder under the system's temporary folder ("<prefix><random>"), and
// the files in it.
inline constexpr std::string_view kTrialFolderPrefix = "vorun_backup-trial-";
inline constexpr std::string_view kTrialBackupFile = "trial.fbk";
inline constexpr std::string_view kTrialDatabase = "trial.fdb";

// One copy per user logon.
inline constexpr std::string_view kInstanceName = "vorun_backup";

} // namespace names

// What the running installation provides.
struct Installation {
    std::string exeFolder;        // folder of the executable, ending in a separator
    std::string servicePassword;  // password of the service account (ISC_PASSWORD)
    std::string reportAddress = {};  // where the runs are reported (a secret; empty: nowhere)
};
