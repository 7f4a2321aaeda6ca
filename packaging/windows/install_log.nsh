; The install log: one line per event in the install folder, so that a silent install leaves
; a record of what it could not do (Debian's makensis has no LogSet).
!macro InstallLog text
  Push "${text}"
  Call InstallLogLine
!macroend
!define InstallLog "!insertmacro InstallLog"

Function InstallLogLine
  Exch $R0
  Push $R1
  DetailPrint "$R0"
  ClearErrors
  FileOpen $R1 "${LOG_FILE}" a
  ${IfNot} ${Errors}
    FileSeek $R1 0 END
    FileWrite $R1 "$R0$\r$\n"
    FileClose $R1
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd
