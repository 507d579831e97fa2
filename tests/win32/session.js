// A client session through cscript in JScript, late-bound by ProgID, on the
// file-system Kova "Work". JScript passes every argument by value, so [out]
// and [in, out] values (KovaGetProfileString's value, a new handle from
// KovaLoadFile or KovaFindInit) do not reach it; everything else does.
// Argument: the Kova's folder.
var kovaDir = WScript.Arguments(0);

function show(label, f) {
  var text;
  try {
    var value = f();
    text = String(value).split(kovaDir).join("<DIR>") + " (" + typeof value + ")";
  } catch (e) {
    text = "ERROR " + (e.number >>> 0).toString(16);
  }
  WScript.Echo(label + ": " + text);
}

var o = new ActiveXObject("KovaIntr.KovaIntrApi");
var h = o.KovaInitialize();
show("KovaInitialize gives a handle", function () { return h > 0; });
var file = "<Work>\\Sessions\\j.lms";
show("KovaLoadFile", function () { return o.KovaLoadFile(h, file); });
show("KovaSetProfileString", function () { return o.KovaSetProfileString(h, "JS", "Count", "41"); });
show("KovaGetProfileInt", function () { return o.KovaGetProfileInt(h, "JS", "Count", 0); });
show("KovaFlushFile", function () { return o.KovaFlushFile(h); });
show("KovaFileExists", function () { return o.KovaFileExists(h, file); });
show("KovaPathConvertKovatoFS", function () { return o.KovaPathConvertKovatoFS(file); });
show("KovaGetKovaDisplayPath", function () { return o.KovaGetKovaDisplayPath(h, file); });
show("KovaGetPathFromDisplayName",
     function () { return o.KovaGetPathFromDisplayName(h, "<Work Files>\\Sessions\\j.lms"); });
show("KovaFindInit count", function () { return o.KovaFindInit(0, "<Work>\\Sessions", ".lms", 1); });
show("KovaRenameFile", function () { return o.KovaRenameFile(h, file, "<Work>\\Sessions\\k.lms"); });
show("KovaDeleteFile", function () { return o.KovaDeleteFile(h, "<Work>\\Sessions\\k.lms"); });
show("KovaFileExists after delete", function () { return o.KovaFileExists(h, "<Work>\\Sessions\\k.lms"); });
show("unknown method", function () { return o.KovaNope(h); });
show("KovaUnInitialize", function () { return o.KovaUnInitialize(h); });
WScript.Echo("DONE");
WScript.Quit(0);
