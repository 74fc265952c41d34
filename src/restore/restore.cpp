// Restore of the fixed backup file next to the program into a new database beside it.
#include <exception>
#include <string>

#include "app/mainu.h"
#include "platform/files.h"

void Tmainf::복원실행Click(void* /*Sender*/) {
    const std::string source = inst.exeDir + "rorodidi.fbk";
    const std::string target = inst.exeDir + "rorodidi.fdb";

    if (!platform::file_exists(source)) {
        shell.MessageBox("복원파일 원본이 없거나 원본의 규칙이 일치하지 않습니다.", "복원실패");
    } else {
        try {
            AdvCircularProgress1.setVisible(true);  // stays disabled: it stands still
            shell.ProcessMessages();
            FDIBRestore1.DriverLink = &FDPhysFBDriverLink1;
            FDPhysFBDriverLink1.Release();
            FDIBRestore1.UserName = "sysdba";
            FDIBRestore1.Password = inst.servicePassword;
            FDIBRestore1.Protocol = fbservice::ipLocal;
            FDIBRestore1.Options = fbservice::roCreate;
            FDIBRestore1.Database = target;
            FDIBRestore1.BackupFiles.push_back(source);
            // Looked at right before the request: a restore run during the message processing
            // above may have made the target, and that one must not be touched.
            const bool targetExisted = platform::file_exists(target);
            try {
                const HourglassScope hourglass(shell);
                FDIBRestore1.Restore();
            } catch (...) {
                FDIBRestore1.BackupFiles.clear();
                // A damaged source can leave a half-built database; it must not look like a
                // restored one. A target that was there before is never ours to delete.
                if (!targetExisted) platform::delete_file(target);
                throw;
            }
            FDIBRestore1.BackupFiles.clear();
        } catch (const std::exception& e) {
            shell.MessageBox(e.what(), "복원실패");
        } catch (...) {
            AdvCircularProgress1.setVisible(false);
            throw;
        }
    }
    AdvCircularProgress1.setVisible(false);
}
