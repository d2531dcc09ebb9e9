; The Windows installer of Prefix Numbers, for every user of the machine. scripts/package-windows
; makes it with makensis, giving VERSION, STAGE (the folder of the files to install) and OUTFILE.
; It installs the window PrefixNumbers.exe with a Start-menu shortcut, the command-line tool
; prefixnum.exe, LICENSE, README and the notices. PATH is left alone: NSIS strings end at 1,024 characters,
; which would cut a long PATH; the README says how to add the folder.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | OUTFILE
  !error "scripts/package-windows gives VERSION, STAGE and OUTFILE"
!endif

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Prefix Numbers"

Name "Prefix Numbers ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES64\Prefix Numbers"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "Prefix Numbers needs 64-bit Windows."
    Abort
  ${EndIf}
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Prefix Numbers"
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "${STAGE}\PrefixNumbers.exe"
  File "${STAGE}\prefixnum.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\README.md"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; In the Start menu of every user, as the install is.
  CreateShortCut "$SMPROGRAMS\Prefix Numbers.lnk" "$INSTDIR\PrefixNumbers.exe" "" \
    "$INSTDIR\PrefixNumbers.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Prefix Numbers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Prefix Numbers developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\PrefixNumbers.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as Apps & features shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; Only the files the installer put there: a folder the user filled keeps the user's files.
; Each user's journal and log in %LOCALAPPDATA%\Prefix Numbers are that user's, and stay.
Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Delete "$SMPROGRAMS\Prefix Numbers.lnk"
  Delete "$INSTDIR\PrefixNumbers.exe"
  Delete "$INSTDIR\prefixnum.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
