; The KOVA installer: puts kova.scr into the system folder for every user, optionally makes it the
; current user's screen saver, and registers an uninstaller. Built by makensis with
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
!define SPI_SETSCREENSAVEACTIVE 17
; SPIF_UPDATEINIFILE | SPIF_SENDCHANGE: stored, and the running desktop is told.
!define SPIF_STORE_AND_TELL 3
; What Windows answers a program that needs elevation and did not get it.
!define ERROR_ELEVATION_REQUIRED 740
!define EXIT_NOT_INSTALLED 3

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
; The description under the list, which then has the page's whole width for the names.
!define MUI_COMPONENTSPAGE_SMALLDESC
; The uninstaller speaks the language the installer was run in.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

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
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "$(UninstallFrom)"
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
LangString SecSaverText ${LANG_ENGLISH} "kova.scr in the system folder, for every user."
LangString SecSaverText ${LANG_JAPANESE} "kova.scr をシステムフォルダーに置きます (すべてのユーザー)。"
LangString SecChoiceText ${LANG_ENGLISH} "Chooses KOVA in your screen saver settings."
LangString SecChoiceText ${LANG_JAPANESE} "スクリーンセーバーの設定で KOVA を選びます。"
LangString NeedAdmin ${LANG_ENGLISH} \
  "KOVA is installed for every user of this computer. Please run the setup as an administrator."
LangString NeedAdmin ${LANG_JAPANESE} \
  "KOVA はこのコンピューターのすべてのユーザーにインストールされます。管理者として実行してください。"
LangString InUse ${LANG_ENGLISH} \
  "KOVA is in use. Close the screen saver and its settings, then choose Retry; Cancel stops the setup."
LangString InUse ${LANG_JAPANESE} \
  "KOVA が使用中です。スクリーンセーバーとその設定を閉じてから「再試行」を選んでください。「キャンセル」でセットアップを中止します。"
LangString LicenseBottom ${LANG_ENGLISH} "KOVA may be used, copied and changed under these terms."
LangString LicenseBottom ${LANG_JAPANESE} "KOVA はこの条件で使用、複製、変更できます。"
LangString OpenSettings ${LANG_ENGLISH} "Open the screen saver settings"
LangString OpenSettings ${LANG_JAPANESE} "スクリーンセーバーの設定を開く"
LangString UninstallFrom ${LANG_ENGLISH} "Uninstalling from:"
LangString UninstallFrom ${LANG_JAPANESE} "削除元:"
LangString InstallButton ${LANG_ENGLISH} "&Install"
;; In half-width katakana, as NSIS's own Japanese uninstall button: the full-width word and its key
;; are wider than the button.
LangString InstallButton ${LANG_JAPANESE} "ｲﾝｽﾄｰﾙ(&I)"
LangString CannotWrite ${LANG_ENGLISH} \
  "Could not write $0. Close KOVA if it is running and try again."
LangString CannotWrite ${LANG_JAPANESE} \
  "$0 に書き込めません。KOVA が動いていれば終了して、もう一度お試しください。"

Var ScrPath

; The saver's real path. A 32-bit program's writes to the system folder of 64-bit Windows land in
; SysWOW64, and the settings must name the file where it really is.
!macro FindScrPath
  ${If} ${RunningX64}
    StrCpy $ScrPath "$WINDIR\SysWOW64\kova.scr"
  ${Else}
    StrCpy $ScrPath "$SYSDIR\kova.scr"
  ${EndIf}
!macroend

!macro RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NeedAdmin)" /SD IDOK
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    Quit
  ${EndIf}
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
  !insertmacro FindScrPath
  ; A running saver (or its preview in the settings) keeps the file from being written: the user is
  ; told so, in plain words, and may close it and retry. A folder in the way is left to the check
  ; after File.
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
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(InUse)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_NOT_INSTALLED}
    Quit
    retry:
  ${Loop}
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
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallerLanguage" "$LANGUAGE"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    !insertmacro RefuseInstall "HKLM\${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd

Section "$(SecChoiceName)" SecChoice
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
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOSAVER" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecChoice}
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MUI_UNGETLANGUAGE
  !insertmacro RequireAdmin
FunctionEnd

Section "Uninstall"
  !insertmacro FindScrPath
  ; The user's choice goes only while it still names this file, under either of its names.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == "$ScrPath"
  ${OrIf} $0 == "$SYSDIR\kova.scr"
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 0, p 0, \
      i ${SPIF_STORE_AND_TELL}) i'
  ${EndIf}
  Delete /REBOOTOK "$ScrPath"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
