; A running program's files cannot be replaced or removed, so the installer and the
; uninstaller wait until it is closed: the program holds the named mutex of its
; single-instance guard while it runs. A silent run does not wait; it ends with exit code 2
; and changes nothing.
!define INSTANCE_MUTEX "${APP_IDENTIFIER}-sim"
!define SYNCHRONIZE 0x00100000

!macro WaitUntilProgramClosed
  ${Do}
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${INSTANCE_MUTEX}") p .r0'
    ${If} $0 P= 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(MsgCloseProgram)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
!macroend
