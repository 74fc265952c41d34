; The Windows installer (NSIS 3, made by scripts/package-windows): both editions inside, the one
; that matches the store's client library installed for the current user.
;   makensis -INPUTCHARSET UTF8 -DSTAGE=<folder with x86_64\ and i686\> -DVERSION=<x.y.z> -DOUTFILE=<setup.exe> packaging/windows/vorun_backup.nsi
;
; Where: %LOCALAPPDATA%\vorun_backup. The program keeps s.ini next to itself, writes it while it
; runs and looks for rorodidi.fbk there, so its folder must be writable by the user who runs it:
; Program Files is not (and the program asks for no elevation, so Windows does not redirect its
; writes). A folder of the user's own needs no administrator to install, matches the program's
; one copy per user logon, and goes with the per-user Start-up entry.
;
; Which edition: a 32-bit Windows can only run the 32-bit one. On a 64-bit Windows the store's
; client library decides, since a 64-bit program cannot load a 32-bit fbclient.dll nor the other
; way round: the machine field of C:\vorun\fbclient.dll's PE header, x86 (0x014C), takes the 32-bit
; edition, anything else, or no file, the 64-bit one.
;
; The installer is a 32-bit program, so that it starts on every Windows. (-DTARGET=amd64-unicode
; makes the same installer as a 64-bit program: the test machine's 64-bit Wine runs no 32-bit
; program, and its tests of the 64-bit choices take that one; it is never shipped.) Nothing it
; touches is redirected for a 32-bit program on a 64-bit Windows: the user's folders, HKCU's
; Uninstall and Run keys, C:\vorun.
;
; An install over a running copy closes it first, waiting for the work under way to end; a silent
; one (/S, an upgrade pushed to the shop) starts it again when it is done, and an install or
; uninstall that fails starts it again whatever the mode, so the schedule does not wait for the
; next logon. It starts as
; the user the installer runs for (the copy's user: the install is per user) and in the state its
; s.ini says (in the tray or not). An install with its pages leaves that to the last page's box.
;
; The delivery-agency profile's service password: a page of its own (skippable: left empty, what
; was stored stays), or with /S one of /SERVICEPASSWORDFILE=<file> (its first line, UTF-8),
; VORUN_SERVICE_PASSWORD in the installer's environment, or /SERVICEPASSWORD=<password> (seen in
; process lists and deployment logs, and no good for a password with a quote or " /" in it). The
; installed program seals it for the user (the data protection API) next to s.ini; the installer
; hands it (or the file's path) over in the environment of that one call, never on its command
; line, and writes it nowhere itself.
;
; The address the runs are reported to (a monitoring service's, a secret as the password is): a
; field on the same page, or /REPORTURL=<url>, so that a chain's deployment sets it with /S. The
; installed program checks it and seals it for the user; the installer hands it over in the
; environment of that one call (VORUN_REPORT_URL), and leaves what was kept when none is given.
;
; The uninstaller removes the program, the uninstaller, the Start-menu and Start-up entries and
; the entry in the list of installed programs, and keeps s.ini, the restore files, the archives
; and everything else; the folder goes only when nothing else is left in it.

Unicode true
!ifndef TARGET
  !define TARGET x86-unicode
!endif
Target ${TARGET}
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "nsDialogs.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

!ifndef STAGE
  !error "STAGE must name the folder that holds x86_64\vorun_backup.exe and i686\vorun_backup.exe"
!endif
!ifndef OUTFILE
  !define OUTFILE "vorun_backup-setup.exe"
!endif
!ifndef VERSION
  !error "VERSION must give the program's version (x.y.z, the project's in CMakeLists.txt)"
!endif

!define CAPTION "(주)Vorun 백업 유틸리티"
!define EXE "vorun_backup.exe"
!define GUIDE "vorun_backup_guide.html"
!define WINDOW_CLASS "vorun_backup.MainWindow"
!define STORE_CLIENT "C:\vorun\fbclient.dll"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vorun_backup"

Name "${CAPTION}"
OutFile "${OUTFILE}"
; The program's own icon (drawn by make_icon.py beside this file; makensis reads paths from this
; file's folder) on the installer and the uninstaller; the shortcuts take it from the program.
!define MUI_ICON "../../src/view_win/vorun_backup.ico"
!define MUI_UNICON "../../src/view_win/vorun_backup.ico"
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1042 "ProductName" "Vorun 백업 유틸리티"
VIAddVersionKey /LANG=1042 "FileDescription" "${CAPTION} 설치"
VIAddVersionKey /LANG=1042 "CompanyName" "(주)Vorun"
VIAddVersionKey /LANG=1042 "LegalCopyright" "(주)Vorun"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductVersion" "${VERSION}"
InstallDir "$LOCALAPPDATA\vorun_backup"
ShowInstDetails show
ShowUninstDetails show

!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
Page custom ServicePasswordPage ServicePasswordLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"
; Windows' Korean interface font, on every Windows since Vista (the language file's Gulim is not).
SetFont /LANG=${LANG_KOREAN} "맑은 고딕" 9

; The running copy of this user, if any, is asked to end as a logoff would (WM_CLOSE, always
; granted), so its program file can be replaced or removed. A backup, a restore or the daily trial
; under way finishes first, which can take many minutes (the program itself ends a request whose
; service has gone silent within five): the installer waits on the process itself, up to
; CLOSE_WAIT_SECONDS, and gives up only then. WasRunning := 1 when there was one.
!define CLOSE_WAIT_SECONDS 1800
Var WasRunning
!macro CLOSE_RUNNING UN
Function ${UN}CloseRunning
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $1 0
  loop:
    FindWindow $0 "${WINDOW_CLASS}"
    ${If} $0 = 0
      Goto done
    ${EndIf}
    ${If} $WasRunning != 1
      DetailPrint "실행 중인 프로그램을 종료합니다. 진행 중인 작업이 있으면 끝날 때까지 기다립니다."
      StrCpy $WasRunning 1
    ${EndIf}
    ; Its process, to wait on (SYNCHRONIZE); without it, the window is looked for again each second.
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r2)'
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r2) p .r2'
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    wait:
      ${If} $2 P<> 0
        System::Call 'kernel32::WaitForSingleObject(p r2, i 1000) i .r3'
      ${Else}
        Sleep 1000
        FindWindow $3 "${WINDOW_CLASS}"
        ${If} $3 = 0
          StrCpy $3 0
        ${Else}
          StrCpy $3 258 ; WAIT_TIMEOUT
        ${EndIf}
      ${EndIf}
      IntOp $1 $1 + 1
      ${If} $3 = 258
      ${AndIf} $1 < ${CLOSE_WAIT_SECONDS}
        IntOp $3 $1 % 60
        ${If} $3 = 0
          DetailPrint "프로그램의 작업이 끝나기를 기다리는 중입니다..."
        ${EndIf}
        Goto wait
      ${EndIf}
    ${If} $2 P<> 0
      System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
    ${If} $1 < ${CLOSE_WAIT_SECONDS}
      Goto loop
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "실행 중인 ${CAPTION}를 종료할 수 없습니다. 프로그램을 닫은 뒤 다시 실행하세요." /SD IDOK
    Abort
  done:
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

; However the install or the uninstall ends, a copy it closed runs again: a failed install leaves
; the program that was there, and a shop must not be left without its backups until the next
; logon. (A successful uninstall has removed it; a successful install with its pages leaves the
; start to the last page's box.)
!macro START_AGAIN_IF_CLOSED UN
Function ${UN}StartAgainIfClosed
  ${If} $WasRunning = 1
  ${AndIf} ${FileExists} "$INSTDIR\${EXE}"
    FindWindow $0 "${WINDOW_CLASS}"
    ${If} $0 = 0
      Exec '"$INSTDIR\${EXE}"'
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro START_AGAIN_IF_CLOSED ""
!insertmacro START_AGAIN_IF_CLOSED "un."

Function .onInstFailed
  Call StartAgainIfClosed
FunctionEnd

Function un.onUninstFailed
  Call un.StartAgainIfClosed
FunctionEnd

Var ServicePassword
Var ServicePasswordFile
Var ServicePasswordField
Var ReportUrl
Var ReportUrlField

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/SERVICEPASSWORD=" $ServicePassword
  ${If} ${Errors}
    StrCpy $ServicePassword ""
  ${EndIf}
  ; A file that holds it, for the program to read: the password then stands on no command line.
  ; Made whole while the current folder is still the one it was given in.
  ClearErrors
  ${GetOptions} $0 "/SERVICEPASSWORDFILE=" $ServicePasswordFile
  ${If} ${Errors}
    StrCpy $ServicePasswordFile ""
  ${Else}
    GetFullPathName $ServicePasswordFile $ServicePasswordFile
  ${EndIf}
  Call ReportUrlOption
FunctionEnd

; $ReportUrl := what follows /REPORTURL= on the command line, up to the next " /" or its end, with
; quotes around it dropped. (GetOptions would cut it at the address's own first "/".)
Function ReportUrlOption
  Push $0
  Push $1
  Push $2
  Push $3
  ${GetParameters} $0
  StrCpy $ReportUrl ""
  StrLen $1 $0
  StrCpy $2 0
  find:
    IntCmp $2 $1 done 0 done
    StrCpy $3 $0 11 $2
    StrCmp $3 "/REPORTURL=" found
    IntOp $2 $2 + 1
    Goto find
  found:
    IntOp $2 $2 + 11
    StrCpy $0 $0 "" $2
    StrLen $1 $0
    StrCpy $2 0
  scan:
    IntCmp $2 $1 cut 0 cut
    StrCpy $3 $0 2 $2
    StrCmp $3 " /" cut
    IntOp $2 $2 + 1
    Goto scan
  cut:
    StrCpy $0 $0 $2
    StrCpy $3 $0 1
    StrCmp $3 '"' 0 +2
      StrCpy $0 $0 "" 1
    StrCpy $3 $0 1 -1
    StrCmp $3 '"' 0 +2
      StrCpy $0 $0 -1
    StrCpy $ReportUrl $0
  done:
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function ServicePasswordPage
  !insertmacro MUI_HEADER_TEXT "서버 비밀번호와 원격 알림" "배달대행 프로필의 SYSDBA 비밀번호, 백업 결과를 알릴 주소"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 40u "배달대행 프로필에서 쓰는 서버의 SYSDBA 비밀번호를 입력하세요. 이 PC의 지금 사용자만 풀 수 있게 암호화해 보관합니다.$\r$\n$\r$\n업소(Vorun업소) 프로필만 쓰거나 전에 저장했다면 비워 두고 설치를 누르세요."
  Pop $0
  ${NSD_CreatePassword} 0 48u 60% 12u "$ServicePassword"
  Pop $ServicePasswordField
  ${NSD_CreateLabel} 0 72u 100% 30u "원격 알림 주소 (선택): 백업이 끝날 때마다 결과를 알릴 Healthchecks 검사 주소나 Uptime Kuma 푸시 주소입니다. 비워 두면 전에 저장한 주소를 그대로 씁니다."
  Pop $0
  ${NSD_CreateText} 0 104u 100% 12u "$ReportUrl"
  Pop $ReportUrlField
  nsDialogs::Show
FunctionEnd

Function ServicePasswordLeave
  ${NSD_GetText} $ServicePasswordField $ServicePassword
  ${NSD_GetText} $ReportUrlField $ReportUrl
FunctionEnd

; $0 := the machine field of the store's client library (0x014C x86, 0x8664 x64), 0 when there is
; no such file or it is no PE file.
Function StoreClientMachine
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $0 0
  ClearErrors
  FileOpen $1 "${STORE_CLIENT}" r
  IfErrors none
  ; "MZ", then the offset of the PE header at 0x3C (32-bit little-endian).
  FileReadByte $1 $2
  FileReadByte $1 $3
  IfErrors close
  ${IfNot} $2 = 0x4D
  ${OrIfNot} $3 = 0x5A
    Goto close
  ${EndIf}
  FileSeek $1 0x3C SET
  FileReadByte $1 $2
  FileReadByte $1 $3
  FileReadByte $1 $4
  FileReadByte $1 $5
  IfErrors close
  IntOp $3 $3 << 8
  IntOp $4 $4 << 16
  IntOp $5 $5 << 24
  IntOp $2 $2 | $3
  IntOp $2 $2 | $4
  IntOp $2 $2 | $5
  FileSeek $1 $2 SET
  ; "PE\0\0", then the machine (16-bit little-endian).
  FileReadByte $1 $2
  FileReadByte $1 $3
  FileReadByte $1 $4
  FileReadByte $1 $5
  IfErrors close
  ${IfNot} $2 = 0x50
  ${OrIfNot} $3 = 0x45
  ${OrIfNot} $4 = 0
  ${OrIfNot} $5 = 0
    Goto close
  ${EndIf}
  FileReadByte $1 $2
  FileReadByte $1 $3
  IfErrors close
  IntOp $3 $3 << 8
  IntOp $0 $2 | $3
  close:
  FileClose $1
  none:
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

Section "Program"
  SetShellVarContext current
  Call CloseRunning
  SetOutPath "$INSTDIR"
  Call StoreClientMachine
  ${IfNot} ${RunningX64}
    DetailPrint "32비트 Windows - 32비트 프로그램을 설치합니다."
    File "/oname=${EXE}" "${STAGE}/i686/${EXE}"
  ${ElseIf} $0 = 0x014C
    DetailPrint "${STORE_CLIENT}: 32비트 - 32비트 프로그램을 설치합니다."
    File "/oname=${EXE}" "${STAGE}/i686/${EXE}"
  ${Else}
    ${If} $0 = 0
      DetailPrint "${STORE_CLIENT} 없음 - 64비트 프로그램을 설치합니다."
    ${Else}
      DetailPrint "${STORE_CLIENT}: 64비트 - 64비트 프로그램을 설치합니다."
    ${EndIf}
    File "/oname=${EXE}" "${STAGE}/x86_64/${EXE}"
  ${EndIf}
  ; The guide the tray icon's menu opens, beside the program, and in the Start menu.
  File "/oname=${GUIDE}" "${STAGE}/${GUIDE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu, and Start-up so that it starts at logon. Its working folder is its own.
  CreateShortcut "$SMPROGRAMS\${CAPTION}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  CreateShortcut "$SMSTARTUP\${CAPTION}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  CreateShortcut "$SMPROGRAMS\${CAPTION} 도움말.lnk" "$INSTDIR\${GUIDE}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${CAPTION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "(주)Vorun"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"

  ; The service password, sealed by the program for this user (before a restart, which reads it):
  ; the one typed or given with /SERVICEPASSWORD=, else the file given with /SERVICEPASSWORDFILE=,
  ; else VORUN_SERVICE_PASSWORD as the installer was started with it. The program takes it from
  ; its environment, never from its command line.
  ${If} $ServicePassword != ""
    System::Call 'kernel32::SetEnvironmentVariableW(w "VORUN_SERVICE_PASSWORD", w "$ServicePassword")'
    StrCpy $ServicePassword ""
  ${ElseIf} $ServicePasswordFile != ""
    System::Call 'kernel32::SetEnvironmentVariableW(w "VORUN_SERVICE_PASSWORD", p 0)'
    System::Call 'kernel32::SetEnvironmentVariableW(w "VORUN_SERVICE_PASSWORD_FILE", w "$ServicePasswordFile")'
  ${EndIf}
  ReadEnvStr $0 "VORUN_SERVICE_PASSWORD"
  ReadEnvStr $2 "VORUN_SERVICE_PASSWORD_FILE"
  ${If} $0 != ""
  ${OrIf} $2 != ""
    StrCpy $0 ""
    StrCpy $1 1
    ExecWait '"$INSTDIR\${EXE}" /servicepassword' $1
    System::Call 'kernel32::SetEnvironmentVariableW(w "VORUN_SERVICE_PASSWORD", p 0)'
    System::Call 'kernel32::SetEnvironmentVariableW(w "VORUN_SERVICE_PASSWORD_FILE", p 0)'
    ${If} $1 == 0
      DetailPrint "배달대행 서버 비밀번호를 저장했습니다."
    ${Else}
      DetailPrint "배달대행 서버 비밀번호를 저장하지 못했습니다."
    ${EndIf}
  ${EndIf}

  ; The report address, sealed by the program for this user, handed over in its environment.
  ${If} $ReportUrl != ""
    System::Call 'kernel32::SetEnvironmentVariableW(w "VORUN_REPORT_URL", w "$ReportUrl")'
    StrCpy $1 1
    ExecWait '"$INSTDIR\${EXE}" /reportaddress' $1
    System::Call 'kernel32::SetEnvironmentVariableW(w "VORUN_REPORT_URL", p 0)'
    ${If} $1 == 0
      DetailPrint "원격 알림 주소를 저장했습니다."
    ${Else}
      DetailPrint "원격 알림 주소가 올바르지 않거나 저장하지 못했습니다."
    ${EndIf}
  ${EndIf}

  ; A silent upgrade starts again the copy it closed, from its folder, as the shortcuts do.
  ${If} ${Silent}
  ${AndIf} $WasRunning = 1
    DetailPrint "프로그램을 다시 시작합니다."
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.CloseRunning
  Delete "$SMPROGRAMS\${CAPTION}.lnk"
  Delete "$SMSTARTUP\${CAPTION}.lnk"
  Delete "$SMPROGRAMS\${CAPTION} 도움말.lnk"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\${GUIDE}"
  Delete "$INSTDIR\uninstall.exe"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Only when empty: s.ini, the restore files and whatever else the user keeps there stay.
  RMDir "$INSTDIR"
SectionEnd
