; The Windows installer: scripts/windows/build.sh runs
;   makensis -DVERSION=x.y -DDEPLOY=<program folder> -DOUTFILE=<setup.exe> -DICON=<fmreader.ico>
;            -DLICENSE=<COPYING> installer.nsi
; For all users (under Program Files, as administrator) or for the current user
; only (under %LOCALAPPDATA%\Programs); /AllUsers or /CurrentUser chooses on the
; command line, /S installs without questions. The licence (GPL-3.0) is shown
; first; the last page offers to start the program. Start menu shortcuts to
; the program and to its user guide (doc\ of the program folder), and an
; uninstaller listed in Apps & features that removes every file it installed.
; The programs keep their own files (settings, reports, list) in the per-user
; folder %LOCALAPPDATA%\fmreader, which the uninstaller leaves alone and says so.
; A 64-bit setup, as the programs are: it runs where they run, Wine's
; 64-bit-only prefixes included (a 32-bit setup needs Wine's 32-bit half).
Target amd64-unicode
!define APPNAME "Fiscal Memory Reader"
!define APPKEY "fmreader"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APPKEY}"

; The setup and the uninstaller show the program's own icon.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${APPKEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTKEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include x64.nsh

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma
RequestExecutionLevel user

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\fmreader.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\doc\user-guide.html"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(KeptFiles)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
; NSIS's Greek file has no texts for the choice of users; these stand in for
; the English ones (the script is read as UTF-8).
!define MULTIUSER_TEXT_INSTALLMODE_TITLE "Επιλογή χρηστών"
!define MULTIUSER_TEXT_INSTALLMODE_SUBTITLE "Επιλέξτε για ποιους χρήστες θα εγκατασταθεί το $(^NameDA)."
!define MULTIUSER_INNERTEXT_INSTALLMODE_TOP "Επιλέξτε αν θα εγκαταστήσετε το $(^NameDA) μόνο για εσάς ή για όλους τους χρήστες αυτού του υπολογιστή. $(^ClickNext)"
!define MULTIUSER_INNERTEXT_INSTALLMODE_ALLUSERS "Εγκατάσταση για όλους τους χρήστες αυτού του υπολογιστή"
!define MULTIUSER_INNERTEXT_INSTALLMODE_CURRENTUSER "Εγκατάσταση μόνο για εμένα"
!insertmacro MUI_LANGUAGE "Greek"

; What the uninstaller leaves, said on its first page and in its log.
LangString KeptFiles ${LANG_ENGLISH} "Your reports, the report list and the settings in %LOCALAPPDATA%\fmreader are kept. Delete that folder yourself when you no longer need them."
LangString KeptFiles ${LANG_GREEK} "Οι αναφορές, η λίστα αναφορών και οι ρυθμίσεις στο %LOCALAPPDATA%\fmreader διατηρούνται. Διαγράψτε αυτόν τον φάκελο μόνοι σας όταν δεν τα χρειάζεστε πια."
LangString GuideName ${LANG_ENGLISH} "${APPNAME} User Guide"
LangString GuideName ${LANG_GREEK} "${APPNAME} - Οδηγός χρήσης"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${APPNAME} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Programs" SecPrograms
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; The program folder as build.sh laid it out, every file named (the
  ; uninstaller removes exactly these).
  !include "${DEPLOY}/../installer-files.nsh"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${APPNAME}.lnk" "$INSTDIR\fmreader.exe" "" "$INSTDIR\fmreader.exe" 0
  CreateShortcut "$SMPROGRAMS\${APPNAME} User Guide.lnk" "$INSTDIR\doc\user-guide.html"

  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayName" "${APPNAME}"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTKEY}" "Publisher" "Fiscal memory reader maintainers"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\fmreader.exe,0"
  WriteRegStr SHCTX "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTKEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  DetailPrint "$(KeptFiles)"
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
  Delete "$SMPROGRAMS\${APPNAME} User Guide.lnk"
  !include "${DEPLOY}/../uninstaller-files.nsh"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTKEY}"
SectionEnd
