; The Windows installer: the program and its WebView2 loader in one folder under Program Files,
; a Start-menu shortcut, an uninstall entry, and the WebView2 runtime when the machine has none.
;
; Built by makensis from CMake (cmake/windows/Installer.cmake). Defines given with -D:
;   SETTINGS        the generated settings.nsh (product, version, files, download settings)
;   OUT_FILE        the installer to write
; and, to override settings.nsh (the tests point the download at a local stand-in):
;   WEBVIEW2_URL, WEBVIEW2_VERIFY (1/0), WEBVIEW2_PUBLISHER, COMPRESSOR (lzma/zlib)
Unicode true
!addincludedir "${__FILEDIR__}"
Target amd64-unicode
!include "${SETTINGS}"
!ifndef COMPRESSOR
  !define COMPRESSOR lzma
!endif
SetCompressor /SOLID ${COMPRESSOR}

; Per machine: the program runs elevated at every start, so its folder (and the engine in
; "binaries" beside it) must be writable by administrators only.
RequestExecutionLevel admin
ManifestDPIAware true

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_NAME}"
!define PROGRAM_FILE "${PACKAGE_NAME}.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
!define LOG_FILE "$INSTDIR\install.log"

Name "${PRODUCT_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT_NAME}"
; An update goes where the installed copy is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh
!include "install_log.nsh"
!include "webview2.nsh"

!define MUI_ICON "${INSTALLER_ICON}"
!define MUI_UNICON "${INSTALLER_ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"
!include "messages.nsh"

!include "program_files.nsh"
