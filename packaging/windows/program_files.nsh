; What is installed, the WebView2 step, and what the uninstaller removes. The user's data
; folder (under the per-user local application data) is never touched: an update or an
; uninstall keeps the session and the engine's runtime folder.
!include "uninstall_entry.nsh"
!include "running_program.nsh"

Function .onInit
  !insertmacro WebView2DownloadOnly
  SetShellVarContext all
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "$(MsgNeedsAdmin)" /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
  !insertmacro WaitUntilProgramClosed
FunctionEnd

Section "${PRODUCT_NAME}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=${PROGRAM_FILE}" "${PROGRAM_EXE}"
  File "/oname=WebView2Loader.dll" "${LOADER_DLL}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0
  !insertmacro WriteUninstallEntry
  ${InstallLog} "${PRODUCT_NAME} ${VERSION} installed in $INSTDIR"
SectionEnd

Section "WebView2" SecWebView2
  SectionIn RO
  Call WebView2Ensure
SectionEnd

Function un.onInit
  SetShellVarContext all
  !insertmacro WaitUntilProgramClosed
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\${PROGRAM_FILE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "${LOG_FILE}"
  Delete "${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: an engine the user put into "binaries" stays with its folder.
  RMDir "$INSTDIR"
SectionEnd
