' A client session through cscript, late-bound by ProgID, on the file-system
' Kova "Work" (display name "Work Files"). Every argument that can be is a
' variable: VBScript passes those by reference. Argument: the Kova's folder.
' Prints one line per call; the test compares the whole output.
Option Explicit
On Error Resume Next

Dim o, h, h2, fh, v, n, sec, key, dflt, file, other, moved, kovaDir
kovaDir = WScript.Arguments(0)

' Operations without a return value report S_OK and S_FALSE alike to a script:
' the call only shows that it raised no error; the effects are checked after.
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
    WScript.Echo label & ": " & Replace(CStr(value), kovaDir, "<DIR>") & " (" & TypeName(value) & ")"
  End If
End Sub

' The Lumaset files of <Work>\Sessions, through a find handle of its own.
Sub ListSessions()
  Dim f, count, i, names
  f = 0
  count = o.KovaFindInit(f, "<Work>\Sessions", ".lms", 1)
  names = ""
  For i = 0 To count - 1
    names = names & " " & o.KovaFindNext(f, i)
  Next
  Show "Lumaset files", count & ":" & names
  o.KovaUnInitialize f
End Sub

Set o = CreateObject("KovaIntr.KovaIntrApi")
If Err.Number <> 0 Then
  WScript.Echo "CreateObject ERROR " & Err.Number
  WScript.Quit 2
End If
Show "TypeName", TypeName(o)

h = o.KovaInitialize()
Show "KovaInitialize gives a handle", h > 0
Show "default Kova path", o.KovaGetDefaultKovaPath(h)

' [in, out] handle: an existing session keeps its handle; zero gets a new one.
file = "<Work>\Sessions\a.lms"
o.KovaLoadFile h, file : Done "KovaLoadFile"
h2 = 0
other = "<Work>\Sessions\b.lms"
o.KovaLoadFile h2, other : Done "KovaLoadFile from 0"
Show "new handle written back", h2 > 0 And h2 <> h

sec = "Session" : key = "Host" : dflt = "none"
o.KovaSetProfileString h, sec, key, " mainframe " : Done "KovaSetProfileString"
v = "stale"
o.KovaGetProfileString h, sec, key, dflt, v, 260 : Done "KovaGetProfileString"
Show "value written back", "[" & v & "]"
key = "Missing"
o.KovaGetProfileString h, sec, key, dflt, v, 260 : Done "missing key"
Show "default written back", v
o.KovaSetProfileString h, sec, "Port", "2323" : Done "set Port"
' KovaGetProfileInt answers an unsigned long, a type VBScript does not take;
' scripts read numbers with KovaGetProfileString (JScript takes it: session.js).
o.KovaFlushFile h : Done "KovaFlushFile"
o.KovaSetProfileString h2, "Other", "Name", "b" : Done "set in b.lms"
o.KovaFlushFile h2 : Done "flush b.lms"

' An unknown handle fails with 1, and the [out] value is still written back.
v = "stale"
fh = 9999
o.KovaGetProfileString fh, sec, key, dflt, v, 260 : Done "unknown handle"
Show "value after a failure", "[" & v & "]"
o.KovaLoadFile fh, file : Done "KovaLoadFile unknown handle"
Show "handle unchanged", fh

Show "KovaPathConvertKovatoFS", o.KovaPathConvertKovatoFS(file)
Show "literal argument", o.KovaPathConvertKovatoFS("<Work>\x.lms")
Show "KovaGetKovaDisplayPath", o.KovaGetKovaDisplayPath(h, file)
Show "KovaGetPathFromDisplayName", o.KovaGetPathFromDisplayName(h, "<Work Files>\Sessions\a.lms")

o.KovaFileExists h, file : Done "KovaFileExists a.lms"
o.KovaFileExists h, "<Work>\Sessions\none.lms" : Done "KovaFileExists none.lms"
o.KovaIsPathWriteAble h, "<Work>\Sessions" : Done "KovaIsPathWriteAble"

fh = 0
n = o.KovaFindInit(fh, "<Work>\Sessions", ".lms", 1) : Show "KovaFindInit count", n
Show "find handle written back", fh > 0
Show "KovaFindNext 0", o.KovaFindNext(fh, 0)
Show "KovaFindNext 1", o.KovaFindNext(fh, 1)
o.KovaUnInitialize fh : Done "KovaUnInitialize find"

o.KovaUnInitialize h2 : Done "KovaUnInitialize b"
moved = "<Work>\Sessions\c.lms"
o.KovaRenameFile h, other, moved : Done "KovaRenameFile"
ListSessions
o.KovaDeleteFile h, moved : Done "KovaDeleteFile"
ListSessions

o.KovaUnInitialize h : Done "KovaUnInitialize"
o.KovaUnInitialize h : Done "KovaUnInitialize again"
Set o = Nothing
WScript.Echo "DONE"
WScript.Quit 0
