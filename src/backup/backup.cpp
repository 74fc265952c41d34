// One backup run: from its busy guard to the dated zip archive in the backup folder.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/mainu.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "zip/zipwriter.h"

namespace {

// Starts compressing the backup file while the service writes it: on two cores the deflate work
// then overlaps the service's instead of doubling the run. The database's size stands in for the
// backup's, unknown until the end. Null when no thread can be started: the archive is then made
// after the request, the ordinary way.
std::unique_ptr<zip::FollowingWriter> followBackupFile(const std::string& archive, const std::string& backupFile,
                                                       const std::string& entry, const std::string& database) {
    std::uintmax_t hint = 0;
    try {
        std::error_code ec;
        hint = std::filesystem::file_size(platform::native_path(database), ec);
        if (ec) hint = 0;
        return std::make_unique<zip::FollowingWriter>(archive, backupFile, entry, hint);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

void Tmainf::지금백업Click(void* /*Sender*/) { RunBackup(); }

void Tmainf::RunBackup() {
    if (backupnow == "1") return;

    RunStartWrite();

    // Names. The store profile backs up a copy of its database; a copy left by a failed run is
    // kept (no overwrite), so this run backs that one up.
    const bool storeCopy = cbx_database.ItemIndex() == 1;
    const std::string name = storeCopy ? "vorundb" : "deliver_center";
    std::string backupFile, archive, entry;
    try {
        if (storeCopy) platform::copy_file_no_overwrite(databasedir + databasefile, databasedir + "vorundb_tmp.fdb");
        const std::string stampA = platform::stamp_yymmddhhmm(clock.now());
        entry = stampA + " " + name + ".fbk";
        backupFile = backupdir + entry;
        const std::string stampB = platform::stamp_yymmddhhmm(clock.now());
        archive = backupdir + stampB + " " + name + ".zip";
    } catch (...) {
        backupFile.clear();
        archive.clear();
    }

    // A backup file of this name (left by a failed run in this minute), or names that could not be
    // formed, end the run quietly.
    if (backupFile.size() <= 4 || platform::file_exists(backupFile)) return;

    backupnow = "1";
    const auto endRun = [this] {
        backupnow = "0";
        AdvCircularProgress1.setEnabled(false);
        AdvCircularProgress1.setVisible(false);
    };
    try {
        AdvCircularProgress1.setVisible(true);
        AdvCircularProgress1.setEnabled(true);
        // Draws the indicator; a run asked for meanwhile stops at the busy guard.
        shell.ProcessMessages();
        serverip = "127.0.0.1";
        try {
            const bool store = StoreProfileChosen();
            if (store) {
                FDPhysFBDriverLink1.VendorLib = "C:\\vorun\\fbclient.dll";
                FDIBBackup1.DriverLink = &FDPhysFBDriverLink1;
                FDIBBackup1.Database = databasedir + "vorundb_tmp.fdb";
                FDIBBackup1.Host = "";
                FDIBBackup1.Protocol = fbservice::ipLocal;
            } else {
                FDIBBackup1.DriverLink = &FDPhysFBDriverLink1;
                FDIBBackup1.Database = databasedir + databasefile;
                FDIBBackup1.Host = serverip;
                FDIBBackup1.Protocol = fbservice::ipTCPIP;
            }
            // The next request loads the client library the settings name now.
            FDPhysFBDriverLink1.Release();
            FDIBBackup1.UserName = "sysdba";
            FDIBBackup1.Password = inst.servicePassword;

            // An archive of the same name (an earlier run in this minute) is not deleted up front:
            // the writer replaces it only once the new archive is whole, so a failing run keeps it.
            FDIBBackup1.BackupFiles.clear();
            FDIBBackup1.BackupFiles.push_back(backupFile);
            {
                // A failing request unwinds through the follower first: its threads stop and its
                // temporary file goes before the box shows the service's message.
                const auto follower = followBackupFile(archive, backupFile, entry, FDIBBackup1.Database);
                {
                    const HourglassScope hourglass(shell);
                    FDIBBackup1.Backup();
                }

                // Written under a temporary name, flushed and renamed: the archive is safely on disk
                // before the backup file and the copy are deleted. The follower checks what it
                // compressed against the finished backup file and compresses it again on any
                // difference.
                if (follower) {
                    follower->finish();
                } else {
                    zip::write_single_entry(archive, backupFile, entry);
                }
            }

            if (store) platform::delete_file(databasedir + "vorundb_tmp.fdb");
            platform::delete_file(backupFile);
        } catch (const std::exception& e) {
            shell.MessageBox(e.what(), "압축실패");
        }
    } catch (...) {
        endRun();
        throw;
    }
    endRun();
}
