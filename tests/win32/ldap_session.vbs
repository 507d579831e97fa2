' A client session through cscript on the LDAP Kova "Dir", stored in the
' private slapd and reached through the platform's own wldap32.dll. Arguments
' are variables, as scripts write them. Prints one line per call; the test
' compares the whole output and then reads the directory with ldapsearch.
Option Explicit
On Error Resume Next

Dim o, h, h2, h3, f, v, n, i, names, file, sec, key, dflt

Sub Done(label)
  If Err.Number <> 0 Then
    WScript.Echo label & ": ERROR " & Err.Number & " " & Err.Description
    Err.Clear
  Else
    WScript.Echo label & ": ok"
  End If
End Sub

Sub Show(label, value)
  If Err.Number <> 0 Then
    WScript.Echo label & ": ERROR " & Err.Number & " " & Err.Description
    Err.Clear
  Else
    WScript.Echo label & ": " & CStr(value) & " (" & TypeName(value) & ")"
  End If
End Sub

Set o = CreateObject("KovaIntr.KovaIntrApi")
If Err.Number <> 0 Then
  WScript.Echo "CreateObject ERROR " & Err.Number
  WScript.Quit 2
End If

file = "<Dir>\Sessions\a.lms"
sec = "Session" : key = "Host" : dflt = "none"
h = 0
o.KovaLoadFile h, file : Done "KovaLoadFile"
Show "handle written back", h > 0
v = ""
o.KovaGetProfileString h, sec, key, dflt, v, 260 : Done "KovaGetProfileString"
Show "value from the directory", "[" & v & "]"
o.KovaSetProfileString h, sec, key, " mainframe " : Done "KovaSetProfileString"
o.KovaFlushFile h : Done "KovaFlushFile"

' A second session fetches the file from the directory: it sees what the flush
' stored, and nothing set after it.
o.KovaSetProfileString h, sec, "Port", "2323" : Done "set Port, not flushed"
h2 = 0
o.KovaLoadFile h2, file : Done "KovaLoadFile again"
v = ""
o.KovaGetProfileString h2, sec, key, dflt, v, 260 : Done "read in the second session"
Show "flushed value", "[" & v & "]"
key = "Port"
o.KovaGetProfileString h2, sec, key, dflt, v, 260 : Done "read Port"
Show "unflushed value", v
o.KovaUnInitialize h2 : Done "KovaUnInitialize second"

' A new file below new folders is stored at the end of its session.
h3 = 0
o.KovaLoadFile h3, "<Dir>\Projects\Q4\new.lms" : Done "KovaLoadFile new"
o.KovaSetProfileString h3, "S", "K", "v" : Done "set in new.lms"
o.KovaUnInitialize h3 : Done "KovaUnInitialize new"

f = 0
n = o.KovaFindInit(f, "<Dir>\Sessions", ".lms", 1)
names = ""
For i = 0 To n - 1
  names = names & " " & o.KovaFindNext(f, i)
Next
Show "Lumaset files", n & ":" & names
o.KovaUnInitialize f : Done "KovaUnInitialize find"

o.KovaUnInitialize h : Done "KovaUnInitialize"
Set o = Nothing
WScript.Echo "DONE"
WScript.Quit 0
