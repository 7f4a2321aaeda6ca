; AuthenticodeCheck: takes a file and a publisher name from the stack (file pushed first),
; pushes "" when the file carries a valid Authenticode signature whose signer certificate is
; issued to that publisher, else the reason.
;
; The System plug-in packs structures without alignment, so the 64-bit layouts below carry
; their padding as explicit "i 0" members:
;   WINTRUST_FILE_INFO (32 bytes): cbStruct, pad, pcwszFilePath, hFile, pgKnownSubject
;   WINTRUST_DATA (88 bytes): cbStruct, pad, pPolicyCallbackData, pSIPClientData, dwUIChoice,
;     fdwRevocationChecks, dwUnionChoice, pad, pFile, dwStateAction, pad, hWVTStateData,
;     pwszURLReference, dwProvFlags, dwUIContext, pSignatureSettings
;   CRYPT_PROVIDER_CERT: cbStruct, pad, pCert
!define WINTRUST_ACTION_GENERIC_VERIFY_V2 "{00AAC56B-CD44-11d0-8CC2-00C04FC295EE}"
!define WTD_UI_NONE 2
!define WTD_CHOICE_FILE 1
!define WTD_STATEACTION_VERIFY 1
!define WTD_STATEACTION_CLOSE 2
!define CERT_NAME_SIMPLE_DISPLAY_TYPE 4

Function AuthenticodeCheck
  Exch $R1 ; publisher
  Exch
  Exch $R0 ; file
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6

  System::Call '*(&w${NSIS_MAX_STRLEN} R0) p .r1'
  System::Call '*(i 32, i 0, p r1, p 0, p 0) p .r2'
  System::Call '*(i 88, i 0, p 0, p 0, i ${WTD_UI_NONE}, i 0, i ${WTD_CHOICE_FILE}, i 0, p r2, i ${WTD_STATEACTION_VERIFY}, i 0, p 0, p 0, i 0, i 0, p 0) p .r3'
  System::Call 'wintrust::WinVerifyTrust(p 0, g "${WINTRUST_ACTION_GENERIC_VERIFY_V2}", p r3) i .r0'
  ${If} $0 != 0
    IntFmt $0 "0x%08X" $0
    StrCpy $6 "it carries no valid signature (WinVerifyTrust: $0)"
  ${Else}
    StrCpy $6 "its signer could not be read"
    System::Call '*$3(i, i, p, p, i, i, i, i, p, i, i, p .r4)'
    System::Call 'wintrust::WTHelperProvDataFromStateData(p r4) p .r4'
    ${If} $4 P<> 0
      System::Call 'wintrust::WTHelperGetProvSignerFromChain(p r4, i 0, i 0, i 0) p .r4'
    ${EndIf}
    ${If} $4 P<> 0
      System::Call 'wintrust::WTHelperGetProvCertFromChain(p r4, i 0) p .r4'
    ${EndIf}
    ${If} $4 P<> 0
      System::Call '*$4(i, i, p .r4)'
    ${EndIf}
    ${If} $4 P<> 0
      System::Call 'crypt32::CertGetNameStringW(p r4, i ${CERT_NAME_SIMPLE_DISPLAY_TYPE}, i 0, p 0, w .r5, i ${NSIS_MAX_STRLEN}) i'
      ${If} $5 == $R1
        StrCpy $6 ""
      ${Else}
        StrCpy $6 'it is signed by "$5", not by "$R1"'
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ; Frees what the verification kept.
  System::Call '*$3(i 88, i 0, p 0, p 0, i ${WTD_UI_NONE}, i 0, i ${WTD_CHOICE_FILE}, i 0, p r2, i ${WTD_STATEACTION_CLOSE})'
  System::Call 'wintrust::WinVerifyTrust(p 0, g "${WINTRUST_ACTION_GENERIC_VERIFY_V2}", p r3) i'
  System::Free $3
  System::Free $2
  System::Free $1

  StrCpy $R0 $6
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
  Pop $R1
  Exch $R0
FunctionEnd
