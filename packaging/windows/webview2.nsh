; The WebView2 runtime: looked for by the documented EdgeUpdate keys; when it is missing, the
; bootstrapper is downloaded over HTTPS (urlmon, which checks the server's certificate),
; optionally checked for a valid Authenticode signature by the expected publisher, and run
; silently. Any failure is reported and the installation goes on: the program explains a
; missing runtime itself when it starts.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_SETUP_FILE "MicrosoftEdgeWebview2Setup.exe"
; How long the download may go without finishing (ms); the bootstrapper is under 2 MB.
!ifndef WEBVIEW2_DOWNLOAD_TIMEOUT
  !define WEBVIEW2_DOWNLOAD_TIMEOUT 120000
!endif
!define WEBVIEW2_DOWNLOAD_SWITCH "/webview2-download="

!if ${WEBVIEW2_VERIFY} = 1
  !include "authenticode.nsh"
!endif

; Pushes the installed runtime's version, or "" when there is none: a missing or empty
; "pv", or "0.0.0.0" (what an uninstalled runtime leaves behind).
Function WebView2Version
  Push $0
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  ${If} $0 == ""
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
    ${If} $0 == "0.0.0.0"
      StrCpy $0 ""
    ${EndIf}
  ${EndIf}
  Exch $0
FunctionEnd

; The download itself, in a copy of this installer started with the download switch (see
; .onInit): urlmon has no deadline of its own and waits for ever on a server that accepts
; and never answers, so the copy is ended when it takes too long. Quits with urlmon's result.
!macro WebView2DownloadOnly
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "${WEBVIEW2_DOWNLOAD_SWITCH}" $R1
  ${IfNot} ${Errors}
    System::Call 'urlmon::URLDownloadToFileW(p 0, w "${WEBVIEW2_URL}", w R1, i 0, p 0) i .R2'
    SetErrorLevel $R2
    Quit
  ${EndIf}
!macroend

; Leaves "" in $0 on success, else the reason.
Function WebView2Install
  Push $1
  Push $2
  InitPluginsDir
  StrCpy $1 "$PLUGINSDIR\${WEBVIEW2_SETUP_FILE}"
  ${InstallLog} "WebView2: downloading ${WEBVIEW2_URL}"
  nsExec::Exec /TIMEOUT=${WEBVIEW2_DOWNLOAD_TIMEOUT} '"$EXEPATH" ${WEBVIEW2_DOWNLOAD_SWITCH}$1'
  Pop $2
  ${If} $2 == "error"
    StrCpy $0 "the download could not be started"
    Goto done
  ${ElseIf} $2 == "timeout"
    StrCpy $0 "the download of ${WEBVIEW2_URL} failed (no answer within ${WEBVIEW2_DOWNLOAD_TIMEOUT} ms)"
    Goto done
  ${ElseIf} $2 != 0
  ${OrIfNot} ${FileExists} $1
    IntFmt $2 "0x%08X" $2
    StrCpy $0 "the download of ${WEBVIEW2_URL} failed (error $2)"
    Goto done
  ${EndIf}
!if ${WEBVIEW2_VERIFY} = 1
  Push $1
  Push "${WEBVIEW2_PUBLISHER}"
  Call AuthenticodeCheck
  Pop $0
  ${If} $0 != ""
    StrCpy $0 "the downloaded bootstrapper was not run: $0"
    Goto done
  ${EndIf}
!endif
  ${InstallLog} "WebView2: running the bootstrapper"
  ClearErrors
  ExecWait '"$1" /silent /install' $2
  ${If} ${Errors}
    StrCpy $0 "the bootstrapper could not be started"
  ${ElseIf} $2 != 0
    StrCpy $0 "the bootstrapper failed with exit code $2"
  ${Else}
    StrCpy $0 ""
  ${EndIf}
done:
  Delete $1
  Pop $2
  Pop $1
FunctionEnd

Function WebView2Ensure
  Push $0
  Call WebView2Version
  Pop $0
  ${If} $0 != ""
    ${InstallLog} "WebView2: runtime $0 found"
  ${Else}
    DetailPrint "$(MsgWebView2Installing)"
    Call WebView2Install
    ${If} $0 == ""
      ${InstallLog} "WebView2: runtime installed"
    ${Else}
      ${InstallLog} "WebView2: not installed: $0"
      MessageBox MB_OK|MB_ICONEXCLAMATION "$(MsgWebView2Failed)" /SD IDOK
    ${EndIf}
  ${EndIf}
  Pop $0
FunctionEnd
