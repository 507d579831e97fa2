' Reads and writes a profile file in the Kova "Work" through KovaIntr.dll.
' Run it with the console script host: cscript //nologo profile_session.vbs
Option Explicit
Dim api, session, value
Set api = CreateObject("KovaIntr.KovaIntrApi")

session = api.KovaInitialize()
' The session handle is passed as a variable: the call writes it back.
api.KovaLoadFile session, "<Work>\Sessions\a.lms"
api.KovaSetProfileString session, "Session", "Host", "mainframe"
api.KovaFlushFile session

' [out] parameters arrive in variables too.
value = ""
api.KovaGetProfileString session, "Session", "Host", "none", value, 260
WScript.Echo "Host = " & value
WScript.Echo "stored in " & api.KovaPathConvertKovatoFS("<Work>\Sessions\a.lms")
WScript.Echo "shown as " & api.KovaGetKovaDisplayPath(session, "<Work>\Sessions\a.lms")

api.KovaUnInitialize session
