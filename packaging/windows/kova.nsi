; The KOVA installer: puts kova.scr into the system folder, where every user can choose it,
; optionally makes it the screen saver of the user running the setup, and registers an uninstaller
; that takes all of it away again and gives that user back the settings it found. Built by makensis
; with
;   -DVERSION=1.00 -DVERSION4=1.0.0.0 -DSCR=<kova.scr> -DICON=<kova.ico> -DLICENSE=<LICENSE>
;   -DHOMEPAGE=<address> -DOUTFILE=<setup.exe>
; Silent: /S; /NOSAVER leaves the user's screen saver choice as it is.

Unicode true
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

!define PRODUCT "KOVA"
!define PUBLISHER "KOVA Project"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KOVA"
!define DESKTOP_KEY "Control Panel\Desktop"
; In HKCU: the user's screen saver settings as the setup found them before it chose KOVA, for the
; uninstaller to put back. "Kept" 1 says they are there; a value that was missing is missing here.
!define KEPT_KEY "Software\KOVA\Settings before setup"
!define SPI_SETSCREENSAVEACTIVE 17
; SPIF_UPDATEINIFILE | SPIF_SENDCHANGE: stored, and the running desktop is told.
!define SPIF_STORE_AND_TELL 3
; What Windows answers a program that needs elevation and did not get it.
!define ERROR_ELEVATION_REQUIRED 740
!define EXIT_NOT_INSTALLED 3
!define EXIT_NOT_REMOVED 3

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show
InstallButtonText "$(InstallButton)"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; The language is asked on every run that shows pages, the last one chosen offered first.
!define MUI_LANGDLL_ALWAYSSHOW
; The description under the list, which then has the page's whole width for the names.
!define MUI_COMPONENTSPAGE_SMALLDESC
; The uninstaller speaks the language the installer was run in.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
Var ScrPath
Var UserName

!insertmacro MUI_PAGE_WELCOME
; The licence asks nothing of a user: the page only shows it.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenseBottom)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
; The "Install" verb of a .scr opens the screen saver settings with it selected. A silent install
; shows no finish page and so opens nothing.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(OpenSettings)"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenSaverSettings
!insertmacro MUI_PAGE_FINISH
; The page's field shows the saver's file; the text names the uninstaller's folder.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(UninstallTop)"
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "$(UninstallFile)"
!define MUI_UNCONFIRMPAGE_VARIABLE $ScrPath
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_RESERVEFILE_LANGDLL

; After the languages: the strings are English ones.
VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} screen saver setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (c) 2026 The KOVA developers, MIT licence"

;; Every text fits its control in the fonts Wine gives both languages (a test measures them).
LangString SecSaverName ${LANG_ENGLISH} "KOVA screen saver"
LangString SecSaverName ${LANG_JAPANESE} "KOVA スクリーンセーバー"
LangString SecChoiceName ${LANG_ENGLISH} "Make KOVA my screen saver"
LangString SecChoiceName ${LANG_JAPANESE} "KOVA をスクリーンセーバーに設定する"
LangString SecSaverText ${LANG_ENGLISH} "kova.scr in the system folder: every user can choose it."
LangString SecSaverText ${LANG_JAPANESE} "kova.scr をシステムフォルダーに置きます。どのユーザーも選べます。"
LangString SecChoiceText ${LANG_ENGLISH} "Chooses KOVA in the screen saver settings of $UserName only."
LangString SecChoiceText ${LANG_JAPANESE} "$UserName のスクリーンセーバーの設定でだけ KOVA を選びます。"
LangString WelcomeText ${LANG_ENGLISH} \
  "This puts the KOVA screen saver into the system folder of this computer, where every user can \
  choose it in their screen saver settings.$\r$\n$\r$\nIt also makes KOVA the screen saver of \
  $UserName, the user running this setup, unless you untick that under Choose Components. Other \
  users' settings stay as they are.$\r$\n$\r$\n$_CLICK"
LangString WelcomeText ${LANG_JAPANESE} \
  "KOVA スクリーンセーバーをこのコンピューターのシステムフォルダーに置きます。どのユーザーも\
  スクリーンセーバーの設定で選べるようになります。$\r$\n$\r$\nまた、このセットアップを実行している\
  ユーザー $UserName のスクリーンセーバーを KOVA にします (「構成要素の選択」で外せます)。ほかの\
  ユーザーの設定は変わりません。$\r$\n$\r$\n$_CLICK"
LangString NeedAdmin ${LANG_ENGLISH} \
  "KOVA is installed for every user of this computer. Please run the setup as an administrator."
LangString NeedAdmin ${LANG_JAPANESE} \
  "KOVA はこのコンピューターのすべてのユーザーにインストールされます。管理者として実行してください。"
LangString InUse ${LANG_ENGLISH} \
  "KOVA is in use. Close the screen saver and its settings, then choose Retry; Cancel stops the setup."
LangString InUse ${LANG_JAPANESE} \
  "KOVA が使用中です。スクリーンセーバーとその設定を閉じてから「再試行」を選んでください。「キャンセル」でセットアップを中止します。"
LangString UnInUse ${LANG_ENGLISH} \
  "KOVA is in use. Close the screen saver and its settings, then choose Retry; Cancel leaves KOVA installed."
LangString UnInUse ${LANG_JAPANESE} \
  "KOVA が使用中です。スクリーンセーバーとその設定を閉じてから「再試行」を選んでください。「キャンセル」で KOVA はそのまま残ります。"
LangString LicenseBottom ${LANG_ENGLISH} "KOVA may be used, copied and changed under these terms."
LangString LicenseBottom ${LANG_JAPANESE} "KOVA はこの条件で使用、複製、変更できます。"
LangString OpenSettings ${LANG_ENGLISH} "Open the screen saver settings"
LangString OpenSettings ${LANG_JAPANESE} "スクリーンセーバーの設定を開く"
LangString UninstallTop ${LANG_ENGLISH} \
  "KOVA's screen saver below and its uninstaller in $INSTDIR will be removed, and the screen saver \
  settings the setup changed put back. $_CLICK"
LangString UninstallTop ${LANG_JAPANESE} \
  "下のスクリーンセーバーと $INSTDIR のアンインストーラーを削除し、セットアップが変えたスクリーンセーバーの\
  設定を元に戻します。$_CLICK"
LangString UninstallFile ${LANG_ENGLISH} "Screen saver:"
LangString UninstallFile ${LANG_JAPANESE} "削除対象:"
LangString InstallButton ${LANG_ENGLISH} "&Install"
;; In half-width katakana, as NSIS's own Japanese uninstall button: the full-width word and its key
;; are wider than the button.
LangString InstallButton ${LANG_JAPANESE} "ｲﾝｽﾄｰﾙ(&I)"
LangString CannotWrite ${LANG_ENGLISH} \
  "Could not write $0. Close KOVA if it is running and try again."
LangString CannotWrite ${LANG_JAPANESE} \
  "$0 に書き込めません。KOVA が動いていれば終了して、もう一度お試しください。"
LangString CannotRemove ${LANG_ENGLISH} \
  "Could not remove $0. Close KOVA if it is running and try again; KOVA stays installed."
LangString CannotRemove ${LANG_JAPANESE} \
  "$0 を削除できません。KOVA が動いていれば終了して、もう一度お試しください。KOVA はそのまま残ります。"

; The saver's real path. A 32-bit program's writes to the system folder of 64-bit Windows land in
; SysWOW64, and the settings must name the file where it really is.
!macro FindScrPath
  ${If} ${RunningX64}
    StrCpy $ScrPath "$WINDIR\SysWOW64\kova.scr"
  ${Else}
    StrCpy $ScrPath "$SYSDIR\kova.scr"
  ${EndIf}
!macroend

; Whether a screen saver choice names this KOVA, under either of its names (comparisons are
; case-blind, as Windows' names are).
!macro _NamesKova _a _b _t _f
  !insertmacro _LOGICLIB_TEMP
  StrCpy $_LOGICLIB_TEMP `${_b}`
  StrCmp $_LOGICLIB_TEMP "$SYSDIR\kova.scr" 0 +2
  StrCpy $_LOGICLIB_TEMP "$ScrPath"
  StrCmp $_LOGICLIB_TEMP "$ScrPath" `${_t}` `${_f}`
!macroend
!define NamesKova `"" NamesKova`

!macro RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NeedAdmin)" /SD IDOK
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    Quit
  ${EndIf}
!macroend

; A running saver (or its preview in the settings) holds its file: the user is told so, in plain
; words, and may close it and retry. Cancel, which a silent run answers, ends the program with
; `code`, having changed nothing. A folder in the way is left to what comes after.
!macro WaitWhileKovaRuns message code
  ${Do}
    ClearErrors
    ${IfNot} ${FileExists} "$ScrPath"
    ${OrIf} ${FileExists} "$ScrPath\*.*"
      ${Break}
    ${EndIf}
    FileOpen $0 "$ScrPath" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${message}" /SD IDCANCEL IDRETRY`
      SetErrorLevel ${code}
      Quit
    ${EndIf}
  ${Loop}
!macroend

; Says what could not be written and stops with a failure exit code. Nothing is undone: over an
; existing install that would take away what still works.
!macro RefuseInstall what
  StrCpy $0 "${what}"
  MessageBox MB_OK|MB_ICONSTOP "$(CannotWrite)" /SD IDOK
  SetErrorLevel ${EXIT_NOT_INSTALLED}
  Abort
!macroend

Section "!$(SecSaverName)" SecSaver
  SectionIn RO
  !insertmacro WaitWhileKovaRuns "$(InUse)" ${EXIT_NOT_INSTALLED}
  ClearErrors
  File "/oname=$SYSDIR\kova.scr" "${SCR}"
  ; Without this check a silent run that could not write the file (or whose user chose Ignore)
  ; would go on and report success with nothing installed.
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$ScrPath"
    !insertmacro RefuseInstall "$ScrPath"
  ${EndIf}

  SetOutPath "$INSTDIR"
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    !insertmacro RefuseInstall "$INSTDIR\uninstall.exe"
  ${EndIf}

  SectionGetSize ${SecSaver} $1
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$ScrPath,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; _?= (last, unquoted) makes the uninstaller run in place and return when it is done, with its
  ; exit code; without it, it hands the work to a copy of itself and returns at once.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallerLanguage" "$LANGUAGE"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    !insertmacro RefuseInstall "HKLM\${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd

; Keeps the value `name` of the user's desktop settings in KEPT_KEY, or nothing when it is missing.
; A DWORD where a text belongs reads as its number, with the error flag: it is kept as that text.
!macro KeepDesktopValue name
  ClearErrors
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "${name}"
  ${IfNot} ${Errors}
  ${OrIf} $0 != ""
    WriteRegStr HKCU "${KEPT_KEY}" "${name}" $0
  ${EndIf}
!macroend

Section "$(SecChoiceName)" SecChoice
  ; What the user had is kept by the setup that first chose KOVA: a later one, over a choice that
  ; is still KOVA's, would keep only KOVA.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ReadRegDWORD $1 HKCU "${KEPT_KEY}" "Kept"
  ${If} $1 != 1
  ${OrIfNot} ${NamesKova} $0
    DeleteRegKey HKCU "${KEPT_KEY}"
    !insertmacro KeepDesktopValue "SCRNSAVE.EXE"
    !insertmacro KeepDesktopValue "ScreenSaveActive"
    WriteRegDWORD HKCU "${KEPT_KEY}" "Kept" 1
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$ScrPath"
  System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, \
    i ${SPIF_STORE_AND_TELL}) i'
SectionEnd

Function OpenSaverSettings
  ExecShell "install" "$ScrPath"
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecSaver} "$(SecSaverText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecChoice} "$(SecChoiceText)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  !insertmacro MUI_LANGDLL_DISPLAY
  !insertmacro RequireAdmin
  !insertmacro FindScrPath
  ReadEnvStr $UserName "USERNAME"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOSAVER" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecChoice}
  ${EndIf}
FunctionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AFTER=" $1
  ${IfNot} ${Errors}
    Push $1
    Call un.RemoveAfter
    Quit
  ${EndIf}
  !insertmacro MUI_UNGETLANGUAGE
  !insertmacro RequireAdmin
  !insertmacro FindScrPath
FunctionEnd

!macro RefuseUninstall what
  StrCpy $0 "${what}"
  MessageBox MB_OK|MB_ICONSTOP "$(CannotRemove)" /SD IDOK
  SetErrorLevel ${EXIT_NOT_REMOVED}
  Abort
!macroend

; Sets the value `name` of the user's desktop settings back to the one kept, or removes it where
; there was none.
!macro PutBackDesktopValue name
  ClearErrors
  ReadRegStr $0 HKCU "${KEPT_KEY}" "${name}"
  ${If} ${Errors}
    DeleteRegValue HKCU "${DESKTOP_KEY}" "${name}"
  ${Else}
    WriteRegStr HKCU "${DESKTOP_KEY}" "${name}" $0
  ${EndIf}
!macroend

; The user's screen saver settings as the setup found them, while the choice is still KOVA's;
; a choice of KOVA made by hand goes with the file. A choice of another saver made since is the
; user's own, and stays, with whatever goes with it.
Function un.PutBackSettings
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ReadRegDWORD $1 HKCU "${KEPT_KEY}" "Kept"
  ${If} ${NamesKova} $0
    ${If} $1 == 1
      ; The running desktop is told whether a saver is on; the stored value is then made the one
      ; kept, or taken away where there was none.
      ReadRegStr $2 HKCU "${KEPT_KEY}" "SCRNSAVE.EXE"
      ReadRegStr $3 HKCU "${KEPT_KEY}" "ScreenSaveActive"
      ${If} $2 == ""
      ${OrIf} $3 == "0"
        StrCpy $4 0
      ${Else}
        StrCpy $4 1
      ${EndIf}
      System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i $4, p 0, \
        i ${SPIF_STORE_AND_TELL}) i'
      !insertmacro PutBackDesktopValue "SCRNSAVE.EXE"
      !insertmacro PutBackDesktopValue "ScreenSaveActive"
    ${Else}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKCU "${KEPT_KEY}"
  DeleteRegKey /ifempty HKCU "Software\KOVA"
FunctionEnd

; Run in place, the uninstaller cannot delete its own file, which it holds open to the end (nor move
; it). A copy of it in the temporary folder, started as it ends, waits for it to end and then
; deletes the file and the folder; Windows removes the copy at the next restart. Run as a copy
; itself, the uninstaller finds its file gone already.
Function un.onUninstSuccess
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    GetTempFileName $0
    ClearErrors
    CopyFiles /SILENT /FILESONLY "$EXEPATH" $0
    ${IfNot} ${Errors}
      System::Call 'kernel32::GetCurrentProcessId() i .r1'
      ; Its current folder would keep the folder from going.
      SetOutPath "$TEMP"
      Exec '"$0" /AFTER=$1 _?=$INSTDIR'
    ${EndIf}
    ${If} ${Errors}
      ; With no copy to wait for it, the file and its folder go at the next restart.
      Delete $0
      Delete /REBOOTOK "$INSTDIR\uninstall.exe"
      RMDir /REBOOTOK "$INSTDIR"
    ${EndIf}
  ${EndIf}
FunctionEnd

!define SYNCHRONIZE 0x00100000
!define AFTER_WAIT_MS 60000

; The copy's part: once the process `pid` has ended, its file and folder go, and then the copy.
Function un.RemoveAfter
  Pop $0
  System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r0) p .r1'
  ${If} $1 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p r1, i ${AFTER_WAIT_MS}) i'
    System::Call 'kernel32::CloseHandle(p r1) i'
  ${EndIf}
  Delete /REBOOTOK "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  Delete /REBOOTOK "$EXEPATH"
FunctionEnd

Section "Uninstall"
  !insertmacro WaitWhileKovaRuns "$(UnInUse)" ${EXIT_NOT_REMOVED}
  ; The file goes first: where it cannot, everything stays, the uninstaller with it, to be run again.
  ClearErrors
  Delete "$ScrPath"
  ${If} ${FileExists} "$ScrPath"
    !insertmacro RefuseUninstall "$ScrPath"
  ${EndIf}
  Call un.PutBackSettings
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  SetOutPath "$TEMP"
  RMDir "$INSTDIR"
SectionEnd
